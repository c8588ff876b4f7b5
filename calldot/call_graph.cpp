#include "calldot/call_graph.h"

#include <algorithm>

#include "common/line_piece.h"
#include "common/name_order.h"

namespace calldot {

Rank CallGraph::find_name(std::string_view wanted) const {
  Rank low = 0, high = static_cast<Rank>(name_count());
  while (low < high) {
    Rank middle = low + (high - low) / 2;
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

void GraphBuilder::add_lines(std::span<const call_list::Line> lines) {
  using call_list::Line;
  // A call before the first definition line of the run has no caller: its
  // name is not even looked up.
  auto wanted = [this](const Line& line) {
    if (line.kind == Line::kDefinition) has_caller_ = true;
    return line.kind == Line::kDefinition || (line.kind == Line::kCall && has_caller_);
  };
  call_list::intern_names(names_, lines, wanted, [this](const Line& line, common::NameId id) {
    if (id != common::NameTable::kNoName && id == states_.size()) states_.push_back({kNotDefined, 0});
    switch (line.kind) {
      case Line::kFile: current_file_ = files_.intern(line.text); break;
      case Line::kDefinition:
        current_caller_ = id;
        bodies_.start(states_);
        if (states_[id].home_file == kNotDefined) states_[id].home_file = current_file_;
        break;
      case Line::kCall:
        // Only the first call of a name in a body is a pair to keep.
        if (current_caller_ != common::NameTable::kNoName && states_[id].body != bodies_.current()) {
          states_[id].body = bodies_.current();
          calls_.add(current_caller_, id);
        }
        break;
    }
  });
}

CallGraph GraphBuilder::finish() {
  CallGraph graph;
  common::NameTable::ByteOrder order = names_.byte_order();
  graph.name_starts_.reserve(order.ids.size() + 1);
  graph.name_starts_.push_back(0);
  graph.defined_.resize(order.ids.size());
  graph.home_file_.resize(order.ids.size());
  std::size_t name_bytes = 0;
  for (common::NameId id = 0; id < order.ids.size(); ++id) name_bytes += names_.text(id).size();
  graph.name_bytes_.reserve(name_bytes);
  for (Rank rank = 0; rank < order.ids.size(); ++rank) {
    common::NameId id = order.ids[rank];
    graph.name_bytes_.append(names_.text(id));
    graph.name_starts_.push_back(graph.name_bytes_.size());
    graph.defined_[rank] = states_[id].home_file != kNotDefined;
    graph.home_file_[rank] = graph.defined_[rank] ? states_[id].home_file : kNoFile;
  }
  names_ = common::NameTable();
  states_ = {};

  // Calls in byte order of caller, then callee; each pair once.
  graph.edges_ = calls_.take_ranked(order.ranks, order.ranks);
  graph.first_edge_.assign(order.ids.size() + 1, 0);
  for (std::size_t i = 0; i < graph.edges_.size(); ++i) ++graph.first_edge_[graph.edges_.first(i) + 1];
  for (std::size_t i = 1; i < graph.first_edge_.size(); ++i) graph.first_edge_[i] += graph.first_edge_[i - 1];
  graph.files_ = std::move(files_);
  return graph;
}

void read_call_list(common::TextStream& in, GraphBuilder& graph) {
  call_list::read(in, {.piece_length = common::kPieceLength}, graph);
}

}  // namespace calldot
