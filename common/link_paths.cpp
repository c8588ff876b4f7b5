/*
 * Joins a path to a directory, cleans it for use in a link and writes bytes in URL form.
 * absolute_link_path builds on absolute_path and returns plain bytes, so a caller passes its
 * result through append_url_path to escape it. The functions share no state.
 */
#include "common/link_paths.h"

#include <filesystem>
#include <new>
#include <system_error>

namespace common {

void append_url_path(std::string& out, std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : path) {
    // Unsigned, so that a byte above 0x7F gives a shift of 0 to 15 and not a negative index. A
    // blank, 0x20, becomes "%20", and "%" itself becomes "%25".
    auto byte = static_cast<unsigned char>(c);
    bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                      byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
}

std::string absolute_path(std::string_view directory, std::string_view path) {
  if (path.starts_with('/') || directory.empty()) return std::string(path);
  std::string out(directory);
  if (!out.ends_with('/')) out += '/';
  out += path;
  return out;
}

std::string absolute_link_path(std::string_view directory, std::string_view path) {
  const std::string joined = absolute_path(directory, path);
  std::string out;
  out.reserve(joined.size());
  // The bound is "<=" so that the empty segment after a final "/" is also visited.
  for (std::size_t at = 0; at <= joined.size();) {
    std::size_t end = joined.find('/', at);
    if (end == std::string::npos) end = joined.size();
    const std::string_view segment = std::string_view(joined).substr(at, end - at);
    // Only the first segment is spared: with no directory, "././a.c" becomes "./a.c".
    const bool leading_of_relative = at == 0 && !joined.starts_with('/');
    if (segment != "." || leading_of_relative) {
      out += segment;
      if (end < joined.size()) out += '/';
    }
    at = end + 1;
  }
  // "//host/share/x.c" names the file "/host/share/x.c" here, but after
  // "file://" it would be a share on another host (file:////host/share).
  std::size_t slashes = out.find_first_not_of('/');
  // This has to follow the loop, since dropping a "." can bring slashes together: "/.//host/x" is
  // "//host/x" by now, slashes is 2, and one byte is erased.
  if (slashes != std::string::npos && slashes > 1) out.erase(0, slashes - 1);
  return out;
}

std::string current_directory() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::current_path(error);
  // Lack of memory is told apart from an unknown directory, which callers get as an empty string.
  if (error == std::errc::not_enough_memory) throw std::bad_alloc();
  return error ? std::string() : path.string();
}

}  // namespace common
