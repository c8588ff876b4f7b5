#include "common/function_graph.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <tuple>

#include "common/call_list.h"
#include "common/parts.h"

namespace function_graph {

namespace {

std::uint64_t function_key(NameId name, FileId file) { return std::uint64_t{name} << 32 | file; }

// The graph places its lines, targets and pairs by 32-bit indexes: more
// of them than those reach is more than memory holds.
void check_index_range(std::uint64_t count) {
  if (count > UINT32_MAX) throw std::bad_alloc();
}

bool is_header_file(std::string_view path) { return path.ends_with(".h"); }

}  // namespace

NodeId Builder::function_of(NameId name, FileId file, LineNumber line, bool is_static, bool is_macro) {
  if (name >= last_function_.size()) last_function_.resize(std::max<std::size_t>(names_.size(), 2 * name + 1), kNoNode);
  NodeId last = last_function_[name];
  NodeId id = kNoNode;
  if (last != kNoNode && nodes_[last].file == file) {
    id = last;
  } else if (last != kNoNode) {
    // A second file defines the name: from now on its functions are found
    // by name and file.
    functions_.try_emplace(function_key(name, nodes_[last].file), last);
    if (auto found = functions_.find(function_key(name, file)); found != functions_.end()) id = found->second;
  }
  if (id == kNoNode) {
    check_index_range(nodes_.size() + 1);
    id = static_cast<NodeId>(nodes_.size());
    nodes_.push_back({name, file, line, true, is_static});
    nodes_.back().is_macro = is_macro;
    if (last != kNoNode) functions_.emplace(function_key(name, file), id);
  } else {
    Node& node = nodes_[id];
    // Once static, a name stays static in its file; once a function, it is
    // no macro there.
    node.is_static = node.is_static || is_static;
    node.is_macro = node.is_macro && is_macro;
    if (node.line == located_list::kNoLine) node.line = line;
  }
  last_function_[name] = id;
  return id;
}

void Builder::file_line(std::string_view path) {
  current_file_ = files_.intern(path);
  current_function_ = kNoNode;
}

void Builder::add_definition(NameId name, LineNumber line, bool is_static, bool is_macro) {
  current_function_ = function_of(name, current_file_, line, is_static, is_macro);
  definitions_.push_back({name, current_file_, line, is_static, is_macro, current_function_});
}

void Builder::definition_line(const located_list::Fields& fields) {
  if (fields.is_reference) {
    current_function_ = kNoNode;
    if (content_ == Content::kCalls) add_reference(names_.intern(fields.name), fields.line);
    return;
  }
  add_definition(names_.intern(fields.name), fields.line, fields.is_static, fields.is_macro);
}

void Builder::call_line(const located_list::Fields& fields) {
  if (content_ == Content::kDefinitions) return;
  if (fields.is_reference) {
    if (content_ == Content::kCalls) add_reference(names_.intern(fields.name), fields.line);
    return;
  }
  NameId name = names_.intern(fields.name);
  if (content_ == Content::kCalls) add_call(name, fields.line);
}

void Builder::add_lines(std::span<const located_list::Line> lines) {
  using located_list::Line;
  // Only a graph that links calls keeps calls and references; references
  // name nothing of their own, so that other graphs do not even look their
  // names up.
  bool linking = content_ == Content::kCalls;
  call_list::intern_names(
      names_, lines,
      [linking](const Line& line) {
        return line.kind == Line::kDefinition || line.kind == Line::kCall ||
               (linking && line.kind != Line::kFile && line.kind <= Line::kFileReference);
      },
      [&](const Line& line, NameId id) {
        switch (line.kind) {
          case Line::kFile: file_line(line.text()); break;
          case Line::kDefinition: add_definition(id, line.line, line.is_static, line.is_macro); break;
          case Line::kCall:
            if (linking) add_call(id, line.line);
            break;
          case Line::kFileReference:
            current_function_ = kNoNode;
            if (linking) add_reference(id, line.line);
            break;
          case Line::kReference:
            if (linking) add_reference(id, line.line);
            break;
          case Line::kInclude:
            current_function_ = kNoNode;
            // Before any file line an include belongs to no file.
            if (linking && current_file_ != kNoFile) includes_.add(current_file_, line.text());
            break;
          case Line::kFieldType: field_records_.field_type(line.text()); break;
          case Line::kTypeAlias: field_records_.type_alias(line.text()); break;
          case Line::kFieldStore: {
            // The stored function is linked as a reference from the store's file.
            const NameId function = names_.intern(field_links::Records::stored_name(line.text()));
            field_records_.store(line.text(), std::uint64_t{function} << 32 | current_file_);
            break;
          }
          case Line::kFieldCall: field_records_.call(line.text(), current_function_, line.line); break;
        }
      });
}

namespace {

// Turns counts (the first one 0) into the first place of each, as long as
// the total stays in the index range.
void counts_to_starts(std::vector<std::uint32_t>& starts) {
  std::uint64_t total = 0;
  for (std::uint32_t& start : starts) {
    total += start;
    check_index_range(total);
    start = static_cast<std::uint32_t>(total);
  }
}

// Counts into starts (size count + 1) how many items have each key, and
// turns the counts into the first place of each key.
template <typename Key>
void count_starts(std::size_t count, std::size_t items, Key key, std::vector<std::uint32_t>& starts) {
  check_index_range(items);
  starts.assign(count + 1, 0);
  for (std::size_t i = 0; i < items; ++i) ++starts[key(i) + 1];
  counts_to_starts(starts);
}

// Links the calls of a builder. Most names have one function, which a call
// reaches or not by its file alone; the visible functions of a name with
// several are sorted by file, and the targets of each (file, name) found
// once.
class Linker {
 public:
  Linker(std::size_t name_count, const common::NameTable& files, const std::vector<common::Rank>& file_rank,
         std::vector<Node>& nodes, const FunctionsByKey& functions,
         IncludeClosures& closures, std::vector<NodeId>& targets)
      : files_(files), file_rank_(file_rank), nodes_(nodes), functions_(functions),
        closures_(closures),
        targets_(targets) {
    collect_visible(name_count);
    library_.assign(name_count, kNoNode);
    collect_sole_links(name_count);
  }

