// The call list, the one format that all programs share: a file line ("*"
// and the source file name), a definition line (the name alone) or a call
// line (a tab and the called name), each ended by a line feed. Here are
// its marks, its classifier and the one reader of call-list streams.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/name_table.h"
#include "common/text_stream.h"

namespace call_list {

constexpr char kFileMark = '*';   // "*" and the source file name
constexpr char kCallMark = '\t';  // a tab and the called name
// A definition line is the name alone.

// A name holds at most this many bytes (the scanner's name buffer less its NUL).
constexpr std::size_t kMaxNameLength = 199;

// One line of a call list, in 24 bytes: a reader holds many of them.
struct Line {
  enum Kind : std::uint8_t { kFile, kDefinition, kCall };

  // A line's text is a piece of at most common::kPieceLength bytes.
  Line(Kind kind, std::string_view text)
      : kind(kind), text_size_(static_cast<std::uint32_t>(text.size())), text_data_(text.data()) {}
  // The file name, or the name.
  std::string_view text() const { return {text_data_, text_size_}; }

  Kind kind;

 private:
  std::uint32_t text_size_;
  const char* text_data_;

 public:
  // The name's hash, made while reading for a sink that gives a hasher;
  // kNoHash for a file line or when none was made.
  std::uint64_t hash = common::NameTable::kNoHash;
};
static_assert(sizeof(Line) == 24);

// A line's text (without its line feed) told apart by its first byte
// alone: "*" makes a file line, a tab a call line, anything else, also the
// empty text, a definition line.
inline Line classify(std::string_view text) {
  char first = text.empty() ? '\0' : text[0];
  if (first == kCallMark) return {Line::kCall, text.substr(1)};
  if (first == kFileMark) return {Line::kFile, text.substr(1)};
  return {Line::kDefinition, text};
}

// How a program reads its call lists.
struct ReadRules {
  // Lines are taken in pieces of at most this many bytes, each a line of
  // its own: common::kPieceLength or common::kShortPieceLength.
  std::size_t piece_length;
  // false: every piece is told by its first byte alone (classify).
  // true, callnest's rule: a call line is one whose tab follows a
  // definition or call line; that tab is read on its own, and the piece
  // that follows it is the called name. Any other piece is a file line when
  // it begins with "*" and else a definition line, so the first line of a
  // stream, or one right after a file line, is a definition line even when
  // it begins with a tab (the tab is then part of the name).
  bool calls_follow_definitions = false;
};

// Takes the lines of a stream in batches, in input order.
class LineSink {
 public:
  // The texts are valid only during the call.
  virtual void add_lines(std::span<const Line> lines) = 0;
  // The hasher of the table that the names of definition and call lines
  // go to, asked for once a stream, so that the lines come with their
  // names' hashes made on the reading thread; none by default.
  virtual std::optional<common::NameHasher> name_hasher() const { return std::nullopt; }

 protected:
  ~LineSink() = default;
};

// Reads one call-list stream to its end and hands its lines to the sink.
void read(common::TextStream& in, const ReadRules& rules, LineSink& sink);

// Interns the names of the lines in batches (NameTable::intern_all) and
// then calls use(line, id) for each line of a batch in turn. wanted(line)
// tells, for each line in input order, whether its text is a name to look
// up; id is its id, or kNoName for a line that was not wanted. Once the
// ids of a batch are known, ahead(id) is called for each of them first, so
// that what use will need of them can be asked for from memory at once.
//
// Lines are of any type that has text() and hash, such as Line.
template <typename LineType, typename Wanted, typename Ahead, typename Use>
void intern_names(common::NameTable& table, std::span<const LineType> lines, Wanted wanted, Ahead ahead, Use use) {
  constexpr std::size_t kBatch = common::NameTable::kLookupBatch;
  bool looked_up[kBatch];
  std::string_view names[kBatch];
  std::uint64_t hashes[kBatch];
  common::NameId ids[kBatch];
  for (std::size_t first = 0; first < lines.size(); first += kBatch) {
    std::span<const LineType> batch = lines.subspan(first, std::min(kBatch, lines.size() - first));
    std::size_t count = 0;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      looked_up[i] = wanted(batch[i]);
      if (looked_up[i]) {
        names[count] = batch[i].text();
        hashes[count++] = batch[i].hash;
      }
    }
    table.intern_all({names, count}, hashes, ids);
    for (std::size_t i = 0; i < count; ++i) ahead(ids[i]);
    const common::NameId* id = ids;
    for (std::size_t i = 0; i < batch.size(); ++i) use(batch[i], looked_up[i] ? *id++ : common::NameTable::kNoName);
  }
}

template <typename LineType, typename Wanted, typename Use>
void intern_names(common::NameTable& table, std::span<const LineType> lines, Wanted wanted, Use use) {
  intern_names(table, lines, wanted, [](common::NameId) {}, use);
}

}  // namespace call_list
