// The located call list: a call list whose definition and call lines also
// tell the line where their name stands, and, from callscan -m, whether a
// definition is static. It is told apart by its first line, the header:
//
//   #calltools located call list 1
//   *src/log.c
//   info 40
//   	vsnprintf 44
//   helper 52 static
//
// A file line is as in a plain list. A definition line is the name, a
// blank and the line number, then " static" for a static definition. A
// call line is a tab, the name, a blank and the line number. Lines are
// never cut into pieces. Names never hold a blank, so the fields are found
// from the end of the line; a line without them (a plain list joined after
// a located one) has no place.
//
// No list that callscan writes without -n has a line that begins with "#",
// so a plain list is never taken for a located one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/name_table.h"

namespace common {
class TextStream;
}

namespace located_list {

constexpr std::string_view kHeader = "#calltools located call list 1";
constexpr std::string_view kStaticMark = " static";

// A line number; 0 where a line has none.
using LineNumber = std::uint32_t;
constexpr LineNumber kNoLine = 0;

// The fields of a definition line, or of a call line after its tab.
struct Fields {
  std::string_view name;
  LineNumber line = kNoLine;
  bool is_static = false;
};

// Splits the text of a definition line (with_static) or of a call line
// after its tab. A number that does not fit 32 bits, or is 0, is no line
// number: the text is then the name.
inline Fields split_fields(std::string_view text, bool with_static) {
  Fields fields{text};
  std::string_view rest = text;
  bool is_static = false;
  if (with_static && rest.size() > kStaticMark.size() && rest.ends_with(kStaticMark)) {
    rest.remove_suffix(kStaticMark.size());
    is_static = true;
  }
  std::size_t digits = 0;
  while (digits < rest.size() && digits <= 10 && rest[rest.size() - 1 - digits] >= '0' &&
         rest[rest.size() - 1 - digits] <= '9')
    ++digits;
  if (digits == 0 || digits > 10 || digits == rest.size() || rest[rest.size() - 1 - digits] != ' ') return fields;
  std::uint64_t line = 0;
  for (char c : rest.substr(rest.size() - digits)) line = line * 10 + static_cast<unsigned>(c - '0');
  if (line == 0 || line > UINT32_MAX) return fields;
  fields.name = rest.substr(0, rest.size() - digits - 1);
  fields.line = static_cast<LineNumber>(line);
  fields.is_static = is_static;
  return fields;
}

// One line of a located list, its fields split: the name, or the path of
// a file line.
struct Line {
  enum Kind : std::uint8_t { kFile, kDefinition, kCall };
  Kind kind;
  bool is_static;
  LineNumber line;
  std::uint32_t text_size;
  const char* text_data;
  // The name's hash, made while reading for a sink that gives a hasher;
  // NameTable::kNoHash for a file line or when none was made.
  std::uint64_t hash;
  std::string_view text() const { return {text_data, text_size}; }
};

// Where a located list is read to: its lines in input order, in batches.
// A header line is passed over.
class LineSink {
 public:
  // The texts are valid only during the call.
  virtual void add_lines(std::span<const Line> lines) = 0;
  // The hasher of the table that the names go to, so that the lines come
  // with their names' hashes made on the reading thread; none by default.
  virtual std::optional<common::NameHasher> name_hasher() const { return std::nullopt; }

 protected:
  ~LineSink() = default;
};

// What the plain reader throws when it meets a header line: the rest of
// the stream is a located list. at_start tells that no line of the
// stream came before it.
struct HeaderMet {
  bool at_start;
};

// Reads a stream to its end as a located list, every line whole and cut
// at a NUL byte: a tab line is a call line, a "*" line a file line, a
// header line is passed over, any other line is a definition line. The
// stream is read on a thread of its own where one can be had.
void read(common::TextStream& in, LineSink& sink);

}  // namespace located_list
