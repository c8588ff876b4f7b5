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
// blank and the line number, then " static" for a static definition or
// " macro" for a macro's (a #define, whose body's calls follow it as a
// function's do). A call line is a tab, the name, a blank and the line
// number. A reference line is a call line ended by " ref": the name is
// used as a value there (passed, assigned, put in an initialiser), not
// called. A reference line without the tab stands at file scope, in an
// initialiser outside any function: it ends the body before it. Lines are
// never cut into pieces. Names never hold a blank, so the fields are found
// from the end of the line; a line without them (a plain list joined after
// a located one) has no place, and a mark without a line number before it
// is part of the name.
//
// An include line tells an "#include" of the file, where it stands outside
// the bodies, with the path as written, quotes or angle brackets and all,
// then a blank and the line number of the directive:
//
//   #include "log.h" 3
//   #include <stdio.h> 4
//
// A line without a tab, it ends the body before it, as a definition line
// does.
//
// Field records (callscan -f) tell where functions are stored into the
// fields of structures and where fields are called. Each is a line that
// begins with its mark, after a tab for a call, and ends in a blank and
// the line number; a TYPE is a tag or typedef name, "?" where the scanner
// cannot see it, and a CHAIN is member names joined by ".", where "#N"
// stands for the field at place N (an initialiser's item without a
// designator):
//
//   {TYPE.FIELD FIELDTYPE LINE    the field of TYPE has type FIELDTYPE, or
//                                 "-" for none that names a type; the
//                                 fields of a member list come in order
//   ~NAME TYPE LINE               NAME is a typedef of TYPE
//   =TYPE.CHAIN FUNCTION LINE     FUNCTION is stored into that field
//   <tab>>TYPE.CHAIN LINE         a call through that field
//
// A field record ends no body, and a reader that takes none passes over
// them; a list without them reads as before.
//
// No list that callscan writes without -n has a line that begins with "#",
// so a plain list is never taken for a located one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
constexpr std::string_view kMacroMark = " macro";
constexpr std::string_view kReferenceMark = " ref";
constexpr std::string_view kIncludeMark = "#include ";
constexpr char kFieldTypeMark = '{';
constexpr char kTypeAliasMark = '~';
constexpr char kFieldStoreMark = '=';
constexpr char kFieldCallMark = '>';

// A line number; 0 where a line has none. A list whose numbers pass
// kMaxLine is not written (callscan refuses the file).
using LineNumber = std::uint32_t;
constexpr LineNumber kNoLine = 0;
constexpr std::uint64_t kMaxLine = UINT32_MAX;

// The fields of a definition line, or of a call line after its tab.
struct Fields {
  std::string_view name;
  LineNumber line = kNoLine;
  bool is_static = false;
  bool is_macro = false;
  bool is_reference = false;
};

// The most that write_fields puts after a name: a blank, a number of up to
// 20 digits and the static mark.
constexpr std::size_t kMaxFieldsLength = 1 + 20 + kStaticMark.size();

// Writes the fields that follow the name on a located line, at `at`, which
// has room for kMaxFieldsLength bytes: a blank, the line number and, for a
// static definition, the static mark. Returns the end of what it wrote.
// The digits go two at a time from the end, once their count is known.
inline char* write_fields(char* at, std::uint64_t line, bool is_static) {
  static constexpr char kPairs[] =
      "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
      "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
  static constexpr std::uint64_t kPowers[20] = {1,
                                                 10,
                                                 100,
                                                 1000,
                                                 10000,
                                                 100000,
                                                 1000000,
                                                 10000000,
                                                 100000000,
                                                 1000000000,
                                                 10000000000,
                                                 100000000000,
                                                 1000000000000,
                                                 10000000000000,
                                                 100000000000000,
                                                 1000000000000000,
                                                 10000000000000000,
                                                 100000000000000000,
                                                 1000000000000000000,
                                                 10000000000000000000u};
  *at++ = ' ';
  // 1233 / 4096 is just above log10(2): a guess from the number's bits that
  // one compare makes exact.
  const auto guess = static_cast<std::size_t>(std::bit_width(line | 1) * 1233) >> 12;
  const std::size_t digits = guess + 1 - (line < kPowers[guess]);
  char* const end = at + digits;
  char* p = end;
  while (line >= 100) {
    const auto pair = static_cast<std::size_t>(line % 100) * 2;
    line /= 100;
    p -= 2;
    p[0] = kPairs[pair];
    p[1] = kPairs[pair + 1];
  }
  if (line >= 10) {
    p[-2] = kPairs[line * 2];
    p[-1] = kPairs[line * 2 + 1];
  } else {
    p[-1] = static_cast<char>('0' + line);
  }
  if (!is_static) return end;
  std::memcpy(end, kStaticMark.data(), kStaticMark.size());
  return end + kStaticMark.size();
}

