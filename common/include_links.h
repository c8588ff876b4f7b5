// The include lines of located lists, resolved to the files of the lists,
// and what each file sees through them.
//
// A written path resolves relative to the including file's folder first;
// else to the files whose path ends with it, after a "/" or whole; where
// several do, to those that share the longest directory prefix with the
// including file (all of them where that ties). A path that matches none
// is outside the tree and adds nothing.
//
// A file's closure is the file itself and every file that its includes
// reach, directly or through other files. A file without include lines
// has no known closure: what it sees is left to the rules that hold
// without includes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/name_table.h"

namespace function_graph {

using FileId = common::NameId;

// The length of the longest directory prefix (up to and with a "/") that
// two paths share.
std::size_t shared_directory_length(std::string_view a, std::string_view b);

// A path with "." and empty steps left out and each ".." taken back with
// the step before it, where there is one to take.
std::string normal_path(std::string_view path);

// The include lines as read, in input order.
class IncludeLines {
 public:
  // path is as written, with its quotes or angle brackets.
  void add(FileId file, std::string_view path);
  bool empty() const { return files_.empty(); }
  std::size_t size() const { return files_.size(); }
  FileId file(std::size_t i) const { return files_[i]; }
  // The written path without its quotes or brackets.
  std::string_view path(std::size_t i) const;

 private:
  std::vector<FileId> files_;
  std::vector<std::uint32_t> ends_;  // of each path in texts_
  std::string texts_;
};

class IncludeClosures {
 public:
  IncludeClosures() = default;
  IncludeClosures(const common::NameTable& files, const IncludeLines& lines);

  bool any() const { return !known_.empty(); }
  // Whether the file has include lines, and so a known closure.
  bool known(FileId file) const { return file < known_.size() && known_[file]; }
  // Whether other is in the known closure of file.
  bool sees(FileId file, FileId other);
  // The files that an include line resolves to.
  const std::vector<FileId>& targets_of(std::size_t line) const { return line_targets_[line]; }

 private:
  void resolve(const common::NameTable& files, const IncludeLines& lines);
  const std::vector<FileId>& closure(FileId file);

  std::vector<char> known_;                          // by file id
  std::vector<std::vector<FileId>> line_targets_;    // by include line
  std::vector<std::uint32_t> edge_starts_;           // by file id, into edges_
  std::vector<FileId> edges_;                        // the files each file includes
  std::vector<std::vector<FileId>> closures_;        // by file id, sorted; empty until asked for
  std::vector<std::uint32_t> visited_;               // by file id: the stamp of the last walk that met it
  std::uint32_t stamp_ = 0;
};

}  // namespace function_graph
