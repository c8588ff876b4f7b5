#include "common/function_graph.h"

#include <algorithm>
#include <numeric>

namespace function_graph {

namespace {

std::uint64_t function_key(NameId name, FileId file) { return std::uint64_t{name} << 32 | file; }

bool is_header_file(std::string_view path) { return path.ends_with(".h"); }

// The length of the longest directory prefix (up to and with a "/") that
// two paths share.
std::size_t shared_directory_length(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  std::size_t same = static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + n, b.begin()).first - a.begin());
  std::size_t slash = a.substr(0, same).rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

NodeId Builder::function_of(NameId name, FileId file, LineNumber line, bool is_static) {
  auto [at, added] = functions_.try_emplace(function_key(name, file), static_cast<NodeId>(nodes_.size()));
  if (added) {
    nodes_.push_back({name, file, line, true, is_static});
  } else {
    Node& node = nodes_[at->second];
    // Once static, a name stays static in its file.
    node.is_static = node.is_static || is_static;
    if (node.line == located_list::kNoLine) node.line = line;
  }
  return at->second;
}

void Builder::file_line(std::string_view path) {
  current_file_ = files_.intern(path);
  current_function_ = kNoNode;
}

void Builder::definition_line(const located_list::Fields& fields) {
  NameId name = names_.intern(fields.name);
  current_function_ = function_of(name, current_file_, fields.line, fields.is_static);
  definitions_.push_back({name, current_file_, fields.line, fields.is_static, current_function_});
}

void Builder::call_line(const located_list::Fields& fields) {
  calls_.push_back({current_function_, names_.intern(fields.name), current_file_, fields.line});
}

namespace {

// Links the calls of a builder: the visible functions of each name sorted
// by file, and the targets of each (file, name) found once.
class Linker {
 public:
  Linker(const common::NameTable& names, const common::NameTable& files, std::vector<Node>& nodes,
         const std::unordered_map<std::uint64_t, NodeId>& functions, std::vector<NodeId>& targets)
      : files_(files), nodes_(nodes), functions_(functions), targets_(targets) {
    file_rank_ = files.byte_order().ranks;
    collect_visible(names.size());
    library_.assign(names.size(), kNoNode);
  }

  // The targets of a call of name in file, as (first, count) in targets.
  std::pair<std::uint32_t, std::uint32_t> link(NameId name, FileId file) {
    auto [at, added] = links_.try_emplace(function_key(name, file));
    if (added) at->second = resolve(name, file);
    return at->second;
  }

 private:
  std::uint32_t file_order(FileId file) const { return file == kNoFile ? 0 : file_rank_[file] + 1; }

  void collect_visible(std::size_t name_count) {
    std::vector<NodeId> visible;
    for (NodeId id = 0; id < nodes_.size(); ++id) {
      const Node& node = nodes_[id];
      bool seen_from_elsewhere =
          !node.is_static || (node.file != kNoFile && is_header_file(files_.text(node.file)));
      if (seen_from_elsewhere) visible.push_back(id);
    }
    std::sort(visible.begin(), visible.end(), [&](NodeId a, NodeId b) {
      if (nodes_[a].name != nodes_[b].name) return nodes_[a].name < nodes_[b].name;
      return file_order(nodes_[a].file) < file_order(nodes_[b].file);
    });
    visible_starts_.assign(name_count + 1, 0);
    for (NodeId id : visible) ++visible_starts_[nodes_[id].name + 1];
    std::partial_sum(visible_starts_.begin(), visible_starts_.end(), visible_starts_.begin());
    targets_ = std::move(visible);
  }

  std::pair<std::uint32_t, std::uint32_t> single(NodeId id) {
    if (single_.size() <= id) single_.resize(nodes_.size(), UINT32_MAX);
    if (single_[id] == UINT32_MAX) {
      single_[id] = static_cast<std::uint32_t>(targets_.size());
      targets_.push_back(id);
    }
    return {single_[id], 1};
  }

  std::pair<std::uint32_t, std::uint32_t> resolve(NameId name, FileId file) {
    if (auto own = functions_.find(function_key(name, file)); own != functions_.end()) return single(own->second);
    std::uint32_t first = visible_starts_[name];
    std::uint32_t end = visible_starts_[name + 1];
    if (first == end) return single(library_node(name));
    if (end - first == 1) return single(targets_[first]);
    // The file's neighbours in byte order share the longest prefix with it;
    // those that share the longest directory prefix lie around them.
    std::string_view path = file == kNoFile ? std::string_view{} : files_.text(file);
    std::uint32_t order = file_order(file);
    std::uint32_t at = static_cast<std::uint32_t>(
        std::partition_point(targets_.begin() + first, targets_.begin() + end,
                             [&](NodeId id) { return file_order(nodes_[id].file) < order; }) -
        targets_.begin());
    auto shared = [&](std::uint32_t i) { return shared_directory_length(path, file_text(nodes_[targets_[i]].file)); };
    std::size_t longest = 0;
    if (at > first) longest = shared(at - 1);
    if (at < end) longest = std::max(longest, shared(at));
    std::uint32_t low = at;
    while (low > first && shared(low - 1) >= longest) --low;
    std::uint32_t high = at;
    while (high < end && shared(high) >= longest) ++high;
    if (high - low == 1) return single(targets_[low]);
    return {low, high - low};
  }

