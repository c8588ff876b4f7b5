// The call-list layer: pieces, the reader of call-list streams under both
// of its rules, the list of id pairs and the byte order of a name table.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/call_list.h"
#include "common/line_piece.h"
#include "common/name_table.h"
#include "common/pair_list.h"
#include "common/text_stream.h"
#include "plain_text.h"

namespace {

TEST(PieceReader, GivesTheSamePiecesAsReadPieceAcrossRefills) {
  // Lines of every length from 0 to 450 bytes, some with a NUL inside, so
  // that pieces end at line feeds, at 199 bytes and at buffer ends.
  std::string input;
  for (int round = 0; input.size() < 3 * 256 * 1024 + 7; ++round) {
    std::size_t length = static_cast<std::size_t>(round * 37 % 451);
    for (std::size_t i = 0; i < length; ++i) input += static_cast<char>('a' + (round + i) % 26);
    if (round % 11 == 0 && length > 3) input[input.size() - 2] = '\0';
    input += '\n';
  }
  input += std::string(150, 'z');  // no line feed at the very end

  common::TextStream expected_stream, actual_stream;
  expected_stream.attach_memory(input);
  actual_stream.attach_memory(input);
  common::PieceReader<common::kShortPieceLength> reader;
  char buffer[common::kShortPieceLength + 1];
  std::size_t pieces = 0;
  for (;;) {
    std::size_t n = expected_stream.read_piece(buffer, sizeof buffer);
    std::string_view actual;
    bool got = reader.next(actual_stream, actual);
    ASSERT_EQ(got, n > 0) << "piece " << pieces;
    if (!got) break;
    ASSERT_EQ(actual, common::piece_text(buffer, n)) << "piece " << pieces;
    ++pieces;
  }
  EXPECT_GT(pieces, 5000u);
}

// Lines as the reader hands them over, one "kind:text" a line.
class Collector : public call_list::LineSink {
 public:
  void add_lines(std::span<const call_list::Line> lines) override {
    for (const call_list::Line& line : lines) {
      lines_ += "FDC"[line.kind];
      lines_ += ':';
      lines_.append(line.text());
      lines_ += '\n';
    }
  }
  std::string lines_;
};

// The reader the plain way, over text without carriage returns and 0x1A.
std::string plain_lines(const std::string& text, const call_list::ReadRules& rules) {
  std::string lines;
  bool after_definition = false;
  for (std::size_t at = 0;;) {
    std::string piece;
    char kind;
    if (rules.calls_follow_definitions && after_definition && at < text.size() && text[at] == '\t') {
      ++at;
      plain_text::next_piece(text, at, rules.piece_length + 1, piece);  // stays empty at the end
      kind = 'C';
    } else if (plain_text::next_piece(text, at, rules.piece_length + 1, piece)) {
      kind = piece.starts_with('*') ? 'F' : piece.starts_with('\t') && !rules.calls_follow_definitions ? 'C' : 'D';
      if (kind != 'D') piece.erase(0, 1);
      after_definition = kind != 'F';
    } else {
      break;
    }
    lines += std::string{kind, ':'} + piece + "\n";
  }
  return lines;
}

// Lines of every kind, long ones among them, tabs where a line begins and
// inside, NUL bytes, and a last line that may lack its line feed.
std::string random_list(std::mt19937& random) {
  static const std::vector<std::string> starts = {"*", "\t", "", "\t\t", "*\t"};
  std::string list;
  for (int line = 0, lines = 1 + static_cast<int>(random() % 60); line < lines; ++line) {
    list += starts[random() % starts.size()];
    std::size_t length = random() % 8 == 0 ? 150 + random() % 500 : random() % 12;
    for (std::size_t i = 0; i < length; ++i) list += "ab\t*\0x"[random() % 6];
    list += '\n';
  }
  if (random() % 3 == 0) list.pop_back();
  if (random() % 5 == 0) list += '\t';
  return list;
}

// A sink that asks for its names' hashes gets, with each definition and
// call line, the hash its table would make of the name; file lines, and a
// sink that asks for none, get kNoHash. Chunk and buffer ends fall
// anywhere among the lines.
TEST(CallListReader, HashesNamesAheadForASinkThatAsks) {
  class HashCheck : public call_list::LineSink {
   public:
    explicit HashCheck(bool asks) : asks_(asks) {}
    std::optional<common::NameHasher> name_hasher() const override {
      return asks_ ? std::optional(table_.hasher()) : std::nullopt;
    }
    void add_lines(std::span<const call_list::Line> lines) override {
      for (const call_list::Line& line : lines) {
        bool hashed = asks_ && line.kind != call_list::Line::kFile;
        std::uint64_t expected = hashed ? table_.hash(line.text()) : common::NameTable::kNoHash;
        mismatches_ += line.hash != expected;
        ++lines_;
      }
    }
    common::NameTable table_;
    bool asks_;
    std::size_t lines_ = 0, mismatches_ = 0;
  };
  std::mt19937 random(5);
  std::string list;
  // Runs of short lines fill chunks by their count of lines.
  while (list.size() < 600 * 1024) {
    list += random_list(random) + "\n";
    for (int i = 0; i < 300; ++i) list += "\tn" + std::to_string(random() % 5000) + "\n";
  }
  for (bool asks : {false, true}) {
    for (bool nest_rule : {false, true}) {
      common::TextStream in;
      in.attach_memory(list, 4099);
      HashCheck sink(asks);
      call_list::read(in, {.piece_length = common::kPieceLength, .calls_follow_definitions = nest_rule}, sink);
      EXPECT_GT(sink.lines_, 3 * 16384u);
      EXPECT_EQ(sink.mismatches_, 0u) << "asks " << asks << ", callnest's rule " << nest_rule;
    }
  }
}

TEST(CallListReader, AgreesWithThePlainReaderUnderBothRules) {
  std::mt19937 random(20261221);
  const call_list::ReadRules all_rules[] = {
      {.piece_length = common::kPieceLength},
      {.piece_length = common::kShortPieceLength, .calls_follow_definitions = true},
  };
  for (int round = 0; round < 2000; ++round) {
    std::string list = random_list(random);
    std::size_t refill = random() % 4 == 0 ? 0 : 1 + random() % 300;
    for (const call_list::ReadRules& rules : all_rules) {
      common::TextStream in;
      in.attach_memory(list, refill);
      Collector lines;
      call_list::read(in, rules, lines);
      ASSERT_EQ(lines.lines_, plain_lines(list, rules))
          << "round " << round << ", refill " << refill << ", pieces of " << rules.piece_length;
    }
  }
}

TEST(CallListReader, FirstLineRuleOfCallnest) {
  struct {
    const char* what;
    std::string list;
    std::string by_first_byte;
    std::string calls_follow_definitions;
  } cases[] = {
      {"a tab at the start begins a name", "\tfoo\n", "C:foo\n", "D:\tfoo\n"},
      {"a tab after a file line begins a name", "*a.c\n\tfoo\n", "F:a.c\nC:foo\n", "F:a.c\nD:\tfoo\n"},
      {"calls under a definition", "main\n\tf\n\tg\n", "D:main\nC:f\nC:g\n", "D:main\nC:f\nC:g\n"},
      {"a tab at the very end is a call of the empty name", "main\n\t", "D:main\nC:\n", "D:main\nC:\n"},
      {"an empty line is a definition", "\n\tf\n", "D:\nC:f\n", "D:\nC:f\n"},
  };
  for (const auto& c : cases) {
    for (bool follow : {false, true}) {
      common::TextStream in;
      in.attach_memory(c.list);
      Collector lines;
      call_list::read(in, {.piece_length = common::kShortPieceLength, .calls_follow_definitions = follow}, lines);
      EXPECT_EQ(lines.lines_, follow ? c.calls_follow_definitions : c.by_first_byte) << c.what;
    }
  }
}

// Lists of many buffers, so that the chunks between the reading thread and
// the sink go round several times, pieces run past buffer ends at every
// kind of line, and a buffer of empty lines holds more lines than a chunk
// holds, so that its lines go over in several chunks that point into it.
TEST(CallListReader, AgreesWithThePlainReaderOverManyBuffers) {
  std::mt19937 random(20261220);
  std::string list;
  while (list.size() < 3 * 1024 * 1024) list += random_list(random) + "\n";
  list += std::string(600 * 1024, '\n') + "main\r\n\tf\r\n";
  while (list.size() < 5 * 1024 * 1024) list += random_list(random) + "\n";
  const std::string text = plain_text::as_text(list + "\x1a\tafter the end\n");
  const call_list::ReadRules all_rules[] = {
      {.piece_length = common::kPieceLength},
      {.piece_length = common::kShortPieceLength, .calls_follow_definitions = true},
  };
  for (std::size_t refill : {std::size_t{0}, std::size_t{100003}, std::size_t{4093}}) {
    for (const call_list::ReadRules& rules : all_rules) {
      common::TextStream in;
      std::string input = list + "\x1a\tafter the end\n";
      in.attach_memory(input, refill);
      Collector lines;
      call_list::read(in, rules, lines);
      ASSERT_TRUE(lines.lines_ == plain_lines(text, rules)) << "refill " << refill << ", pieces of " << rules.piece_length;
    }
  }
}

// A sink that fails ends the reading: the failure reaches the caller, at
// the first chunk as at a later one, and nothing waits for ever.
TEST(CallListReader, FailureOfTheSinkEndsTheReading) {
  struct Failing : call_list::LineSink {
    std::size_t left;
    explicit Failing(std::size_t lines) : left(lines) {}
    void add_lines(std::span<const call_list::Line> lines) override {
      if (lines.size() >= left) throw std::runtime_error("sink full");
      left -= lines.size();
    }
  };
  std::string list;
  for (int i = 0; list.size() < 2 * 1024 * 1024; ++i) list += "f" + std::to_string(i) + "\n\tg\n";
  for (std::size_t lines : {std::size_t{1}, std::size_t{100}, std::size_t{200000}}) {
    common::TextStream in;
    in.attach_memory(list);
    Failing sink(lines);
    EXPECT_THROW(call_list::read(in, {.piece_length = common::kPieceLength}, sink), std::runtime_error) << lines;
  }
}

TEST(PairList, GivesEachDistinctPairOnceInRankOrder) {
  std::mt19937 random(5);
  for (std::size_t compaction : {common::PairList::kNoCompaction, std::size_t{1}, std::size_t{100}}) {
    // Ranks that reverse the ids, so that the order of ids is not the order
    // of ranks.
    const common::Rank kFirsts = 300, kSeconds = 70;
    std::vector<common::Rank> first_rank(kFirsts), second_rank(kSeconds);
    for (common::Rank id = 0; id < kFirsts; ++id) first_rank[id] = kFirsts - 1 - id;
    for (common::Rank id = 0; id < kSeconds; ++id) second_rank[id] = kSeconds - 1 - id;
    common::PairList pairs(compaction);
    std::set<std::pair<common::Rank, common::Rank>> expected;
    for (int i = 0; i < 200000; ++i) {
      common::NameId first = static_cast<common::NameId>(random() % kFirsts);
      common::NameId second = static_cast<common::NameId>(random() % kSeconds);
      for (int again = static_cast<int>(random() % 3); again >= 0; --again) pairs.add(first, second);
      expected.insert({first_rank[first], second_rank[second]});
    }
    if (compaction != common::PairList::kNoCompaction) {
      EXPECT_LT(pairs.size(), 3 * expected.size());
    }
    common::RankedPairs ranked = pairs.take_ranked(first_rank, second_rank);
    std::set<std::pair<common::Rank, common::Rank>>::const_iterator want = expected.begin();
    ASSERT_EQ(ranked.size(), expected.size());
    for (std::size_t i = 0; i < ranked.size(); ++i, ++want) {
      ASSERT_EQ(ranked.first(i), want->first) << i;
      ASSERT_EQ(ranked.second(i), want->second) << i;
    }
    EXPECT_EQ(pairs.size(), 0u);
    EXPECT_TRUE(pairs.take_ranked(first_rank, second_rank).empty());
  }
}

TEST(NameTable, ByteOrderBothWays) {
  common::NameTable table;
  for (std::string_view name : {"b", "a", "", "ab", "\x80", "B"}) table.intern(name);
  common::NameTable::ByteOrder order = table.byte_order();
  EXPECT_EQ(order.ids, table.ids_in_byte_order());
  for (common::Rank rank = 0; rank < order.ids.size(); ++rank) EXPECT_EQ(order.ranks[order.ids[rank]], rank);
}

}  // namespace
