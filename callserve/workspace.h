// The function graph of a tree, kept as callscan -m -n -r -R would list
// it, one section per file: a file is rescanned from the editor's text and
// its section replaced, and the graph is built again from the sections.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/function_graph.h"

namespace callserve {

using function_graph::FileId;
using function_graph::NodeId;

class Workspace {
 public:
  using Log = std::function<void(std::string_view line)>;

  // Scans every source file under the roots (absolute paths) as callscan
  // -m -n -r -f -R does, on the given number of threads, each file into its
  // section, and builds the graph; messages of the scan go to log.
  void scan(const std::vector<std::string>& roots, unsigned threads, const Log& log);
  // Scans a file from the given text in place of the disk's and builds the
  // graph again. Only a ".c" or ".h" file is taken; false otherwise.
  bool rescan(const std::string& path, std::string_view text);

  const function_graph::Graph& graph() const { return graph_; }
  // The file of a path, or kNoFile.
  FileId file_id(std::string_view path) const;
  // Into graph().calls(), references() and definitions(): what stands in a file.
  std::span<const std::uint32_t> calls_in(FileId file) const { return of_file(calls_by_file_, file); }
  std::span<const std::uint32_t> references_in(FileId file) const { return of_file(references_by_file_, file); }
  std::span<const std::uint32_t> definitions_in(FileId file) const { return of_file(definitions_by_file_, file); }
  // The last line of a function's body that the list tells of: its last call
  // or reference, or the definition line.
  function_graph::LineNumber last_line(NodeId node) const;
  // The located list of the sections, as callscan would write it.
  std::string located_list() const;
  // The size of the sections, as the located list would have it.
  std::size_t list_size() const;

 private:
  static std::span<const std::uint32_t> of_file(const std::vector<std::vector<std::uint32_t>>& index, FileId file) {
    return file < index.size() ? std::span<const std::uint32_t>(index[file]) : std::span<const std::uint32_t>{};
  }
  void build();
  void index();

  std::map<std::string, std::string, std::less<>> sections_;  // path to its lines, without the file line
  function_graph::Graph graph_;
  std::unordered_map<std::string_view, FileId> files_;
  std::vector<std::vector<std::uint32_t>> calls_by_file_;
  std::vector<std::vector<std::uint32_t>> references_by_file_;
  std::vector<std::vector<std::uint32_t>> definitions_by_file_;
};

}  // namespace callserve
