// The call graph: one definition for each definition line, in input order
// across all streams, each with its callee list (the call lines under it),
// and the link pass that joins calls to the first definition of their name.
#pragma once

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

class CallGraph : public call_list::LineSink {
 public:
  explicit CallGraph(NameEntries& names) : names_(names) {}

  // Reads one call list stream to its end; the first line of a stream, and
  // one right after a file line, is a definition line even when it begins
  // with a tab.
  void read_list(common::TextStream& in);
  // Lines in input order; file lines are passed over.
  void add_lines(std::span<const call_list::Line> lines) override;
  // Finds the first definition of every name and marks the names that some
  // call reaches; run once, after all reading.
  void link_calls();

  std::size_t definition_count() const { return definitions_.size(); }
  NameId definition_name(std::size_t def) const { return definitions_[def].name; }
  CalleeList own_callees(std::size_t def) const;
  // What a call of the name expands to: the callee list of the name's first
  // definition, or an empty list when it has none.
  CalleeList callees_of(NameId name) const;
  NameId call(std::size_t at) const { return calls_[at]; }

 private:
  // Eight bytes: calls are counted in 32 bits, as names are.
  struct Definition {
    NameId name;
    std::uint32_t first_call;  // its calls run up to the next one's first_call
  };

  void add_definition(std::string_view name, std::uint64_t hash);
  void add_call(std::string_view name, std::uint64_t hash);

  NameEntries& names_;
  // Both in blocks, never copied as they grow.
  common::BlockVector<Definition> definitions_;
  // The names of all call lines in input order; the calls under one
  // definition line stand together.
  common::BlockVector<NameId> calls_;
};

}  // namespace callnest
