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

// The path for a link's {abspath}: absolute_path's, without the "."
// segments that name the folder they stand in ("/./", a trailing "/.", and
// the "./" of a relative path after the directory), so "./src/a.c" in
// "/home/me" is "/home/me/src/a.c". A path that stays relative (the
// directory not known) keeps its leading "./"; ".." is kept, since a link
// cannot know where it leads through a symbolic link. Slashes at the start
// are one, so that no path makes "file://{abspath}" name another host.
std::string absolute_link_path(std::string_view directory, std::string_view path);

// The current directory, or empty where it cannot be told; throws
// std::bad_alloc when there is no storage to tell it.
std::string current_directory();

}  // namespace common
