// The call graph as the page shows it: every distinct name in byte order,
// whether a definition line holds it, the files that define it, its note,
// and every caller and callee pair with the number of call lines behind it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/call_list.h"
#include "common/name_table.h"
#include "common/pair_list.h"
#include "common/text_stream.h"

namespace callview {

using common::Rank;

class ViewGraph {
 public:
  std::size_t name_count() const { return defined_.size(); }
  std::string_view name(Rank rank) const { return names_.text(rank); }
  bool is_defined(Rank rank) const { return defined_[rank]; }

  // File names in byte order, each once.
  std::size_t file_count() const { return file_names_.count(); }
  std::string_view file_name(std::size_t file) const { return file_names_.text(file); }
  // The files whose sections define the name, as places in that order,
  // ascending: name_files[first_file(rank), first_file(rank + 1)).
  std::size_t first_file(Rank rank) const { return first_file_.start(rank); }
  std::uint32_t file_of(std::size_t i) const { return name_files_[i]; }

  // Edges ordered by caller, then callee, each distinct pair once; those
  // of one caller are first_callee(rank) up to first_callee(rank + 1).
  std::size_t edge_count() const { return callees_.size(); }
  std::size_t first_callee(Rank rank) const { return first_callee_.start(rank); }
  Rank callee(std::size_t edge) const { return callees_[edge]; }
  // How many call lines under the caller's definition lines name the callee.
  std::uint64_t call_lines(std::size_t edge) const;

  // Names that have a note, ascending by rank, with their notes.
  struct Note {
    Rank rank;
    std::string text;
  };
  const std::vector<Note>& notes() const { return notes_; }

 private:
  friend class ViewBuilder;

  // Texts one after the other, each found by where it starts; the texts of
  // one name table take less than 4 GiB.
  class Texts {
   public:
    std::size_t count() const { return starts_.empty() ? 0 : starts_.size() - 1; }
    std::string_view text(std::size_t i) const { return {bytes_.data() + starts_[i], starts_[i + 1] - starts_[i]}; }
    // The names of the table in the order given, copied in one pass each.
    void take(const common::NameTable& table, const std::vector<common::NameTable::Place>& order);

   private:
    std::string bytes_;
    std::vector<std::uint32_t> starts_;
  };

  // Where the items of each name begin in a list of items ordered by name,
  // kept for the names that have some: most names have no files, and most
  // call nothing. Asked for in ascending order, as a page is written, a
  // start is found at once.
  class SparseStarts {
   public:
    SparseStarts() : firsts_(1, 0) {}
    // The names in ascending order, each with its number of items.
    void reserve(std::size_t owners) {
      owners_.reserve(owners);
      firsts_.reserve(owners + 1);
    }
    void add(Rank owner, std::uint32_t items) {
      owners_.push_back(owner);
      firsts_.push_back(firsts_.back() + items);
    }
    std::size_t start(Rank rank) const;

   private:
    std::vector<Rank> owners_;
    std::vector<std::uint32_t> firsts_;  // of each owner, then the end of all
    mutable std::size_t hint_ = 0;       // the owner found last
  };

  // A count that needs more than 32 bits, for the rare edge that has one.
  static constexpr std::uint32_t kLargeCount = UINT32_MAX;
  struct LargeCount {
    std::uint32_t edge;
    std::uint64_t lines;
  };

  Texts names_;
  std::vector<bool> defined_;
  Texts file_names_;
  SparseStarts first_file_;
  std::vector<std::uint32_t> name_files_;
  SparseStarts first_callee_;
  std::vector<Rank> callees_;
  std::vector<std::uint32_t> counts_;  // kLargeCount: in large_counts_
  std::vector<LargeCount> large_counts_;  // ascending by edge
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
  static constexpr std::uint8_t kMostLines = 3;  // fuzzing builds: the counts of call lines run out often
  static constexpr std::size_t kSearchedEntries = 3;  // and every way of finding a repeat is taken
  static constexpr std::size_t kFirstMerge = 8;
#else
  static constexpr std::uint8_t kMostLines = UINT8_MAX;
  static constexpr std::size_t kSearchedEntries = 32;
  static constexpr std::size_t kFirstMerge = 4096;
#endif

  // The calls of one body: its caller, and where its entries begin.
  struct Body {
    common::NameId caller;
    std::uint32_t first;
  };

  void add_call(common::NameId callee);
  // Sorts the current body's entries by callee and adds up those of one
  // callee, as far as a count goes.
  void merge_body();

  common::NameTable names_;  // numbered in the order met
  std::vector<bool> defined_;  // by id
  common::NameTable files_;
  // (name, file) for every definition line under a file line.
  common::PairList definitions_{common::PairList::kUsualFirstCompaction};
  // The entries: the callee of each, with a number of its call lines in
  // one body. A body's repeated calls of one name are added up without a
  // table as large as the names: while the body has up to
  // kSearchedEntries entries, each call searches them; past that, the
  // entries are merged whenever their number has doubled since the last
  // merge, so that they stay within twice the body's distinct callees
  // (kMostLines lines to an entry).
  std::vector<common::NameId> callees_;
  std::vector<std::uint8_t> call_lines_;
  std::vector<Body> bodies_;  // those with entries, in input order
  common::NameId current_caller_ = common::NameTable::kNoName;
  std::uint32_t body_first_ = 0;  // where the current body's entries begin
  std::size_t next_merge_ = kFirstMerge;  // of the current body, in entries
  common::NameId current_file_ = common::NameTable::kNoName;
  common::NameTable note_names_;
  std::vector<std::string> note_texts_;  // by note name id
};

// Reads one call list to its end: lines are taken in pieces of at most
// common::kPieceLength bytes, each told by its first byte.
void read_call_list(common::TextStream& in, ViewBuilder& builder);

}  // namespace callview