  // The targets of a call of name in file, as (first, count) in targets.
  std::pair<std::uint32_t, std::uint32_t> link(NameId name, FileId file) {
    SoleLink& sole = sole_[name];
    if (sole.functions == 1 && sole.file == file) return {sole.from_its_file, 1};
    if (sole.functions == 1 && hidden_from(sole, file)) return single(library_node(name));
    if (sole.functions <= 1) {
      if (sole.from_elsewhere == kUnknown) sole.from_elsewhere = single(library_node(name)).first;
      return {sole.from_elsewhere, 1};
    }
    std::pair<std::uint32_t, std::uint32_t> found = linked(name, file);
    return found.second != 0 ? found : single(library_node(name));
  }

  // The same for a reference, which goes to defined nodes only: a count
  // of 0 where it reaches none.
  std::pair<std::uint32_t, std::uint32_t> link_defined(NameId name, FileId file) {
    const SoleLink& sole = sole_[name];
    if (sole.functions == 0) return {0, 0};
    if (sole.functions == 1) {
      if (sole.file == file) return {sole.from_its_file, 1};
      if (sole.from_elsewhere == sole.from_its_file && !hidden_from(sole, file)) return {sole.from_its_file, 1};
      return {0, 0};
    }
    return linked(name, file);
  }

 private:
  std::uint32_t file_order(FileId file) const { return file == kNoFile ? 0 : file_rank_[file] + 1; }
  std::string_view file_text(FileId file) const { return file == kNoFile ? std::string_view{} : files_.text(file); }
  // A macro is seen as a static function is: from its own file, or from
  // every file where it is defined in a header.
  bool seen_from_elsewhere(const Node& node) const {
    return (!node.is_static && !node.is_macro) || (node.file != kNoFile && is_header_file(files_.text(node.file)));
  }

  // A static or a macro of a header: seen from elsewhere only through
  // includes, where the including file's are known.
  bool header_scoped(const Node& node) const {
    return (node.is_static || node.is_macro) && node.file != kNoFile && is_header_file(files_.text(node.file));
  }
  bool hidden(const Node& node, FileId file) const {
    return header_scoped(node) && closures_.known(file) && !closures_.sees(file, node.file);
  }

  // The defined targets of a name with several functions, found once for
  // each (file, name); a count of 0 where the file sees none.
  std::pair<std::uint32_t, std::uint32_t> linked(NameId name, FileId file) {
    auto [at, added] = links_.try_emplace(function_key(name, file));
    if (added) at->second = resolve(name, file);
    return at->second;
  }

  // The functions of every name, and the visible ones of each name with
  // several, sorted by file, at the start of targets.
  void collect_visible(std::size_t name_count) {
    std::size_t function_count = nodes_.size();
    count_starts(name_count, function_count, [&](std::size_t id) { return nodes_[id].name; }, function_starts_);
    by_name_.resize(function_count);
    std::vector<std::uint32_t> next(function_starts_.begin(), function_starts_.end() - 1);
    for (NodeId id = 0; id < function_count; ++id) by_name_[next[nodes_[id].name]++] = id;
    visible_starts_.assign(name_count + 1, 0);
    for (NameId name = 0; name < name_count; ++name) {
      std::uint32_t first = function_starts_[name], end = function_starts_[name + 1];
      if (end - first > 1) {
        std::size_t begin = targets_.size();
        for (std::uint32_t i = first; i < end; ++i)
          if (seen_from_elsewhere(nodes_[by_name_[i]])) targets_.push_back(by_name_[i]);
        std::sort(targets_.begin() + static_cast<std::ptrdiff_t>(begin), targets_.end(),
                  [&](NodeId a, NodeId b) { return file_order(nodes_[a].file) < file_order(nodes_[b].file); });
      }
      check_index_range(targets_.size());
      visible_starts_[name + 1] = static_cast<std::uint32_t>(targets_.size());
    }
  }

