// The call graph of one run: every distinct name of the call lists, in byte
// order, with the source file of its first definition, and every distinct
// caller and callee pair.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/body_numbers.h"
#include "common/call_list.h"
#include "common/name_table.h"
#include "common/pair_list.h"
#include "common/text_stream.h"

namespace calldot {

// The graph knows each name by its rank: its place in byte order.
using common::Rank;
// A file name's number, in the order the file lines first gave it.
using FileId = std::uint32_t;
constexpr Rank kNoName = UINT32_MAX;
constexpr FileId kNoFile = UINT32_MAX;

struct Edge {
  Rank caller;
  Rank callee;
};

class CallGraph {
 public:
  std::size_t name_count() const { return defined_.size(); }
  std::string_view name(Rank rank) const {
    return {name_bytes_.data() + name_starts_[rank],
            static_cast<std::size_t>(name_starts_[rank + 1] - name_starts_[rank])};
  }
  // Every name one after the other, in byte order: name(rank) is the piece
  // from name_start(rank) to name_start(rank + 1).
  std::string_view all_names() const { return name_bytes_; }
  std::size_t name_start(Rank rank) const { return name_starts_[rank]; }
  // kNoName when no definition or call line holds the name.
  Rank find_name(std::string_view name) const;
  bool is_defined(Rank rank) const { return defined_[rank]; }
  // The file of the name's first definition; kNoFile when that came before
  // every file line, or the name was never defined.
  FileId home_file(Rank rank) const { return home_file_[rank]; }

  std::size_t file_count() const { return files_.size(); }
  std::string_view file_name(FileId id) const { return files_.text(id); }

  // Ordered by caller, then by callee.
  std::size_t edge_count() const { return edges_.size(); }
  Edge edge(std::size_t i) const { return {edges_.first(i), edges_.second(i)}; }
  Rank callee(std::size_t i) const { return edges_.second(i); }
  // The edges of one caller: edge(first_edge(rank)) up to first_edge(rank + 1).
  std::size_t first_edge(Rank rank) const { return first_edge_[rank]; }

 private:
  friend class GraphBuilder;

  std::string name_bytes_;
  std::vector<std::uint64_t> name_starts_;  // name i is name_bytes_[name_starts_[i], name_starts_[i + 1])
  std::vector<bool> defined_;
  std::vector<FileId> home_file_;
  common::NameTable files_;
  common::RankedPairs edges_;
  std::vector<std::size_t> first_edge_;
};

// Gathers the lines of call lists as they come, then sorts everything once.
class GraphBuilder : public call_list::LineSink {
 public:
  // Lines in input order. A call line before the first definition line of
  // the run has no caller and gives no edge.
  void add_lines(std::span<const call_list::Line> lines) override;

  CallGraph finish();

 private:
  static constexpr FileId kNotDefined = UINT32_MAX - 1;

  // What the builder keeps for each name, by id.
  struct NameState {
    FileId home_file;     // kNotDefined, kNoFile or a file
    std::uint32_t body;   // the last body that called the name, 0 for none
  };

  common::NameTable names_;  // numbered in the order met
  std::vector<NameState> states_;
  common::NameTable files_;
  // (caller, callee). Repeated calls of one name by one caller are common:
  // a body gives each callee once, and dropping repeats from time to time
  // keeps the list near the number of distinct pairs when a caller is
  // defined again and again.
  common::PairList calls_{common::PairList::kUsualFirstCompaction};
  common::BodyNumbers bodies_;
  common::NameId current_caller_ = common::NameTable::kNoName;  // the last definition line read
  bool has_caller_ = false;  // a definition line has been looked up
  FileId current_file_ = kNoFile;
};

// Reads one call list to its end: lines are taken in pieces of at most
// common::kPieceLength bytes, each told by its first byte.
void read_call_list(common::TextStream& in, GraphBuilder& graph);

}  // namespace calldot
