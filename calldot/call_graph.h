// The call graph of one run: every distinct name of the call lists, in byte
// order, with the source file of its first definition when clusters are
// drawn, and every distinct caller and callee pair.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calldot/line_cuts.h"
#include "common/block_vector.h"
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
  // The names whose first definition came after a file line, each with
  // that file, in rank order: home(i) for i below home_count().
  struct Home {
    Rank name;
    FileId file;
  };
  std::size_t home_count() const { return homes_.size(); }
  Home home(std::size_t i) const {
    return {static_cast<Rank>(homes_[i] >> home_file_bits_), static_cast<FileId>(homes_[i] & home_file_mask_)};
  }

  // The files that are homes; a file line under which no name is first
  // defined leaves no file.
  std::size_t file_count() const { return files_.size(); }
  std::string_view file_name(FileId id) const { return files_.text(id); }
  // Whether the name of every file line read is valid UTF-8, homes or not.
  bool file_names_utf8() const { return file_names_utf8_; }

  // Ordered by caller, then by callee.
  std::size_t edge_count() const { return edges_.size(); }
  Edge edge(std::size_t i) const { return {edges_.first(i), edges_.second(i)}; }
  Rank callee(std::size_t i) const { return edges_.second(i); }
  // The edges of one caller: edge(first_edge(rank)) up to first_edge(rank + 1).
  // Only a walk from roots asks for them, so they are counted when first asked.
  std::size_t first_edge(Rank rank) const {
    if (first_edge_.empty()) index_edges();
    return first_edge_[rank];
  }

 private:
  friend class GraphBuilder;

  std::string name_bytes_;
  // Name i is name_bytes_[name_starts_[i], name_starts_[i + 1]); the name
  // table holds less than 4 GiB of names, so their starts fit 32 bits.
  std::vector<std::uint32_t> name_starts_;
  std::vector<bool> defined_;
  // The rank above the file, so that the keys sort in rank order; only
  // names with a home are here, so the many names that are only called
  // cost nothing.
  std::vector<std::uint64_t> homes_;
  unsigned home_file_bits_ = 0;
  std::uint64_t home_file_mask_ = 0;
  common::NameTable files_;
  bool file_names_utf8_ = true;
  common::RankedPairs edges_;
  mutable std::vector<std::size_t> first_edge_;

  void index_edges() const;
};

// Gathers the lines of call lists as they come, then sorts everything once.
class GraphBuilder : public call_list::LineSink {
 public:
  // Without home files the graph has no homes: only clusters need them.
  explicit GraphBuilder(bool with_home_files) : with_home_files_(with_home_files) {}

  // Lines in input order. A call line before the first definition line of
  // the run has no caller and gives no edge.
  void add_lines(std::span<const call_list::Line> lines) override;
  std::optional<common::NameHasher> name_hasher() const override { return names_.hasher(); }

  CallGraph finish();

  // The end of one call list's stream.
  void end_stream() { cuts_.end_stream(); }
  // The lines longer than a piece, read as several.
  const LineCuts& cuts() const { return cuts_; }

 private:
  // The file of a name's first definition, for the names defined after a
  // file line.
  struct HomeFile {
    common::NameId name;
    FileId file;
  };
#ifdef CALLTOOLS_SMALL_BUFFERS
  static constexpr std::size_t kSearchedCallees = 3;  // fuzzing builds: every way is taken often
  static constexpr std::size_t kBodyCallees = 4096;
#else
  static constexpr std::size_t kSearchedCallees = 32;
  static constexpr std::size_t kBodyCallees = 4096;
#endif

  void add_callee(common::NameId callee);
  void file_line(std::string_view name);
  // The home of a name defined now: the current file, kept from now on.
  FileId home_file();
  // Leaves each callee of the buffer once, in id order.
  void drop_repeated_callees();
  // Gives the current body's callees to the pair list.
  void end_body();

  bool with_home_files_;
  common::NameTable names_;  // numbered in the order met
  std::vector<bool> defined_;  // by id: a definition line has named it
  common::BlockVector<HomeFile> home_files_;
  common::NameTable files_;  // with home files only: those that are homes
  bool file_names_utf8_ = true;
  // (caller, callee). Repeated calls of one name by one caller are common:
  // a body gives each callee once, and dropping repeats from time to time
  // keeps the list near the number of distinct pairs when a caller is
  // defined again and again.
  common::PairList calls_{common::PairList::kUsualFirstCompaction};
  // The callees of the current body, gathered without a table as large as
  // the names. Up to kSearchedCallees of them are searched on each call
  // and so held once each, in the order met; past that, they are cleared
  // of repeats whenever kBodyCallees are held, and given to the pair list
  // when that frees less than half of them, or when the body ends.
  common::NameId body_callees_[kBodyCallees];
  std::size_t body_callee_count_ = 0;
  common::NameId current_caller_ = common::NameTable::kNoName;  // the last definition line read
  bool has_caller_ = false;  // a definition line has been looked up
  // The last file line: its name, and its id once it is a home.
  bool after_file_line_ = false;
  std::string current_file_name_;
  FileId current_file_ = kNoFile;
  LineCuts cuts_;
};

// Reads one call list to its end: lines are taken in pieces of at most
// common::kPieceLength bytes, each told by its first byte.
void read_call_list(common::TextStream& in, GraphBuilder& graph);

}  // namespace calldot