  // Most names have at most one function: where a call of such a name
  // goes depends only on whether it is made in the function's file, so
  // both targets are found once, and a call looks at one record.
  static constexpr std::uint32_t kUnknown = UINT32_MAX;
  struct SoleLink {
    std::uint32_t functions;
    FileId file;                    // of the one function
    bool header_scoped;             // the one function is a static or a macro of a header
    std::uint32_t from_its_file;    // the target of a call in that file
    std::uint32_t from_elsewhere;   // the target of a call elsewhere; kUnknown until needed
  };
  void collect_sole_links(std::size_t name_count) {
    sole_.resize(name_count);
    for (NameId name = 0; name < name_count; ++name) {
      SoleLink& sole = sole_[name];
      sole = {function_starts_[name + 1] - function_starts_[name], kNoFile, false, kUnknown, kUnknown};
      if (sole.functions != 1) continue;
      NodeId only = by_name_[function_starts_[name]];
      sole.file = nodes_[only].file;
      sole.header_scoped = header_scoped(nodes_[only]);
      sole.from_its_file = single(only).first;
      if (seen_from_elsewhere(nodes_[only])) sole.from_elsewhere = sole.from_its_file;
    }
  }

  bool hidden_from(const SoleLink& sole, FileId file) const {
    return sole.header_scoped && closures_.known(file) && !closures_.sees(file, sole.file);
  }

  std::pair<std::uint32_t, std::uint32_t> single(NodeId id) {
    if (single_.size() <= id) single_.resize(std::max<std::size_t>(nodes_.size(), 2 * std::size_t{id} + 1), UINT32_MAX);
    if (single_[id] == UINT32_MAX) {
      check_index_range(targets_.size() + 1);
      single_[id] = static_cast<std::uint32_t>(targets_.size());
      targets_.push_back(id);
    }
    return {single_[id], 1};
  }

  std::pair<std::uint32_t, std::uint32_t> resolve(NameId name, FileId file) {
    if (auto own = functions_.find(function_key(name, file)); own != functions_.end()) return single(own->second);
    std::uint32_t first = visible_starts_[name];
    std::uint32_t end = visible_starts_[name + 1];
    if (closures_.known(file)) std::tie(first, end) = seen_through_includes(first, end, file);
    if (first == end) return {0, 0};
    if (end - first == 1) return single(targets_[first]);
    return nearest(first, end, file);
  }

  // The candidates in [first, end) that the file sees, and of those the
  // macros alone where it sees one, as the preprocessor expands a macro
  // before any function is linked; where it does not see them all, the
  // ones it sees are added as a range of their own.
  std::pair<std::uint32_t, std::uint32_t> seen_through_includes(std::uint32_t first, std::uint32_t end,
                                                                FileId file) {
    std::vector<NodeId> seen;
    bool macro_seen = false;
    for (std::uint32_t i = first; i < end; ++i) {
      const Node& node = nodes_[targets_[i]];
      if (hidden(node, file)) continue;
      seen.push_back(targets_[i]);
      macro_seen = macro_seen || node.is_macro;
    }
    if (macro_seen) std::erase_if(seen, [&](NodeId id) { return !nodes_[id].is_macro; });
    if (seen.size() == end - first) return {first, end};
    check_index_range(targets_.size() + seen.size());
    const auto start = static_cast<std::uint32_t>(targets_.size());
    targets_.insert(targets_.end(), seen.begin(), seen.end());
    return {start, static_cast<std::uint32_t>(targets_.size())};
  }

  // The candidates in [first, end), sorted by file, whose files share the
  // longest directory prefix with the file.
  std::pair<std::uint32_t, std::uint32_t> nearest(std::uint32_t first, std::uint32_t end, FileId file) {
    // The file's neighbours in byte order share the longest prefix with it;
    // those that share the longest directory prefix lie around them.
    std::string_view path = file_text(file);
    std::uint32_t order = file_order(file);
    std::uint32_t at = static_cast<std::uint32_t>(
        std::partition_point(targets_.begin() + first, targets_.begin() + end,
                             [&](NodeId id) { return file_order(nodes_[id].file) < order; }) -
        targets_.begin());
    auto shared = [&](std::uint32_t i) { return shared_directory_length(path, file_text(nodes_[targets_[i]].file)); };
    std::size_t longest = 0;
    if (at > first) longest = shared(at - 1);
    if (at < end) longest = std::max(longest, shared(at));
    // The prefix shared with the file only shrinks away from it in byte
    // order, so that both ends are found by halving.
    std::uint32_t low = first_sharing(first, at, [&](std::uint32_t i) { return shared(i) >= longest; });
    std::uint32_t high = first_sharing(at, end, [&](std::uint32_t i) { return shared(i) < longest; });
    if (high - low == 1) return single(targets_[low]);
    return {low, high - low};
  }

  // The first place in [first, end) where holds(place) is true; it is
  // false before it and true from it on.
  template <typename Holds>
  static std::uint32_t first_sharing(std::uint32_t first, std::uint32_t end, Holds holds) {
    while (first < end) {
      std::uint32_t middle = first + (end - first) / 2;
      if (holds(middle))
        end = middle;
      else
        first = middle + 1;
    }
    return first;
  }

  NodeId library_node(NameId name) {
    if (library_[name] == kNoNode) {
      check_index_range(nodes_.size() + 1);
      library_[name] = static_cast<NodeId>(nodes_.size());
      nodes_.push_back({name, kNoFile, located_list::kNoLine, false, false});
    }
    return library_[name];
  }

