// The source files of a directory tree, for callscan -R.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace callscan {

// True when the path names a directory (a symbolic link to one counts).
bool is_directory(const std::string& path);

// Every regular file below the directory whose name ends in ".c" or ".h"
// (a link to one counts; a FIFO or a device does not), in byte
// order of the paths, each path the directory as given, a slash and the
// way down. Symbolic links to directories are not followed, so a link
// loop cannot make the walk go round; a link to a file that the walk
// holds otherwise (the same device and inode) is left out. A file or folder
// that matches one of the excludes (fnmatch patterns: one with a "/"
// against the path below the directory, any other against the name) is
// left out, a folder with all below it. A directory that cannot be opened
// is passed to cannot_open and left out; one whose reading fails, to
// read_error with the error, after the entries read before.
struct FolderTrouble {
  std::function<void(const std::string& folder)> cannot_open;
  std::function<void(const std::string& folder, int error)> read_error;
};
std::vector<std::string> source_files(const std::string& directory, const std::vector<std::string>& excludes,
                                      const FolderTrouble& trouble);

}  // namespace callscan
