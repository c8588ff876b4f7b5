#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "calledby/callee_index.h"
#include "calledby/driver.h"
#include "common/call_list.h"
#include "common/output.h"
#include "common/radix_sort.h"
#include "common/text_stream.h"

namespace {

// Random call lists over a small alphabet, so that names repeat, share
// prefixes (also beyond eight bytes) and hold bytes above 0x7F.
class ListMaker {
 public:
  explicit ListMaker(unsigned seed) : random_(seed) {}

  std::vector<std::string> lines(std::size_t count) {
    std::vector<std::string> made;
    for (std::size_t i = 0; i < count; ++i) {
      unsigned kind = pick(10);
      if (kind == 0)
        made.push_back(std::string("*file").append(name()));
      else if (kind <= 2)
        made.push_back(name());
      else
        made.push_back(std::string("\t").append(name()));
    }
    return made;
  }

 private:
  unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }

  std::string name() {
    static const char kBytes[] = {'a', 'b', 'A', '_', '0', ' ', '\x80', '\xff'};
    std::string text = pick(4) == 0 ? "common_prefix_" : "";
    for (unsigned n = pick(9); n > 0; --n) text += kBytes[pick(sizeof kBytes)];
    return text;
  }

  std::mt19937 random_;
};

// What the report must say, worked out the plain way.
std::string expected_report(const std::vector<std::string>& lines) {
  std::map<std::string, std::set<std::string>> callers_of;
  const std::string* caller = nullptr;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == '\t') {
      if (caller) callers_of[line.substr(1)].insert(*caller);
    } else if (line.empty() || line[0] != '*') {
      caller = &line;
    }
  }
  std::string report;
  for (const auto& [callee, callers] : callers_of) {
    report += callee + "\n";
    for (const std::string& name : callers) report += "\t" + name + "\n";
  }
  return report;
}

// One line handed to the index on its own.
void add_line(calledby::CalleeIndex& index, const std::string& text) {
  call_list::Line line = call_list::classify(text);
  index.add_lines({&line, 1});
}

std::string printed(calledby::CalleeIndex& index) {
  std::string out;
  {
    common::Output output(&out);
    index.print_callees(output);
    output.flush();
  }
  return out;
}

TEST(CalleeIndex, AgreesWithAPlainModelOverRandomLists) {
  // The last list has pairs enough that the report is put together in
  // several pieces at once.
  struct {
    unsigned seed;
    std::size_t lines;
  } lists[] = {{1, 60000}, {2, 60000}, {3, 60000}, {4, 600000}};
  for (auto [seed, count] : lists) {
    std::vector<std::string> lines = ListMaker(seed).lines(count);
    std::string expected = expected_report(lines);

    std::string list;
    for (const std::string& line : lines) list += line + "\n";
    common::TextStream in;
    in.attach_memory(list);
    calledby::CalleeIndex read;
    calledby::read_list(in, read);
    std::string report = printed(read);
    EXPECT_TRUE(report == expected) << "read in batches, seed " << seed;
    EXPECT_GT(std::count(report.begin(), report.end(), '\n'), seed == 4 ? 100000 : 0);

    calledby::CalleeIndex one_by_one;
    for (const std::string& line : lines) add_line(one_by_one, line);
    EXPECT_TRUE(printed(one_by_one) == expected) << "line by line, seed " << seed;
  }
}

TEST(CalleeIndex, IsEmptyAfterItsReport) {
  calledby::CalleeIndex index;
  add_line(index, "main");
  add_line(index, "\tf");
  EXPECT_EQ(printed(index), "f\n\tmain\n");
  EXPECT_EQ(printed(index), "");
  add_line(index, "\tg");  // no caller any more
  EXPECT_EQ(printed(index), "");
}

TEST(RadixSort, SortsLikeStdSort) {
  std::mt19937_64 random(7);
  // The last sizes are sorted in parts, on threads of their own; parts of
  // unequal size among them.
  for (std::size_t size : {0u, 1u, 255u, 256u, 5000u, 100000u, 131075u, 400001u}) {
    for (unsigned bits : {1u, 11u, 12u, 23u, 40u, 64u}) {
      std::vector<std::uint64_t> keys(size);
      for (std::uint64_t& key : keys) key = bits == 64 ? random() : random() & ((std::uint64_t{1} << bits) - 1);
      std::vector<std::uint64_t> expected = keys;
      std::sort(expected.begin(), expected.end());
      common::radix_sort(keys, bits);
      EXPECT_EQ(keys, expected) << size << " keys of " << bits << " bits";
    }
  }
  // Most keys under one top digit, as the edges of one caller that calls
  // every name are, are sorted where they lie; a few under others.
  for (std::size_t share : {50u, 60u, 100u}) {
    std::vector<std::uint64_t> keys(300000);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      std::uint64_t top = i % 100 < share ? 5 : random() % 2048;
      keys[i] = top << 29 | (random() & ((std::uint64_t{1} << 29) - 1));
    }
    std::vector<std::uint64_t> expected = keys;
    std::sort(expected.begin(), expected.end());
    common::radix_sort(keys, 40);
    EXPECT_EQ(keys, expected) << share << "% under one top digit";
  }
}

// Keys in pieces of every size, empty ones among them: the result is the
// sort of them all, and each piece is let go once.
TEST(RadixSort, SortsPiecesAndLetsEachGoOnce) {
  std::mt19937_64 random(11);
  for (std::size_t total : {0u, 3000u, 300000u}) {
    for (unsigned bits : {9u, 30u, 41u}) {
      std::vector<std::vector<std::uint64_t>> pieces;
      std::vector<std::uint64_t> expected;
      for (std::size_t size = 0; size < total;) {
        std::size_t n = std::min<std::size_t>(random() % 4 == 0 ? 0 : random() % 40000, total - size);
        pieces.emplace_back(n);
        for (std::uint64_t& key : pieces.back()) key = random() & ((std::uint64_t{1} << bits) - 1);
        expected.insert(expected.end(), pieces.back().begin(), pieces.back().end());
        size += n;
      }
      std::sort(expected.begin(), expected.end());
      std::vector<std::span<const std::uint64_t>> spans(pieces.begin(), pieces.end());
      std::vector<std::atomic<int>> let_go(pieces.size());
      std::vector<std::uint64_t> sorted =
          common::radix_sort_pieces(spans, bits, [&](std::size_t piece) { ++let_go[piece]; });
      EXPECT_EQ(sorted, expected) << total << " keys of " << bits << " bits";
      for (std::size_t piece = 0; piece < pieces.size(); ++piece) EXPECT_EQ(let_go[piece], 1) << piece;
    }
  }
}

}  // namespace