  const common::NameTable& files_;
  const std::vector<common::Rank>& file_rank_;  // by file id
  std::vector<Node>& nodes_;
  const FunctionsByKey& functions_;
  IncludeClosures& closures_;
  std::vector<NodeId>& targets_;
  std::vector<std::uint32_t> function_starts_;  // by name id, into by_name_
  std::vector<NodeId> by_name_;                  // the functions grouped by name
  std::vector<std::uint32_t> visible_starts_;    // by name id, into targets_
  std::vector<std::uint32_t> single_;            // by node id: its one-node target, or UINT32_MAX
  std::vector<NodeId> library_;                  // by name id
  std::vector<SoleLink> sole_;                   // by name id
  std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>, common::KeyedNumberHash> links_;
};

}  // namespace

namespace {

// Links the references, keeps those that reach a defined node and groups
// them by referrer as the calls are, the ones without a referrer last.
void link_references(common::BlockVector<Call>& references, std::vector<FileId>& orphan_files,
                     const std::vector<Node>& nodes, Linker& linker, std::size_t node_count,
                     std::vector<Call>& kept, std::vector<FileId>& kept_orphan_files,
                     std::vector<std::uint32_t>& starts) {
  std::vector<Call> linked;
  std::vector<FileId> linked_orphan_files;
  std::size_t orphans = 0;
  references.drain([&](Call reference) {
    FileId file = reference.caller != kNoNode ? nodes[reference.caller].file : orphan_files[orphans++];
    auto [first, count] = linker.link_defined(reference.first_target, file);
    if (count == 0) return;
    reference.first_target = first;
    reference.target_count = count;
    linked.push_back(reference);
    if (reference.caller == kNoNode) linked_orphan_files.push_back(file);
  });
  std::vector<FileId>().swap(orphan_files);
  auto slot = [&](const Call& reference) -> std::size_t {
    return reference.caller == kNoNode ? node_count : reference.caller;
  };
  count_starts(node_count + 1, linked.size(), [&](std::size_t i) { return slot(linked[i]); }, starts);
  kept.resize(linked.size());
  std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
  for (const Call& reference : linked) kept[next[slot(reference)]++] = reference;
  kept_orphan_files = std::move(linked_orphan_files);
}

}  // namespace

namespace {

// The places of the targets that some of many calls go to, each call's
// range marked at its two ends, so that the candidates of a call are not
// walked once for each call of them.
class TargetCover {
 public:
  explicit TargetCover(std::size_t targets) : rises_(targets + 1, 0) {}
  void add(const Call& call) {
    ++rises_[call.first_target];
    --rises_[call.first_target + call.target_count];
  }
  template <typename Mark>
  void each_covered(std::span<const NodeId> targets, Mark mark) const {
    std::int64_t depth = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      depth += rises_[i];
      if (depth > 0) mark(targets[i]);
    }
  }

 private:
  std::vector<std::int64_t> rises_;
};

}  // namespace

