/*
 * Converts between the positions and URIs of an editor protocol and the bytes and paths of files.
 * Lines are found by walking line feeds from the start of the text, and columns are mapped within
 * one line, either as bytes or as UTF-16 units. Identifiers are matched whole, with one byte test
 * shared by the cursor lookup and the searches. The text functions return views or offsets into
 * the caller's text, so that text must outlive the views.
 */
#include "callserve/document.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace callserve {

namespace {

// Bytes outside ASCII are no part of an identifier, whatever the locale; "$" is.
bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The length of the UTF-8 sequence that begins with a byte; 1 for a byte
// that begins none, so that bad bytes count as one unit each.
std::size_t sequence_length(unsigned char lead) {
  // Continuation bytes, 0xC0, 0xC1 and everything above 0xF4 fall through to 1.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string_view> line_text(std::string_view text, std::size_t line) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < line; ++i) {
    const void* feed = std::memchr(text.data() + start, '\n', text.size() - start);
    if (!feed) return std::nullopt;
    start = static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) + 1;
  }
  std::string_view rest = text.substr(start);
  rest = rest.substr(0, rest.find('\n'));
  if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
  return rest;
}

std::size_t byte_of_column(std::string_view line, std::size_t column, Encoding encoding) {
  if (encoding == Encoding::kUtf8) return std::min(column, line.size());
  std::size_t byte = 0;
  for (std::size_t units = 0; byte < line.size() && units < column;) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(line[byte]));
    // Four bytes make a surrogate pair, two units. With "a", a four-byte character and "b", column
    // 3 is byte 5; column 2, inside the pair, is moved on to byte 5 as well.
    units += length == 4 ? 2 : 1;
    byte = std::min(line.size(), byte + length);
  }
  return byte;
}

// A byte inside a sequence counts the whole sequence, so the result is the column after that
// character.
std::size_t column_of_byte(std::string_view line, std::size_t byte, Encoding encoding) {
  byte = std::min(byte, line.size());
  if (encoding == Encoding::kUtf8) return byte;
  std::size_t units = 0;
  for (std::size_t at = 0; at < byte;) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(line[at]));
    units += length == 4 ? 2 : 1;
    at += length;
  }
  return units;
}

// A line past the end gives the end of the text, and a column past the line stops at its line
// feed. Unlike line_text, a carriage return stays part of the line here.
std::size_t offset_of(std::string_view text, Position position, Encoding encoding) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < position.line; ++i) {
    const void* feed = std::memchr(text.data() + start, '\n', text.size() - start);
    if (!feed) return text.size();
    start = static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) + 1;
  }
  std::string_view line = text.substr(start);
  line = line.substr(0, line.find('\n'));
  return start + byte_of_column(line, position.column, encoding);
}

std::string_view identifier_at(std::string_view line, std::size_t byte) {
  byte = std::min(byte, line.size());
  // A cursor just behind a name still means that name: in "foo(" byte 3 steps back to the last
  // "o".
  if ((byte == line.size() || !is_identifier_byte(line[byte])) && byte > 0 && is_identifier_byte(line[byte - 1])) --byte;
  if (byte == line.size() || !is_identifier_byte(line[byte])) return {};
  std::size_t start = byte;
  while (start > 0 && is_identifier_byte(line[start - 1])) --start;
  std::size_t end = byte;
  while (end < line.size() && is_identifier_byte(line[end])) ++end;
  return line.substr(start, end - start);
}

// Calls found(at) for each place of name on a line as a whole identifier
// until it gives false.
template <typename Found>
void for_each_identifier(std::string_view line, std::string_view name, Found found) {
  // An empty name would be found at every position.
  if (name.empty()) return;
  for (std::size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at > 0 && is_identifier_byte(line[at - 1])) || (end < line.size() && is_identifier_byte(line[end]))) continue;
    if (!found(at)) return;
  }
}

// n counts from 0. Each place found is stored before n is tested, so with fewer than n + 1 places
// the last one is the result, and nullopt means there is none.
std::optional<std::size_t> find_identifier(std::string_view line, std::string_view name, std::size_t n) {
  std::optional<std::size_t> place;
  for_each_identifier(line, name, [&](std::size_t at) {
    place = at;
    return n-- != 0;
  });
  return place;
}

std::size_t count_identifier(std::string_view line, std::string_view name) {
  std::size_t count = 0;
  // The test is true after each increment, so the walk goes on to the end of the line.
  for_each_identifier(line, name, [&](std::size_t) { return ++count != 0; });
  return count;
}

std::optional<std::string> path_of_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size() || !std::equal(kScheme.begin(), kScheme.end(), uri.begin(),
                                                  [](char a, char b) { return a == (b | 0x20) || a == b; }))
    return std::nullopt;
  uri.remove_prefix(kScheme.size());
  // Nine bytes leave the slash in place, as the path must begin with it.
  if (uri.starts_with("localhost/")) uri.remove_prefix(9);
  if (!uri.starts_with('/')) return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '?' || uri[i] == '#') break;
    if (uri[i] != '%') {
      path += uri[i];
      continue;
    }
    const int high = i + 2 < uri.size() ? hex_value(uri[i + 1]) : -1;
    const int low = i + 2 < uri.size() ? hex_value(uri[i + 2]) : -1;
    // A "%" without two hex digits after it rejects the whole URI.
    if (high < 0 || low < 0) return std::nullopt;
    const char byte = static_cast<char>(high * 16 + low);
    // A zero byte would end the path early once it is passed on as a C string.
    if (byte == '\0') return std::nullopt;
    path += byte;
    i += 2;
  }
  return path;
}

std::string uri_of_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    // "$" is escaped although identifiers may hold it. Other bytes are escaped one by one, so a
    // space becomes "%20" and a two-byte UTF-8 character two escapes.
    if (is_identifier_byte(c) ? c != '$' : (c == '/' || c == '-' || c == '.' || c == '~')) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[static_cast<unsigned char>(c) & 15];
    }
  }
  return uri;
}

std::optional<std::string> read_file(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; fstat then turns away
  // whatever is not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    text.emplace();
    text->resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    for (;;) {
      // The reported size is only a first guess. A full buffer grows before the next read, so a
      // file that has grown is read on until read gives 0.
      if (got == text->size()) text->resize(got + 4096 + got / 2);
      const ssize_t n = ::read(fd, text->data() + got, text->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A failed read discards what was already read, so the caller never gets part of a file.
        if (n < 0) text.reset();
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    if (text) text->resize(got);
  }
  ::close(fd);
  return text;
}

}  // namespace callserve
