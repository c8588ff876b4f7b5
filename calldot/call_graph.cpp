#include "calldot/call_graph.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "calldot/dot_writer.h"
#include "common/line_piece.h"
#include "common/name_order.h"
#include "common/prefetch.h"
#include "common/radix_sort.h"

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
  for (const Line& line : lines) cuts_.add(line);
  call_list::intern_names(names_, lines, wanted, [this](const Line& line, common::NameId id) {
    if (id != common::NameTable::kNoName && id == defined_.size()) defined_.push_back(false);
    switch (line.kind) {
      case Line::kFile: file_line(line.text()); break;
      case Line::kDefinition:
        end_body();
        current_caller_ = id;
        if (!defined_[id]) {
          if (with_home_files_ && after_file_line_) home_files_.push_back({id, home_file()});
          defined_[id] = true;
        }
        break;
      case Line::kCall:
        if (current_caller_ != common::NameTable::kNoName) add_callee(id);
        break;
    }
  });
}

// Only the charset asks about a file line that is no home, so only
// whether its name is UTF-8 is kept; with home files, its name waits for
// the first definition under it.
void GraphBuilder::file_line(std::string_view name) {
  file_names_utf8_ = file_names_utf8_ && is_utf8(name);
  after_file_line_ = true;
  if (!with_home_files_) return;
  current_file_name_.assign(name);
  current_file_ = kNoFile;
}

FileId GraphBuilder::home_file() {
  if (current_file_ == kNoFile) current_file_ = files_.intern(current_file_name_);
  return current_file_;
}

void GraphBuilder::add_callee(common::NameId callee) {
  if (body_callee_count_ <= kSearchedCallees) {
    bool held = false;  // a search without early exit, which the compiler can do several at a time
    for (std::size_t i = 0; i < body_callee_count_; ++i) held |= body_callees_[i] == callee;
    if (held) return;
  } else if (body_callee_count_ == kBodyCallees) {
    drop_repeated_callees();
    if (body_callee_count_ > kBodyCallees / 2) end_body();
  }
  body_callees_[body_callee_count_++] = callee;
}

void GraphBuilder::drop_repeated_callees() {
  std::sort(body_callees_, body_callees_ + body_callee_count_);
  body_callee_count_ = static_cast<std::size_t>(std::unique(body_callees_, body_callees_ + body_callee_count_) - body_callees_);
}

void GraphBuilder::end_body() {
  if (body_callee_count_ > kSearchedCallees) drop_repeated_callees();
  for (std::size_t i = 0; i < body_callee_count_; ++i) calls_.add(current_caller_, body_callees_[i]);
  body_callee_count_ = 0;
}

// Each step frees what the next no longer needs, so that the names, the
// per-name arrays and the sort of the pairs are never all held at once.
CallGraph GraphBuilder::finish() {
  CallGraph graph;
  end_body();
  names_.release_index();
  std::size_t name_count = names_.size();
  std::vector<Rank> ranks(name_count);
  {
    std::vector<common::NameTable::Place> places = names_.places_in_byte_order();
    // Each name's rank, and where it starts among all names in rank order,
    // from one look at its record; the starts fit 32 bits, as the table
    // holds less than 4 GiB of names.
    graph.name_starts_.resize(name_count + 1);
    graph.name_starts_[0] = 0;
    for (Rank rank = 0; rank < name_count; ++rank) {
      if (rank + common::kPrefetchAhead < name_count) names_.prefetch_at(places[rank + common::kPrefetchAhead]);
      ranks[names_.id_at(places[rank])] = rank;
      graph.name_starts_[rank + 1] =
          graph.name_starts_[rank] + static_cast<std::uint32_t>(names_.text_at(places[rank]).size());
    }
    graph.defined_.resize(name_count);
    for (common::NameId id = 0; id < name_count; ++id) graph.defined_[ranks[id]] = defined_[id];
    defined_ = {};
  }
  // The names are copied to their places in the order they lie in memory.
  graph.name_bytes_.resize(graph.name_starts_[name_count]);
  names_.for_each_place([&](common::NameId id, common::NameTable::Place place) {
    std::string_view text = names_.text_at(place);
    if (!text.empty()) std::memcpy(graph.name_bytes_.data() + graph.name_starts_[ranks[id]], text.data(), text.size());
  });
  names_ = common::NameTable();
  graph.home_file_bits_ = static_cast<unsigned>(std::bit_width(files_.size()));
  graph.home_file_mask_ = (std::uint64_t{1} << graph.home_file_bits_) - 1;
  graph.homes_.resize(home_files_.size());
  for (std::size_t i = 0; i < home_files_.size(); ++i)
    graph.homes_[i] = std::uint64_t{ranks[home_files_[i].name]} << graph.home_file_bits_ | home_files_[i].file;
  home_files_ = {};
  common::radix_sort(graph.homes_, graph.home_file_bits_ + static_cast<unsigned>(std::bit_width(name_count)));

  // Calls in byte order of caller, then callee; each pair once.
  graph.edges_ = calls_.take_ranked(std::move(ranks));
  files_.release_index();
  graph.files_ = std::move(files_);
  graph.file_names_utf8_ = file_names_utf8_;
  return graph;
}

void CallGraph::index_edges() const {
  first_edge_.assign(name_count() + 1, 0);
  for (std::size_t i = 0; i < edges_.size(); ++i) ++first_edge_[edges_.first(i) + 1];
  for (std::size_t i = 1; i < first_edge_.size(); ++i) first_edge_[i] += first_edge_[i - 1];
}

void read_call_list(common::TextStream& in, GraphBuilder& graph) {
  call_list::read(in, {.piece_length = common::kPieceLength}, graph);
  graph.end_stream();
}

}  // namespace calldot
