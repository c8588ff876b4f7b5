#include "filexref/report.h"

#include <algorithm>
#include <charconv>
#include <numeric>

#include "common/prefetch.h"

namespace filexref {

namespace {

// Names of up to this many bytes get three column tabs, longer ones two.
constexpr std::size_t kShortNameLength = 7;

// How many names ahead the walk asks for their storage.
constexpr std::size_t kLookAhead = common::kPrefetchAhead;

// The start of a name's entry: a line feed, the name, its column tabs.
void write_name(std::string_view name, common::Output& out) {
  out.put('\n');
  out.write(name);
  out.write(name.size() <= kShortNameLength ? "\t\t\t" : "\t\t");
}

}  // namespace

ReportWalk::ReportWalk(NameIndex& index)
    : index_(index), names_(index.names()), file_names_(index.file_names()) {
  common::PairList further = index.finish_reading();
  NameTable::ByteOrder name_order = names_.byte_order();
  NameTable::ByteOrder file_order = file_names_.byte_order();
  further_ = further.take_ranked(name_order.ranks, file_order.ranks);
  name_order_ = std::move(name_order.ids);
  file_order_ = std::move(file_order.ids);
  file_rank_ = std::move(file_order.ranks);
}

bool ReportWalk::next_name(std::string_view& name) {
  // Files of the name before that were not asked for are passed over.
  while (next_further_ < further_.size() && further_.first(next_further_) < next_place_) ++next_further_;
  if (next_place_ == name_order_.size()) return false;
  std::size_t place = next_place_++;
  // The names come in an order of their own, so their storage is fetched
  // well ahead of its use: first what the index keeps, then the text.
  if (place + 2 * kLookAhead < name_order_.size()) index_.prefetch_name(name_order_[place + 2 * kLookAhead]);
  if (place + kLookAhead < name_order_.size()) names_.prefetch_text(name_order_[place + kLookAhead]);
  std::uint32_t id = name_order_[place];
  std::uint32_t first = index_.first_file(id);
  first_pending_ = first != NameTable::kNoName;
  first_rank_ = first_pending_ ? file_rank_[first] : 0;
  name = names_.text(id);
  return true;
}

bool ReportWalk::next_file(std::string_view& file) {
  std::uint32_t place = static_cast<std::uint32_t>(next_place_ - 1);
  if (next_further_ < further_.size() && further_.first(next_further_) == place) {
    std::uint32_t rank = further_.second(next_further_);
    if (first_pending_ && first_rank_ < rank) {
      first_pending_ = false;
      file = file_text(first_rank_);
      return true;
    }
    ++next_further_;
    file = file_text(rank);
    return true;
  }
  if (!first_pending_) return false;
  first_pending_ = false;
  file = file_text(first_rank_);
  return true;
}

void print_names(NameIndex& index, common::Output& out) {
  ReportWalk walk(index);
  std::string_view name, file;
  while (walk.next_name(name)) {
    write_name(name, out);
    // Files come in ascending byte order, one blank between two of them.
    for (bool first = true; walk.next_file(file); first = false) {
      if (!first) out.put(' ');
      out.write(file);
    }
  }
}

namespace {

using function_graph::FileId;
using function_graph::Graph;
using function_graph::NodeId;

// A place where a name is defined, as ranks, so that sorting puts the
// places in report order.
struct DefiningPlace {
  std::uint32_t name;  // rank of the name's first node
  std::uint32_t file;  // rank of the file in byte order
  located_list::LineNumber line;
  FileId file_id;
  auto operator<=>(const DefiningPlace&) const = default;
};

// Every distinct place of a definition line in a file, in report order.
std::vector<DefiningPlace> defining_places(const Graph& graph) {
  std::vector<DefiningPlace> places;
  places.reserve(graph.definitions().size());
  for (const auto& definition : graph.definitions()) {
    if (definition.file == function_graph::kNoFile) continue;
    places.push_back({graph.rank(graph.nodes_of_name(definition.name).front()), graph.file_rank(definition.file),
                      definition.line, definition.file});
  }
  // Most names have one place: the places go by name in one counting
  // pass, and only the names with several are sorted.
  std::vector<std::size_t> starts(graph.node_count() + 1, 0);
  for (const DefiningPlace& place : places) ++starts[place.name + 1];
  std::partial_sum(starts.begin(), starts.end(), starts.begin());
  std::vector<DefiningPlace> by_name(places.size());
  {
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (const DefiningPlace& place : places) by_name[next[place.name]++] = place;
  }
  for (std::size_t rank = 0; rank + 1 < starts.size(); ++rank)
    if (starts[rank + 1] - starts[rank] > 1) std::sort(by_name.begin() + starts[rank], by_name.begin() + starts[rank + 1]);
  by_name.erase(std::unique(by_name.begin(), by_name.end()), by_name.end());
  return by_name;
}

void write_place(const Graph& graph, const DefiningPlace& place, bool is_macro, common::Output& out) {
  out.write(graph.file_text(place.file_id));
  if (place.line != located_list::kNoLine) {
    char number[16];
    number[0] = ':';
    out.write(number, static_cast<std::size_t>(std::to_chars(number + 1, std::end(number), place.line).ptr - number));
  }
  if (is_macro) out.write(kMacroMark);
}

// Whether the place is a macro's: the places of a name and its nodes both
// go by file in byte order, so one walk along the nodes finds each
// place's node.
bool macro_at(const Graph& graph, std::span<const NodeId> nodes, std::size_t& node, const DefiningPlace& place) {
  while (node < nodes.size() && (graph.node(nodes[node]).file == function_graph::kNoFile ||
                                 graph.file_rank(graph.node(nodes[node]).file) < place.file))
    ++node;
  return node < nodes.size() && graph.node(nodes[node]).file == place.file_id && graph.node(nodes[node]).is_macro;
}

}  // namespace

void print_places(const Graph& graph, bool def_only, common::Output& out) {
  std::vector<DefiningPlace> places = defining_places(graph);
  std::span<const NodeId> order = graph.in_byte_order();
  std::size_t next = 0;
  // The nodes of one name stand together in report order.
  constexpr std::uint32_t kAhead = 16;
  for (std::uint32_t rank = 0; rank < order.size();) {
    if (rank + kAhead < order.size()) graph.prefetch_name(order[rank + kAhead]);
    std::span<const NodeId> nodes = graph.nodes_of_name(graph.node(order[rank]).name);
    bool defined = std::any_of(nodes.begin(), nodes.end(), [&](NodeId id) { return graph.node(id).defined; });
    if (defined || !def_only) {
      write_name(graph.name(order[rank]), out);
      std::size_t node = 0;
      for (bool first = true; next < places.size() && places[next].name == rank; ++next, first = false) {
        if (!first) out.put(' ');
        write_place(graph, places[next], macro_at(graph, nodes, node, places[next]), out);
      }
    }
    rank += static_cast<std::uint32_t>(nodes.size());
  }
}

}  // namespace filexref