namespace detail {

// The name and line number of a text without its mark; false where the
// text does not end in a blank and a line number of 1 up to 32 bits.
inline bool split_number(std::string_view rest, Fields& fields) {
  std::size_t digits = 0;
  while (digits < rest.size() && digits <= 10 && rest[rest.size() - 1 - digits] >= '0' &&
         rest[rest.size() - 1 - digits] <= '9')
    ++digits;
  if (digits == 0 || digits > 10 || digits == rest.size() || rest[rest.size() - 1 - digits] != ' ') return false;
  std::uint64_t line = 0;
  for (char c : rest.substr(rest.size() - digits)) line = line * 10 + static_cast<unsigned>(c - '0');
  if (line == 0 || line > kMaxLine) return false;
  fields.name = rest.substr(0, rest.size() - digits - 1);
  fields.line = static_cast<LineNumber>(line);
  return true;
}

inline bool strip_mark(std::string_view& rest, std::string_view mark) {
  if (rest.size() <= mark.size() || !rest.ends_with(mark)) return false;
  rest.remove_suffix(mark.size());
  return true;
}

}  // namespace detail

// Splits the text of a line that is not a file line: a definition line or
// a reference at file scope (definition), or a call line after its tab. A
// definition may end in the static, macro or reference mark, a call line
// in the reference mark. A number that does not fit 32 bits, or is 0, is
// no line number: the text, mark and all, is then the name.
inline Fields split_fields(std::string_view text, bool definition) {
  Fields fields{text};
  std::string_view rest = text;
  if (detail::strip_mark(rest, kReferenceMark)) {
    fields.is_reference = true;
  } else if (definition && detail::strip_mark(rest, kStaticMark)) {
    fields.is_static = true;
  } else if (definition && detail::strip_mark(rest, kMacroMark)) {
    fields.is_macro = true;
  }
  if (detail::split_number(rest, fields)) return fields;
  return {text};
}

// One line of a located list, its fields split: the name, or the path of
// a file line.
struct Line {
  // kReference is a reference line in a body, kFileReference one at file
  // scope. A field record's text is what stands between its mark and its
  // line number. An include line's text is the path with its quotes or
  // brackets.
  enum Kind : std::uint8_t {
    kFile,
    kDefinition,
    kCall,
    kReference,
    kFileReference,
    kFieldType,
    kTypeAlias,
    kFieldStore,
    kFieldCall,
    kInclude
  };
  Kind kind;
  bool is_static;
  bool is_macro;
  LineNumber line;
  std::size_t text_size;  // a name may pass 4 GiB
  const char* text_data;
  // The name's hash, made while reading for a sink that gives a hasher;
  // NameTable::kNoHash for a file line or when none was made.
  std::uint64_t hash;
  std::string_view text() const { return {text_data, text_size}; }
};
static_assert(sizeof(Line) == 32);

// The kind of field record that a line is (after its tab, for a call),
// or kFile where it is none.
inline Line::Kind field_record_kind(std::string_view text) {
  if (text.empty()) return Line::kFile;
  const bool call = text[0] == '\t';
  if (call) text.remove_prefix(1);
  if (text.empty()) return Line::kFile;
  switch (text[0]) {
    case kFieldTypeMark: return call ? Line::kFile : Line::kFieldType;
    case kTypeAliasMark: return call ? Line::kFile : Line::kTypeAlias;
    case kFieldStoreMark: return call ? Line::kFile : Line::kFieldStore;
    case kFieldCallMark: return call ? Line::kFieldCall : Line::kFile;
    default: return Line::kFile;
  }
}

// Where a located list is read to: its lines in input order, in batches.
// A header line is passed over.
class LineSink {
 public:
  // The texts are valid only during the call.
  virtual void add_lines(std::span<const Line> lines) = 0;
  // The hasher of the table that the names go to, so that the lines come
  // with their names' hashes made on the reading thread; none by default.
  virtual std::optional<common::NameHasher> name_hasher() const { return std::nullopt; }
  // Whether call and reference lines are wanted at all; a sink that takes
  // none saves the reading of them.
  virtual bool wants_calls() const { return true; }
  // Whether field records are wanted; without, they are passed over.
  virtual bool wants_fields() const { return false; }
  // Whether reference lines come with their hashes too; a sink that
  // interns none of their names saves the hashing.
  virtual bool wants_reference_hashes() const { return true; }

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
// at a NUL byte: a tab line is a call or reference line, a "*" line a file
// line, a header line is passed over, an include line is one, any other line is a definition line
// or a reference at file scope. The
// stream is read on a thread of its own where one can be had.
void read(common::TextStream& in, LineSink& sink);

}  // namespace located_list
