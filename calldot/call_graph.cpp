#include "calldot/call_graph.h"

#include <algorithm>

#include "callscan/call_list.h"
#include "common/line_piece.h"
#include "common/name_order.h"

namespace calldot {

NameId CallGraph::find_name(std::string_view wanted) const {
  NameId low = 0, high = static_cast<NameId>(name_count());
  while (low < high) {
    NameId middle = low + (high - low) / 2;
    int order = common::compare_names(name(middle), wanted);
    if (order == 0) return middle;
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return kNoName;
}

NameId GraphBuilder::intern_name(std::string_view name) {
  NameId id = names_.intern(name);
  if (id == home_file_.size()) home_file_.push_back(kNotDefined);
  return id;
}

void GraphBuilder::add_file(std::string_view file_name) { current_file_ = files_.intern(file_name); }

void GraphBuilder::add_definition(std::string_view name) {
  current_caller_ = intern_name(name);
  if (home_file_[current_caller_] == kNotDefined) home_file_[current_caller_] = current_file_;
}

void GraphBuilder::add_call(std::string_view name) {
  // A call before the first definition line of the run has no caller.
  if (current_caller_ == kNoName) return;
  NameId callee = intern_name(name);
  calls_.push_back(std::uint64_t{current_caller_} << 32 | callee);
  if (calls_.size() >= compact_at_) compact_calls();
}

// Repeated calls of one name by one caller are common: dropping them from
// time to time keeps the list near the number of distinct pairs.
void GraphBuilder::compact_calls() {
  std::sort(calls_.begin(), calls_.end());
  calls_.erase(std::unique(calls_.begin(), calls_.end()), calls_.end());
  compact_at_ = std::max(2 * calls_.size(), kFirstCompaction);
}

CallGraph GraphBuilder::finish() {
  CallGraph graph;
  std::vector<common::NameId> sorted = names_.ids_in_byte_order();
  std::vector<NameId> rank(sorted.size());
  graph.name_starts_.reserve(sorted.size() + 1);
  graph.name_starts_.push_back(0);
  graph.defined_.resize(sorted.size());
  graph.home_file_.resize(sorted.size());
  for (NameId position = 0; position < sorted.size(); ++position) {
    std::uint32_t id = sorted[position];
    rank[id] = position;
    graph.name_bytes_.append(names_.text(id));
    graph.name_starts_.push_back(graph.name_bytes_.size());
    graph.defined_[position] = home_file_[id] != kNotDefined;
    graph.home_file_[position] = graph.defined_[position] ? home_file_[id] : kNoFile;
  }
  names_ = common::NameTable();

  // Calls in byte order of caller, then callee; each pair once.
  for (std::uint64_t& call : calls_)
    call = std::uint64_t{rank[call >> 32]} << 32 | rank[call & UINT32_MAX];
  std::sort(calls_.begin(), calls_.end());
  calls_.erase(std::unique(calls_.begin(), calls_.end()), calls_.end());
  graph.edges_.reserve(calls_.size());
  graph.first_edge_.assign(sorted.size() + 1, 0);
  for (std::uint64_t call : calls_) {
    Edge edge{static_cast<NameId>(call >> 32), static_cast<NameId>(call & UINT32_MAX)};
    graph.edges_.push_back(edge);
    ++graph.first_edge_[edge.caller + 1];
  }
  for (std::size_t i = 1; i < graph.first_edge_.size(); ++i) graph.first_edge_[i] += graph.first_edge_[i - 1];
  calls_ = {};
  graph.files_ = std::move(files_);
  return graph;
}

void read_call_list(common::TextStream& in, GraphBuilder& graph) {
  char piece[512];
  while (std::size_t n = in.read_piece(piece, sizeof piece)) {
    call_list::Line line = call_list::classify(common::piece_text(piece, n));
    switch (line.kind) {
      case call_list::Line::kCall: graph.add_call(line.text); break;
      case call_list::Line::kFile: graph.add_file(line.text); break;
      case call_list::Line::kDefinition: graph.add_definition(line.text); break;
    }
  }
}

}  // namespace calldot