Graph Builder::build() {
  Graph graph;
  graph.file_rank_ = files_.byte_order().ranks;
  {
    IncludeClosures closures(files_, includes_);
    includes_ = {};
    Linker linker(names_.size(), files_, graph.file_rank_, nodes_, functions_, closures, graph.targets_);
    std::size_t orphans = 0;
    for (std::size_t i = 0; i < calls_.size(); ++i) {
      Call& call = calls_[i];
      FileId file = call.caller != kNoNode ? nodes_[call.caller].file : orphan_files_[orphans++];
      auto [first, count] = linker.link(call.first_target, file);
      call.first_target = first;
      call.target_count = count;
    }
    if (!references_.empty()) {
      std::size_t node_count = nodes_.size();
      link_references(references_, reference_orphan_files_, nodes_, linker, node_count, graph.references_,
                      graph.reference_orphan_files_, graph.references_starts_);
      graph.first_reference_orphan_ = graph.references_.size() - graph.reference_orphan_files_.size();
    }
    if (!field_records_.empty()) {
      field_records_.resolve_stores([&](std::uint64_t key) {
        auto [first, count] = linker.link_defined(static_cast<NameId>(key >> 32), static_cast<FileId>(key));
        return std::span<const NodeId>(graph.targets_.data() + first, count);
      });
    }
  }
  if (content_ == Content::kNames) {
    // Without calls to link, every called name that no file defines
    // stands for itself.
    for (NameId name = 0; name < names_.size(); ++name)
      if (name >= last_function_.size() || last_function_[name] == kNoNode)
        nodes_.push_back({name, kNoFile, located_list::kNoLine, false, false});
  }
  functions_ = {};
  std::vector<NodeId>().swap(last_function_);

  std::size_t node_count = nodes_.size();
  // The calls grouped by caller, the ones without a caller last, each
  // group in input order. They go over one block at a time, so that the
  // calls are never held twice.
  auto caller_slot = [&](const Call& call) -> std::size_t { return call.caller == kNoNode ? node_count : call.caller; };
  count_starts(node_count + 1, calls_.size(), [&](std::size_t i) { return caller_slot(calls_[i]); },
               graph.caller_starts_);
  // Most calls come in caller order, so the writes go mostly forward.
  graph.call_count_ = calls_.size();
  graph.first_orphan_ = calls_.size() - orphan_files_.size();
  graph.orphan_files_ = std::move(orphan_files_);
  graph.calls_ = std::make_unique_for_overwrite<Call[]>(calls_.size());
  {
    std::vector<std::uint32_t> next(graph.caller_starts_.begin(), graph.caller_starts_.end() - 1);
    calls_.drain([&](const Call& call) { graph.calls_[next[caller_slot(call)]++] = call; });
  }

  // Report order: by name rank, then a library name, then by file rank.
  {
    common::NameTable::ByteOrder name_order = names_.byte_order();
    graph.name_rank_ = std::move(name_order.ranks);
  }
  const std::vector<common::Rank>& file_rank = graph.file_rank_;
  auto file_order = [&](const Node& node) -> std::uint64_t {
    return !node.defined ? 0 : node.file == kNoFile ? 1 : file_rank[node.file] + std::uint64_t{2};
  };
  count_starts(names_.size(), node_count, [&](std::size_t id) { return graph.name_rank_[nodes_[id].name]; },
               graph.name_starts_);
  graph.byte_order_.resize(node_count);
  {
    std::vector<std::uint32_t> next(graph.name_starts_.begin(), graph.name_starts_.end() - 1);
    for (NodeId id = 0; id < node_count; ++id) graph.byte_order_[next[graph.name_rank_[nodes_[id].name]]++] = id;
  }
  for (std::size_t r = 0; r + 1 < graph.name_starts_.size(); ++r) {
    auto first = graph.byte_order_.begin() + graph.name_starts_[r];
    auto end = graph.byte_order_.begin() + graph.name_starts_[r + 1];
    if (end - first > 1)
      std::stable_sort(first, end, [&](NodeId a, NodeId b) { return file_order(nodes_[a]) < file_order(nodes_[b]); });
  }
  graph.rank_.resize(node_count);
  for (std::uint32_t r = 0; r < node_count; ++r) graph.rank_[graph.byte_order_[r]] = r;
  for (Node& node : nodes_) {
    common::Rank rank = graph.name_rank_[node.name];
    node.qualified = node.defined && graph.name_starts_[rank + 1] - graph.name_starts_[rank] > 1;
    node.name_place = names_.place(node.name);
  }

  graph.called_.assign(node_count, false);
  {
    TargetCover called(graph.targets_.size());
    for (const Call& call : graph.calls())
      if (call.caller != kNoNode) called.add(call);
    called.each_covered(graph.targets_, [&](NodeId target) { graph.called_[target] = true; });
  }
  if (!field_records_.empty()) {
    graph.field_links_ = field_records_.link_calls(graph.rank_);
    for (NodeId id = 0; id < node_count; ++id)
      if (graph.field_links_.called(id)) graph.called_[id] = true;
  }
  if (!graph.references_.empty()) {
    graph.has_references_ = true;
    graph.referenced_.assign(node_count, 0);
    TargetCover in_body(graph.targets_.size()), at_file_scope(graph.targets_.size());
    for (const Call& reference : graph.references_) (reference.caller != kNoNode ? in_body : at_file_scope).add(reference);
    in_body.each_covered(graph.targets_, [&](NodeId target) { graph.referenced_[target] |= Graph::kInBody; });
    at_file_scope.each_covered(graph.targets_, [&](NodeId target) { graph.referenced_[target] |= Graph::kAtFileScope; });
  }

  // The texts are read from several threads later: their places are
  // learnt here, once.
  if (files_.size() != 0) files_.place(0);
  graph.names_ = std::move(names_);
  graph.files_ = std::move(files_);
  graph.nodes_ = std::move(nodes_);
  graph.definitions_ = std::move(definitions_);
  const bool link_fields = link_fields_;
  *this = Builder(content_);
  link_fields_ = link_fields;
  return graph;
}

namespace {

// One caller's calls as (rank of the first target, line), sorted, from
// which its groups are read: the calls of one name in one caller all go to
// the same targets.
struct Link {
  std::uint32_t first_rank;
  LineNumber line;
  std::uint32_t first_target;
  std::uint32_t target_count;
};

// Calls emit(link, lines) for each group of the sorted links, the lines
// without repeats and without kNoLine.
template <typename Emit>
void each_group(std::span<const Link> links, std::vector<LineNumber>& lines, Emit emit) {
  for (std::size_t i = 0; i < links.size();) {
    lines.clear();
    std::size_t j = i;
    for (; j < links.size() && links[j].first_rank == links[i].first_rank; ++j)
      if (links[j].line != located_list::kNoLine && (lines.empty() || lines.back() != links[j].line))
        lines.push_back(links[j].line);
    // An edge keeps its line count in 31 bits.
    if (lines.size() >= std::size_t{1} << 31) throw std::bad_alloc();
    emit(links[i], std::span<const LineNumber>(lines));
    i = j;
  }
}

std::uint64_t set_key(const CallGroup& group) { return std::uint64_t{group.first_target} << 32 | group.target_count; }

}  // namespace

