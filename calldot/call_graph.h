// The call graph of one run: every distinct name of the call lists, in byte
// order, with the source file of its first definition, and every distinct
// caller and callee pair.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/name_table.h"
#include "common/text_stream.h"

namespace calldot {

// A name's position in byte order.
using NameId = std::uint32_t;
// A file name's number, in the order the file lines first gave it.
using FileId = std::uint32_t;
constexpr NameId kNoName = UINT32_MAX;
constexpr FileId kNoFile = UINT32_MAX;

struct Edge {
  NameId caller;
  NameId callee;
};

class CallGraph {
 public:
  std::size_t name_count() const { return defined_.size(); }
  std::string_view name(NameId id) const {
    return {name_bytes_.data() + name_starts_[id], static_cast<std::size_t>(name_starts_[id + 1] - name_starts_[id])};
  }
  // kNoName when no definition or call line holds the name.
  NameId find_name(std::string_view name) const;
  bool is_defined(NameId id) const { return defined_[id]; }
  // The file of the name's first definition; kNoFile when that came before
  // every file line, or the name was never defined.
  FileId home_file(NameId id) const { return home_file_[id]; }

  std::size_t file_count() const { return files_.size(); }
  std::string_view file_name(FileId id) const { return files_.text(id); }

  // Ordered by caller, then by callee.
  const std::vector<Edge>& edges() const { return edges_; }
  // The edges of one caller: edges()[first_edge(id)] up to first_edge(id + 1).
  std::size_t first_edge(NameId id) const { return first_edge_[id]; }

 private:
  friend class GraphBuilder;

  std::string name_bytes_;
  std::vector<std::uint64_t> name_starts_;  // name i is name_bytes_[name_starts_[i], name_starts_[i + 1])
  std::vector<bool> defined_;
  std::vector<FileId> home_file_;
  common::NameTable files_;
  std::vector<Edge> edges_;
  std::vector<std::size_t> first_edge_;
};

// Gathers the lines of call lists as they come, then sorts everything once.
class GraphBuilder {
 public:
  // The three kinds of call-list line.
  void add_file(std::string_view file_name);
  void add_definition(std::string_view name);
  void add_call(std::string_view name);

  CallGraph finish();

 private:
  common::NameTable names_;        // numbered in the order met
  std::vector<FileId> home_file_;  // per name: kNotDefined, kNoFile or a file
  common::NameTable files_;
  std::vector<std::uint64_t> calls_;  // caller << 32 | callee
  std::size_t compact_at_ = kFirstCompaction;
  NameId current_caller_ = kNoName;  // the last definition line read
  FileId current_file_ = kNoFile;

  static constexpr FileId kNotDefined = UINT32_MAX - 1;
  static constexpr std::size_t kFirstCompaction = 1 << 20;
  NameId intern_name(std::string_view name);
  void compact_calls();
};

// Reads one call list to its end: lines are taken in pieces of at most 511
// bytes, each classified by its first byte.
void read_call_list(common::TextStream& in, GraphBuilder& graph);

}  // namespace calldot
