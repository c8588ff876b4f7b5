// The text of a source file as the protocol sees it: lines counted from 0,
// columns in UTF-16 code units or in bytes, names found on a line, edits
// applied, and the file: URIs that name files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace callserve {

// How a column counts: the protocol's UTF-16 code units, or UTF-8 bytes.
enum class Encoding { kUtf16, kUtf8 };

// A place in a text: a line from 0 and a column in the chosen encoding.
struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
};

// The text of line `line` (from 0), without its line end; nothing for a
// line past the end.
std::optional<std::string_view> line_text(std::string_view text, std::size_t line);

// The byte offset in a line of a column; a column past the line's end is
// its end.
std::size_t byte_of_column(std::string_view line, std::size_t column, Encoding encoding);
// The column of a byte offset in a line.
std::size_t column_of_byte(std::string_view line, std::size_t byte, Encoding encoding);

// The byte offset in the text of a position; a position past a line's end,
// or past the text's end, is clamped to it.
std::size_t offset_of(std::string_view text, Position position, Encoding encoding);

// The C identifier at or just before a byte of a line; empty where there is none.
std::string_view identifier_at(std::string_view line, std::size_t byte);

// The byte offset of the n-th (from 0) occurrence of name as a whole
// identifier on a line, or of the last one when there are fewer; nothing
// when there is none.
std::optional<std::size_t> find_identifier(std::string_view line, std::string_view name, std::size_t n = 0);

// How many times name stands on a line as a whole identifier.
std::size_t count_identifier(std::string_view line, std::string_view name);

// The path of a file: URI ("file:///a%20b/c.c" is "/a b/c.c"); nothing
// for another scheme, a host or a bad escape.
std::optional<std::string> path_of_uri(std::string_view uri);
// The file: URI of an absolute path, with the bytes outside the
// unreserved set and "/" escaped.
std::string uri_of_path(std::string_view path);

// Reads a regular file whole; nothing when it cannot be read or is not one.
std::optional<std::string> read_file(const std::string& path);

}  // namespace callserve
