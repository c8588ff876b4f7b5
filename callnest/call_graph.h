// The call graph: one definition for each definition line, in input order
// across all streams, each with its callee list (the call lines under it),
// and the link pass that joins calls to the first definition of their name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "callnest/names.h"
#include "callnest/pieces.h"
#include "common/text_stream.h"

namespace callnest {

// A callee list: positions [begin, end) in the graph's calls.
struct CalleeList {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool empty() const { return begin == end; }
};

class CallGraph {
 public:
  explicit CallGraph(NameTable& names) : names_(names) {}

  // Reads one call list stream to its end.
  void read_list(common::TextStream& in);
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
  struct Definition {
    NameId name;
    std::size_t first_call;  // its calls run up to the next one's first_call
  };

  // Lines are added in batches: the index slots of a whole batch are asked
  // from memory at once, so that their fetches overlap, and then the lines
  // are added one after the other in input order.
  static constexpr std::size_t kBatchLines = 64;
  enum class LineKind : std::uint8_t { kDefinition, kCall };
  struct QueuedLine {
    LineKind kind;
    std::uint64_t hash;
    std::string_view name;  // in batch_text_
  };

  void read_def(std::string_view name, common::TextStream& in);
  void queue(LineKind kind, std::string_view name);
  void add_queued();
  void add_definition(std::string_view name, std::uint64_t hash);
  void add_call(std::string_view name, std::uint64_t hash);

  NameTable& names_;
  PieceReader pieces_;
  QueuedLine batch_[kBatchLines];
  char batch_text_[kBatchLines][PieceReader::kBufferSize];
  std::size_t batch_size_ = 0;
  std::vector<Definition> definitions_;
  // The names of all call lines in input order; the calls under one
  // definition line stand together.
  std::vector<NameId> calls_;
};

}  // namespace callnest