template <typename LinesOf>
void Graph::make_out_edges(Pairs& pairs, std::size_t line_count, LinesOf lines_of) const {
  if (pairs.out_made) return;
  pairs.out_made = true;
  std::size_t node_count = nodes_.size();
  // Each caller's groups come from its calls' (first target rank, line)
  // sorted. The callers are split into parts of about as many calls, made
  // at the same time, twice: once to count the groups and lines of each
  // caller, so that each part knows where its own go, and once to write
  // them there.
  auto links_of = [&](NodeId caller, std::vector<Link>& links) {
    links.clear();
    for (const Call& call : lines_of(caller))
      links.push_back({rank_[targets_[call.first_target]], call.line, call.first_target, call.target_count});
    std::sort(links.begin(), links.end(), [](const Link& a, const Link& b) {
      return a.first_rank != b.first_rank ? a.first_rank < b.first_rank : a.line < b.line;
    });
  };
  unsigned parts = common::part_count(line_count, 1u << 16);
  std::vector<NodeId> part_first(parts + 1, static_cast<NodeId>(node_count));
  {
    // The callers in order of their lines: the first caller of each part
    // is the first whose lines start at or after the part's share.
    std::size_t lines_before = 0;
    NodeId caller = 0;
    for (unsigned part = 0; part < parts; ++part) {
      std::size_t share = common::part_begin(line_count, parts, part);
      while (caller < node_count && lines_before < share) lines_before += lines_of(caller++).size();
      part_first[part] = caller;
    }
  }
  std::vector<std::uint32_t> line_starts(node_count + 1, 0);
  pairs.group_starts.assign(node_count + 1, 0);
  common::run_parts(parts, [&](unsigned part) {
    std::vector<Link> links;
    std::vector<LineNumber> lines;
    for (NodeId caller = part_first[part]; caller < part_first[part + 1]; ++caller) {
      links_of(caller, links);
      each_group(links, lines, [&](const Link&, std::span<const LineNumber> group_lines) {
        ++pairs.group_starts[caller + 1];
        line_starts[caller + 1] += static_cast<std::uint32_t>(group_lines.size());
      });
    }
  });
  counts_to_starts(pairs.group_starts);
  counts_to_starts(line_starts);
  pairs.groups.resize(pairs.group_starts[node_count]);
  pairs.lines.resize(line_starts[node_count]);
  common::run_parts(parts, [&](unsigned part) {
    std::vector<Link> links;
    std::vector<LineNumber> lines;
    for (NodeId caller = part_first[part]; caller < part_first[part + 1]; ++caller) {
      links_of(caller, links);
      std::uint32_t group_at = pairs.group_starts[caller], line_at = line_starts[caller];
      each_group(links, lines, [&](const Link& link, std::span<const LineNumber> group_lines) {
        auto count = static_cast<std::uint32_t>(group_lines.size());
        pairs.groups[group_at++] = {caller, link.first_target, link.target_count, line_at, count};
        std::copy(group_lines.begin(), group_lines.end(), pairs.lines.begin() + line_at);
        line_at += count;
      });
    }
  });
}

void Graph::make_out_edges() const {
  make_out_edges(call_pairs_, call_count_, [this](NodeId caller) { return calls_of(caller); });
}

void Graph::make_reference_out_edges() const {
  make_out_edges(reference_pairs_, references_.size(), [this](NodeId referrer) { return references_of(referrer); });
}

void Graph::make_in_edges(Pairs& pairs, void (Graph::*make_out)() const) const {
  if (pairs.in_made) return;
  pairs.in_made = true;
  (this->*make_out)();
  std::size_t node_count = nodes_.size();
  // The shared candidate sets: the distinct targets of the groups with
  // several.
  std::vector<std::uint64_t> sets;
  for (const CallGroup& group : pairs.groups)
    if (group.target_count > 1) sets.push_back(set_key(group));
  std::sort(sets.begin(), sets.end());
  sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
  auto set_of = [&](const CallGroup& group) {
    return static_cast<std::uint32_t>(std::lower_bound(sets.begin(), sets.end(), set_key(group)) - sets.begin());
  };
  // A group with one target is a pair of its own, kept by the callee's
  // rank; one with several is kept once, by its set. The callers are
  // walked in report order, so that each list is in caller rank order.
  pairs.in_starts.assign(node_count + 1, 0);
  pairs.set_starts.assign(sets.size() + 1, 0);
  for (const CallGroup& group : pairs.groups) {
    if (group.target_count == 1)
      ++pairs.in_starts[rank_[targets_[group.first_target]] + 1];
    else
      ++pairs.set_starts[set_of(group) + 1];
  }
  counts_to_starts(pairs.in_starts);
  counts_to_starts(pairs.set_starts);
  pairs.in_edges.resize(pairs.in_starts[node_count]);
  pairs.set_callers.resize(pairs.set_starts[sets.size()]);
  {
    std::vector<std::uint32_t> next(pairs.in_starts.begin(), pairs.in_starts.end() - 1);
    std::vector<std::uint32_t> next_in_set(pairs.set_starts.begin(), pairs.set_starts.end() - 1);
    for (NodeId caller : byte_order_)
      for (std::uint32_t i = pairs.group_starts[caller]; i < pairs.group_starts[caller + 1]; ++i) {
        const CallGroup& group = pairs.groups[i];
        if (group.target_count == 1) {
          NodeId callee = targets_[group.first_target];
          pairs.in_edges[next[rank_[callee]]++] = {caller, callee, group.first_line, group.line_count, false};
        } else {
          pairs.set_callers[next_in_set[set_of(group)]++] = {caller, kNoNode, group.first_line, group.line_count, true};
        }
      }
  }
  // The sets that hold each node. The sets of one name are nested or
  // apart (those that share a directory prefix), so that a node is in few.
  auto members = [&](std::uint64_t set) {
    auto first = static_cast<std::uint32_t>(set >> 32);
    return std::span<const NodeId>(targets_).subspan(first, static_cast<std::uint32_t>(set));
  };
  pairs.node_set_starts.assign(node_count + 1, 0);
  for (std::uint64_t set : sets)
    for (NodeId member : members(set)) ++pairs.node_set_starts[rank_[member] + 1];
  counts_to_starts(pairs.node_set_starts);
  pairs.node_sets.resize(pairs.node_set_starts[node_count]);
  std::vector<std::uint32_t> next(pairs.node_set_starts.begin(), pairs.node_set_starts.end() - 1);
  for (std::uint32_t set = 0; set < sets.size(); ++set)
    for (NodeId member : members(sets[set])) pairs.node_sets[next[rank_[member]]++] = set;
}

