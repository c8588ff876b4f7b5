// Paths in links to source lines: the bytes of a path as a URL holds
// them, and a path made absolute for {abspath}.
#pragma once

#include <string>
#include <string_view>

namespace common {

// The path with unreserved URL characters and "/" as they are and every
// other byte as %HH (upper case), so that no file name can break a URL.
void append_url_path(std::string& out, std::string_view path);

// The path made absolute against directory: unchanged when it starts with
// "/" or the directory is not known (empty).
std::string absolute_path(std::string_view directory, std::string_view path);

// The current directory, or empty where it cannot be told; throws
// std::bad_alloc when there is no storage to tell it.
std::string current_directory();

}  // namespace common
