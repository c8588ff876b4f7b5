// The call graph as the page shows it: every distinct name in byte order,
// whether a definition line holds it, the files that define it, its note,
// and every caller and callee pair with the number of call lines behind it.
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

namespace callview {

using common::Rank;

class ViewGraph {
 public:
  std::size_t name_count() const { return defined_.size(); }
  std::string_view name(Rank rank) const {
    return {name_bytes_.data() + name_starts_[rank],
            static_cast<std::size_t>(name_starts_[rank + 1] - name_starts_[rank])};
  }
  bool is_defined(Rank rank) const { return defined_[rank]; }

  // File names in byte order, each once.
  std::size_t file_count() const { return file_names_.size(); }
  std::string_view file_name(std::size_t file) const { return file_names_[file]; }
  // The files whose sections define the name, as places in that order,
  // ascending: name_files[first_file(rank), first_file(rank + 1)).
  std::size_t first_file(Rank rank) const { return first_file_[rank]; }
  std::uint32_t file_of(std::size_t i) const { return name_files_[i]; }

  // Edges ordered by caller, then callee, each distinct pair once; those
  // of one caller are first_callee(rank) up to first_callee(rank + 1).
  std::size_t edge_count() const { return callees_.size(); }
  std::size_t first_callee(Rank rank) const { return first_callee_[rank]; }
  Rank callee(std::size_t edge) const { return callees_[edge]; }
  // How many call lines under the caller's definition lines name the callee.
  std::uint64_t call_lines(std::size_t edge) const { return counts_[edge]; }

  // Names that have a note, ascending by rank, with their notes.
  struct Note {
    Rank rank;
    std::string text;
  };
  const std::vector<Note>& notes() const { return notes_; }

 private:
  friend class ViewBuilder;

  std::string name_bytes_;
  std::vector<std::uint64_t> name_starts_;
  std::vector<bool> defined_;
  std::vector<std::string> file_names_;
  std::vector<std::size_t> first_file_;
  std::vector<std::uint32_t> name_files_;
  std::vector<std::size_t> first_callee_;
  std::vector<Rank> callees_;
  std::vector<std::uint64_t> counts_;
  std::vector<Note> notes_;
};

// Gathers notes and call lines as they come, then sorts everything once.
class ViewBuilder : public call_list::LineSink {
 public:
  // A note for a name; a later note for the same name replaces it.
  void add_note(std::string_view name, std::string_view text);

  // Lines in input order. A call line belongs to the last definition line
  // read before it, over all inputs; one before every definition line has
  // no caller and gives no edge, but its name is known.
  void add_lines(std::span<const call_list::Line> lines) override;
  std::optional<common::NameHasher> name_hasher() const override { return names_.hasher(); }

  ViewGraph finish();

 private:
#ifdef CALLTOOLS_SMALL_BUFFERS
  static constexpr std::uint32_t kMostLines = 3;  // fuzzing builds: the counts of call lines run out often
#else
  static constexpr std::uint32_t kMostLines = UINT32_MAX;
#endif

  // What the builder keeps for each name, by id.
  struct NameState {
    std::uint32_t body = 0;  // the last body that called the name, 0 for none
    std::uint32_t call = 0;  // where that body's calls of it are counted in calls_
  };

  common::NameTable names_;  // numbered in the order met
  std::vector<NameState> states_;
  std::vector<bool> defined_;  // by id
  common::NameTable files_;
  // (name, file) for every definition line under a file line.
  common::PairList definitions_{common::PairList::kUsualFirstCompaction};
  // caller << 32 | callee, once for each body that calls the callee, with
  // the number of its call lines in that body (a body's repeated calls of
  // one name take one entry).
  std::vector<std::uint64_t> calls_;
  std::vector<std::uint32_t> call_lines_;
  common::BodyNumbers bodies_;
  common::NameId current_caller_ = common::NameTable::kNoName;
  common::NameId current_file_ = common::NameTable::kNoName;
  common::NameTable note_names_;
  std::vector<std::string> note_texts_;  // by note name id
};

// Reads one call list to its end: lines are taken in pieces of at most
// common::kPieceLength bytes, each told by its first byte.
void read_call_list(common::TextStream& in, ViewBuilder& builder);

}  // namespace callview