void Graph::release_calls() const {
  calls_.reset();
  call_count_ = 0;
  std::vector<FileId>().swap(orphan_files_);
  std::vector<std::uint32_t>().swap(caller_starts_);
  std::vector<Call>().swap(references_);
  std::vector<FileId>().swap(reference_orphan_files_);
  std::vector<std::uint32_t>().swap(references_starts_);
}

void Graph::keep_only_callees() const {
  std::vector<Definition>().swap(definitions_);
  make_out_edges();
  if (!references_.empty()) make_reference_out_edges();
  release_calls();
}

void Graph::forget_lookups() const {
  lookups_forgotten_ = true;
  names_.release_index();
  files_.release_index();
}

void Graph::keep_only_callers() const {
  keep_only_callees();
  for (Pairs* pairs : {&call_pairs_, &reference_pairs_}) {
    if (!pairs->out_made) continue;  // no references
    // The out edges are made, so make_in_edges makes nothing more.
    make_in_edges(*pairs, &Graph::make_out_edges);
    std::vector<CallGroup>().swap(pairs->groups);
    std::vector<std::uint32_t>().swap(pairs->group_starts);
  }
}

std::string Graph::display(NodeId id) const {
  std::string text;
  append_display(id, text);
  return text;
}

void Graph::append_display(NodeId id, std::string& text) const {
  text += name(id);
  if (qualified(id)) {
    text += " (";
    text += file(id);
    text += ')';
  }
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
  return names_.size() == 0 || lookups_forgotten_ ? common::NameTable::kNoName : names_.find(name);
}

namespace {

// A path as the user may write it: without a leading "./". The path "./"
// itself stays, so that it names no file-less function.
std::string_view without_dot_slash(std::string_view path) {
  while (path.starts_with("./") && path.size() > 2) path.remove_prefix(2);
  return path;
}

// Whether a file written after a name names the path: the path itself, or
// its trailing components (mgmt.c, shared/mgmt.c for ./src/shared/mgmt.c).
bool names_path(std::string_view written, std::string_view path) {
  written = without_dot_slash(written);
  path = without_dot_slash(path);
  if (written.empty() || written.size() > path.size() || !path.ends_with(written)) return false;
  return written.size() == path.size() || path[path.size() - written.size() - 1] == '/';
}

}  // namespace

// "name (file)": the name's function of the file as written, else of the
// file as written but for a leading "./" on either side, else the one whose
// path ends in it; each split at " (" is tried, since file names may hold
// " (" too.
std::optional<NodeId> Graph::find_in_file(std::string_view query) const {
  if (!query.ends_with(')')) return std::nullopt;
  for (std::size_t open = query.find(" ("); open != std::string_view::npos; open = query.find(" (", open + 1)) {
    std::string_view written = query.substr(open + 2, query.size() - open - 3);
    NodeId same_path = kNoNode;  // the path as written but for a leading "./"
    NodeId trailing = kNoNode;
    std::size_t trailing_count = 0;
    for (NodeId id : nodes_of_name(find_name(query.substr(0, open)))) {
      if (!nodes_[id].defined) continue;
      if (file(id) == written) return id;
      if (same_path == kNoNode && without_dot_slash(file(id)) == without_dot_slash(written)) same_path = id;
      if (names_path(written, file(id))) {
        trailing = id;
        ++trailing_count;
      }
    }
    if (same_path != kNoNode) return same_path;
    if (trailing_count == 1) return trailing;
  }
  return std::nullopt;
}

std::vector<NodeId> Graph::find(std::string_view query) const {
  if (std::optional<NodeId> in_file = find_in_file(query)) return {*in_file};
  std::span<const NodeId> all = nodes_of_name(find_name(query));
  return {all.begin(), all.end()};
}

std::string unknown_name(std::string_view name) { return "Unknown name " + std::string(name) + "\n"; }

