// The call graph: one definition for each definition line, in input order
// across all streams, each with its callee list (the call lines under it),
// and the link pass that joins calls to the first definition of their name.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "callnest/names.h"
#include "common/block_vector.h"
#include "common/call_list.h"
#include "common/text_stream.h"

namespace callnest {

// A callee list: positions [begin, end) in the graph's calls.
struct CalleeList {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool empty() const { return begin == end; }
};

// Where the calls of each definition begin, for the definitions in input
// order. A definition without calls begins where the next one does, so a
// start is kept only where it differs from the one before, and one bit for
// each definition tells whether it has one: a run of definitions without
// calls, such as empty lines, takes a few bits for each.
class CallStarts {
 public:
  std::size_t size() const { return count_; }
  // The next definition's calls begin at first_call, which is never less
  // than the one before. Throws std::bad_alloc when no storage can be had.
  void push_back(std::uint32_t first_call);
  // The calls of a definition: from where they begin up to where the next
  // definition's begin, or up to call_count for the last one.
  CalleeList calls_of(std::size_t def, std::size_t call_count) const {
    const Word& word = words_[def / 64];
    unsigned bit = def % 64;
    std::size_t kept = word.starts_before + static_cast<std::size_t>(std::popcount(word.bits << (63 - bit)));
    std::size_t begin = starts_[kept - 1];
    if (def + 1 == count_) return {begin, call_count};
    bool next_kept = bit < 63 ? (word.bits >> (bit + 1) & 1) != 0 : (words_[def / 64 + 1].bits & 1) != 0;
    return {begin, next_kept ? starts_[kept] : begin};
  }

 private:
  struct Word {
    std::uint64_t bits = 0;           // bit i: definition 64 * word + i has a start of its own
    std::uint32_t starts_before = 0;  // starts kept for the definitions before the word
  };
  common::BlockVector<Word> words_;
  common::BlockVector<std::uint32_t> starts_;
  std::size_t count_ = 0;
  std::uint32_t last_start_ = 0;
};

class CallGraph : public call_list::LineSink {
 public:
  explicit CallGraph(NameEntries& names) : names_(names) {}

  // Reads one call list stream to its end; the first line of a stream, and
  // one right after a file line, is a definition line even when it begins
  // with a tab.
  void read_list(common::TextStream& in);
  // Lines in input order; file lines are passed over.
  void add_lines(std::span<const call_list::Line> lines) override;
  std::optional<common::NameHasher> name_hasher() const override { return names_.hasher(); }
  // Finds the first definition of every name and marks the names that some
  // call reaches; run once, after all reading.
  void link_calls();

  std::size_t definition_count() const { return definitions_.size(); }
  NameId definition_name(std::size_t def) const { return definitions_[def]; }
  CalleeList own_callees(std::size_t def) const;
  // What a call of the name expands to: the callee list of the name's first
  // definition, or an empty list when it has none.
  CalleeList callees_of(NameId name) const;
  NameId call(std::size_t at) const { return calls_[at]; }

 private:
  void add_definition(std::string_view name, std::uint64_t hash);
  void add_call(std::string_view name, std::uint64_t hash);

  NameEntries& names_;
  // All in blocks, never copied as they grow: the name of each definition,
  // where its calls begin, and the names of all call lines in input order,
  // the calls under one definition line standing together.
  common::BlockVector<NameId> definitions_;
  CallStarts call_starts_;
  common::BlockVector<NameId> calls_;
};

}  // namespace callnest