  std::string_view file_text(FileId file) const { return file == kNoFile ? std::string_view{} : files_.text(file); }

  NodeId library_node(NameId name) {
    if (library_[name] == kNoNode) {
      library_[name] = static_cast<NodeId>(nodes_.size());
      nodes_.push_back({name, kNoFile, located_list::kNoLine, false, false});
    }
    return library_[name];
  }

  const common::NameTable& files_;
  std::vector<Node>& nodes_;
  const std::unordered_map<std::uint64_t, NodeId>& functions_;
  std::vector<NodeId>& targets_;
  std::vector<common::Rank> file_rank_;
  std::vector<std::uint32_t> visible_starts_;  // by name id, into targets_
  std::vector<std::uint32_t> single_;           // by node id: its one-node target, or UINT32_MAX
  std::vector<NodeId> library_;                 // by name id
  std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> links_;
};

// Counts into starts (size count + 1) how many items have each key, and
// turns the counts into the first place of each key.
template <typename Key>
void count_starts(std::size_t count, std::size_t items, Key key, std::vector<std::uint32_t>& starts) {
  starts.assign(count + 1, 0);
  for (std::size_t i = 0; i < items; ++i) ++starts[key(i) + 1];
  std::partial_sum(starts.begin(), starts.end(), starts.begin());
}

}  // namespace

Graph Builder::build() {
  Graph graph;
  Linker linker(names_, files_, nodes_, functions_, graph.targets_);
  std::vector<Call> linked;
  linked.reserve(calls_.size());
  for (const Pending& call : calls_) {
    auto [first, count] = linker.link(call.callee, call.file);
    linked.push_back({call.caller, call.file, call.line, first, count});
  }
  std::vector<Pending>().swap(calls_);
  functions_.clear();

  std::size_t node_count = nodes_.size();
  // The calls grouped by caller, the ones without a caller last, each
  // group in input order.
  auto caller_slot = [&](const Call& call) -> std::size_t { return call.caller == kNoNode ? node_count : call.caller; };
  count_starts(node_count + 1, linked.size(), [&](std::size_t i) { return caller_slot(linked[i]); },
               graph.caller_starts_);
  graph.calls_.resize(linked.size());
  {
    std::vector<std::uint32_t> next(graph.caller_starts_.begin(), graph.caller_starts_.end() - 1);
    for (const Call& call : linked) graph.calls_[next[caller_slot(call)]++] = call;
  }
  std::vector<Call>().swap(linked);

  // Report order: by name rank, then a library name, then by file rank.
  common::NameTable::ByteOrder name_order = names_.byte_order();
  std::vector<common::Rank> file_rank = files_.byte_order().ranks;
  auto file_order = [&](FileId file) -> std::uint64_t { return file == kNoFile ? 0 : file_rank[file] + std::uint64_t{1}; };
  graph.byte_order_.resize(node_count);
  std::iota(graph.byte_order_.begin(), graph.byte_order_.end(), NodeId{0});
  std::sort(graph.byte_order_.begin(), graph.byte_order_.end(), [&](NodeId a, NodeId b) {
    const Node& x = nodes_[a];
    const Node& y = nodes_[b];
    if (x.name != y.name) return name_order.ranks[x.name] < name_order.ranks[y.name];
    if (x.defined != y.defined) return !x.defined;
    if (x.file != y.file) return file_order(x.file) < file_order(y.file);
    return a < b;
  });
  graph.rank_.resize(node_count);
  for (std::uint32_t r = 0; r < node_count; ++r) graph.rank_[graph.byte_order_[r]] = r;
  graph.name_rank_ = std::move(name_order.ranks);
  count_starts(names_.size(), node_count, [&](std::size_t r) { return graph.name_rank_[nodes_[graph.byte_order_[r]].name]; },
               graph.name_starts_);

  // Every (caller, callee, line) a call gives, sorted into distinct pairs.
  struct Link {
    std::uint64_t ranks;  // caller rank above callee rank
    LineNumber line;
    bool ambiguous;
  };
  std::vector<Link> links;
  for (const Call& call : graph.calls_) {
    if (call.caller == kNoNode) continue;
    for (NodeId target : graph.targets(call))
      links.push_back({std::uint64_t{graph.rank_[call.caller]} << 32 | graph.rank_[target], call.line, call.ambiguous()});
  }
  std::sort(links.begin(), links.end(), [](const Link& a, const Link& b) {
    return a.ranks != b.ranks ? a.ranks < b.ranks : a.line < b.line;
  });
  for (std::size_t i = 0; i < links.size();) {
    std::size_t j = i;
    Edge edge{graph.byte_order_[links[i].ranks >> 32], graph.byte_order_[static_cast<std::uint32_t>(links[i].ranks)],
              static_cast<std::uint32_t>(graph.edge_lines_.size()), 0, false};
    for (; j < links.size() && links[j].ranks == links[i].ranks; ++j) {
      edge.ambiguous = edge.ambiguous || links[j].ambiguous;
      if (links[j].line == located_list::kNoLine) continue;
      if (edge.line_count == 0 || graph.edge_lines_.back() != links[j].line) {
        graph.edge_lines_.push_back(links[j].line);
        ++edge.line_count;
      }
    }
    graph.out_edges_.push_back(edge);
    i = j;
  }
  std::vector<Link>().swap(links);
  graph.in_edges_ = graph.out_edges_;
  std::stable_sort(graph.in_edges_.begin(), graph.in_edges_.end(), [&](const Edge& a, const Edge& b) {
    return graph.rank_[a.callee] < graph.rank_[b.callee];
  });
  count_starts(node_count, graph.out_edges_.size(), [&](std::size_t i) { return graph.rank_[graph.out_edges_[i].caller]; },
               graph.out_starts_);
  count_starts(node_count, graph.in_edges_.size(), [&](std::size_t i) { return graph.rank_[graph.in_edges_[i].callee]; },
               graph.in_starts_);

  graph.names_ = std::move(names_);
  graph.files_ = std::move(files_);
  graph.nodes_ = std::move(nodes_);
  graph.definitions_ = std::move(definitions_);
  *this = Builder();
  return graph;
}

std::string Graph::display(NodeId id) const {
  std::string text(name(id));
  if (qualified(id)) {
    text += " (";
    text += file(id);
    text += ')';
  }
  return text;
}

std::string Graph::place(NodeId id) const {
  const Node& node = nodes_[id];
  if (!node.defined) return {};
  std::string text(file_text(node.file));
  if (node.line != located_list::kNoLine) {
    text += ':';
    text += std::to_string(node.line);
  }
  return text;
}

std::span<const NodeId> Graph::nodes_of_name(NameId name) const {
  if (name >= name_rank_.size()) return {};
  common::Rank rank = name_rank_[name];
  return std::span<const NodeId>(byte_order_).subspan(name_starts_[rank], name_starts_[rank + 1] - name_starts_[rank]);
}

NameId Graph::find_name(std::string_view name) const {
  return names_.size() == 0 ? common::NameTable::kNoName : names_.find(name);
}

std::vector<NodeId> Graph::find(std::string_view query) const {
  if (query.ends_with(')')) {
    std::size_t open = query.rfind(" (");
    if (open != std::string_view::npos) {
      std::string_view file = query.substr(open + 2, query.size() - open - 3);
      for (NodeId id : nodes_of_name(find_name(query.substr(0, open))))
        if (nodes_[id].defined && this->file(id) == file) return {id};
    }
  }
  std::span<const NodeId> all = nodes_of_name(find_name(query));
  return {all.begin(), all.end()};
}

std::span<const Call> Graph::calls_of(NodeId caller) const {
  return std::span<const Call>(calls_).subspan(caller_starts_[caller], caller_starts_[caller + 1] - caller_starts_[caller]);
}

std::span<const Edge> Graph::callees(NodeId caller) const {
  std::uint32_t r = rank_[caller];
  return std::span<const Edge>(out_edges_).subspan(out_starts_[r], out_starts_[r + 1] - out_starts_[r]);
}

std::span<const Edge> Graph::callers(NodeId callee) const {
  std::uint32_t r = rank_[callee];
  return std::span<const Edge>(in_edges_).subspan(in_starts_[r], in_starts_[r + 1] - in_starts_[r]);
}

std::vector<NodeId> Graph::roots() const {
  std::vector<NodeId> roots;
  for (NodeId id = 0; id < nodes_.size(); ++id)
    if (nodes_[id].defined && !called(id)) roots.push_back(id);
  return roots;
}

}  // namespace function_graph