std::string Graph::unknown_name(std::string_view query) const {
  std::string message = function_graph::unknown_name(query);
  std::size_t open = query.find(" (");  // a name holds no blank
  if (!query.ends_with(')') || open == std::string_view::npos) return message;
  std::string_view name = query.substr(0, open);
  std::string files;
  for (NodeId id : nodes_of_name(find_name(name))) {
    if (!nodes_[id].defined) continue;
    files += files.empty() ? " is defined in " : ", ";
    files += file(id);
  }
  if (!files.empty()) message += std::string(name) + files + "\n";
  return message;
}

std::span<const Call> Graph::calls_of(NodeId caller) const {
  if (caller_starts_.empty()) return {};  // let go by keep_only_callees
  return calls().subspan(caller_starts_[caller], caller_starts_[caller + 1] - caller_starts_[caller]);
}

std::span<const Call> Graph::references_of(NodeId referrer) const {
  if (references_starts_.empty()) return {};
  return std::span<const Call>(references_).subspan(references_starts_[referrer],
                                                    references_starts_[referrer + 1] - references_starts_[referrer]);
}

std::size_t CalleeEdges::size() const {
  std::size_t count = 0;
  for (const CallGroup& group : groups_) count += group.target_count;
  return count;
}

CallerEdges::iterator CallerEdges::begin() const {
  iterator it;
  it.rank_ = rank_;
  it.callee_ = callee_;
  it.direct_ = {direct_.data(), direct_.data() + direct_.size()};
  if (!sets_.holding.empty()) it.sets_.reserve(sets_.holding.size());
  for (std::uint32_t set : sets_.holding) {
    std::span<const Edge> callers =
        sets_.set_callers.subspan(sets_.set_starts[set], sets_.set_starts[set + 1] - sets_.set_starts[set]);
    if (!callers.empty()) it.sets_.push_back({callers.data(), callers.data() + callers.size()});
  }
  it.done_ = false;
  it.step();
  return it;
}

std::size_t CallerEdges::size() const {
  std::size_t count = direct_.size();
  for (std::uint32_t set : sets_.holding) count += sets_.set_starts[set + 1] - sets_.set_starts[set];
  return count;
}

// The next edge is the head of lowest caller rank among the runs; a
// caller stands in one run at most, as all its calls of a name go to the
// same targets.
void CallerEdges::iterator::step() {
  Run* lowest = direct_.at != direct_.end ? &direct_ : nullptr;
  for (Run& run : sets_)
    if (run.at != run.end && (lowest == nullptr || (*rank_)[run.at->caller] < (*rank_)[lowest->at->caller]))
      lowest = &run;
  if (lowest == nullptr) {
    done_ = true;
    return;
  }
  edge_ = *lowest->at++;
  edge_.callee = callee_;
}

CalleeEdges Graph::callee_edges(const Pairs& pairs, NodeId caller) const {
  if (pairs.group_starts.empty()) return {};  // let go by keep_only_callers, or none made
  std::span<const CallGroup> groups(pairs.groups);
  return {groups.subspan(pairs.group_starts[caller], pairs.group_starts[caller + 1] - pairs.group_starts[caller]),
          targets_.data()};
}

CallerEdges Graph::caller_edges(const Pairs& pairs, NodeId callee) const {
  if (pairs.in_starts.empty()) return {};
  std::uint32_t rank = rank_[callee];
  std::span<const Edge> direct =
      std::span<const Edge>(pairs.in_edges).subspan(pairs.in_starts[rank], pairs.in_starts[rank + 1] - pairs.in_starts[rank]);
  std::span<const std::uint32_t> holding = std::span<const std::uint32_t>(pairs.node_sets)
                                               .subspan(pairs.node_set_starts[rank],
                                                        pairs.node_set_starts[rank + 1] - pairs.node_set_starts[rank]);
  return {rank_, callee, direct, {pairs.set_callers, pairs.set_starts, holding}};
}

CalleeEdges Graph::callees(NodeId caller) const {
  make_out_edges();
  return callee_edges(call_pairs_, caller);
}

CallerEdges Graph::callers(NodeId callee) const {
  make_in_edges(call_pairs_, &Graph::make_out_edges);
  return caller_edges(call_pairs_, callee);
}

CalleeEdges Graph::referenced_nodes(NodeId referrer) const {
  if (!has_references_) return {};
  make_reference_out_edges();
  return callee_edges(reference_pairs_, referrer);
}

CallerEdges Graph::referrers(NodeId node) const {
  if (!has_references_) return {};
  make_in_edges(reference_pairs_, &Graph::make_reference_out_edges);
  return caller_edges(reference_pairs_, node);
}

std::vector<NodeId> Graph::roots() const {
  std::vector<NodeId> roots;
  for (NodeId id = 0; id < nodes_.size(); ++id)
    if (nodes_[id].defined && !called(id) && !referenced(id)) roots.push_back(id);
  return roots;
}

std::vector<NodeId> Graph::file_scope_entries() const {
  std::vector<NodeId> entries;
  if (!has_references_) return entries;
  for (NodeId id = 0; id < nodes_.size(); ++id)
    if (nodes_[id].defined && !called(id) && referenced(id) && !referenced_in_body(id)) entries.push_back(id);
  return entries;
}

}  // namespace function_graph
