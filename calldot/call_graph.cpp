#include "calldot/call_graph.h"

#include <algorithm>
#include <cstring>

#include "common/line_piece.h"
#include "common/name_order.h"
#include "common/prefetch.h"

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
  // What is kept of a name known before lies anywhere in the states.
  auto ahead = [this](common::NameId id) {
    if (id < states_.size()) common::prefetch(&states_[id]);
  };
  call_list::intern_names(names_, lines, wanted, ahead, [this](const Line& line, common::NameId id) {
    if (id != common::NameTable::kNoName && id == states_.size()) states_.push_back(0);
    switch (line.kind) {
      case Line::kFile: current_file_ = files_.intern(line.text); break;
      case Line::kDefinition:
        current_caller_ = id;
        bodies_.start([this] {
          for (std::size_t name = 0; name < states_.size(); ++name) states_[name] &= kDefined;
        });
        if (!(states_[id] & kDefined)) {
          home_files_.push_back({id, current_file_});
          states_[id] |= kDefined;
        }
        break;
      case Line::kCall:
        // Only the first call of a name in a body is a pair to keep.
        if (current_caller_ != common::NameTable::kNoName && (states_[id] & kBodyMask) != bodies_.current()) {
          states_[id] = (states_[id] & kDefined) | bodies_.current();
          calls_.add(current_caller_, id);
        }
        break;
    }
  });
}

// Each step frees what the next no longer needs, so that the names, the
// per-name arrays and the sort of the pairs are never all held at once.
CallGraph GraphBuilder::finish() {
  CallGraph graph;
  names_.release_index();
  std::size_t name_count = names_.size();
  std::vector<Rank> ranks(name_count);
  {
    std::vector<common::NameTable::Place> places = names_.places_in_byte_order();
    for (Rank rank = 0; rank < name_count; ++rank) {
      if (rank + common::kPrefetchAhead < name_count) names_.prefetch_at(places[rank + common::kPrefetchAhead]);
      ranks[names_.id_at(places[rank])] = rank;
    }
    graph.defined_.resize(name_count);
    for (common::NameId id = 0; id < name_count; ++id) graph.defined_[ranks[id]] = (states_[id] & kDefined) != 0;
    states_ = {};
    // Where each name starts among all names in rank order; they fit 32
    // bits, as the table holds less than 4 GiB of names.
    graph.name_starts_.resize(name_count + 1);
    graph.name_starts_[0] = 0;
    for (Rank rank = 0; rank < name_count; ++rank)
      graph.name_starts_[rank + 1] =
          graph.name_starts_[rank] + static_cast<std::uint32_t>(names_.text_at(places[rank]).size());
  }
  // The names are copied to their places in the order they lie in memory.
  graph.name_bytes_.resize(graph.name_starts_[name_count]);
  names_.for_each_place([&](common::NameId id, common::NameTable::Place place) {
    std::string_view text = names_.text_at(place);
    if (!text.empty()) std::memcpy(graph.name_bytes_.data() + graph.name_starts_[ranks[id]], text.data(), text.size());
  });
  names_ = common::NameTable();
  graph.home_file_.assign(name_count, kNoFile);
  for (std::size_t i = 0; i < home_files_.size(); ++i) graph.home_file_[ranks[home_files_[i].name]] = home_files_[i].file;
  home_files_ = {};

  // Calls in byte order of caller, then callee; each pair once.
  graph.edges_ = calls_.take_ranked(std::move(ranks));
  graph.files_ = std::move(files_);
  return graph;
}

void CallGraph::index_edges() const {
  first_edge_.assign(name_count() + 1, 0);
  for (std::size_t i = 0; i < edges_.size(); ++i) ++first_edge_[edges_.first(i) + 1];
  for (std::size_t i = 1; i < first_edge_.size(); ++i) first_edge_[i] += first_edge_[i - 1];
}

void read_call_list(common::TextStream& in, GraphBuilder& graph) {
  call_list::read(in, {.piece_length = common::kPieceLength}, graph);
}

}  // namespace calldot
