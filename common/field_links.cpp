/*
 * Gathers field type, typedef, store and call records as text, then turns the calls into edges
 * between node ids. The record methods only file strings away; nothing is followed until
 * link_calls, so a call may come before the types and stores it depends on. The stores must have
 * been given their nodes by resolve_stores first, since a store with a count of 0 is skipped.
 * link_calls groups the stored functions by typed field and by bare field name, matches each call
 * against both tables, empties the records and has make_edges build the lookups by caller and by
 * callee.
 */
#include "common/field_links.h"

#include <algorithm>
#include <numeric>

namespace field_links {

namespace {

// The two words of a record's text, split at its first blank.
std::pair<std::string_view, std::string_view> split_words(std::string_view text) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return {text, {}};
  return {text.substr(0, blank), text.substr(blank + 1)};
}

// Typedefs of typedefs are undone this many steps at most, so that a loop
// of them ends.
constexpr int kMaxTypedefSteps = 8;

}  // namespace

void Records::field_type(std::string_view text) {
  auto [field, type] = split_words(text);
  if (type.empty()) return;
  // A type of "-" gives the field no type, yet the field still goes into the member list below, so
  // the places of the fields after it stay right. The first type recorded for a field wins.
  if (type != "-") field_types_.try_emplace(std::string(field), type);
  const std::size_t dot = field.find('.');
  if (dot == std::string_view::npos) return;
  const std::string_view owner = field.substr(0, dot);
  // A change of owner starts a new list, and try_emplace tells whether the type had one already.
  // If it had, listing_ is false and the repeated members are dropped instead of being appended to
  // the first list.
  if (owner != listed_type_) {
    listed_type_ = owner;
    listing_ = field_order_.try_emplace(listed_type_).second;
  }
  if (listing_) field_order_[listed_type_].emplace_back(field.substr(dot + 1));
}

void Records::type_alias(std::string_view text) {
  auto [name, type] = split_words(text);
  // A name that stands for itself says nothing and would only use up the steps of undo_typedefs.
  if (!type.empty() && name != type) aliases_.try_emplace(std::string(name), type);
}

void Records::store(std::string_view text, std::uint64_t key) {
  stores_.push_back({std::string(split_words(text).first), key});
}

std::string_view Records::stored_name(std::string_view text) { return split_words(text).second; }

void Records::call(std::string_view chain, NodeId caller, LineNumber line) {
  calls_.push_back({std::string(chain), caller, line});
}

// The result points into the argument or into aliases_, so it lasts no longer than either.
std::string_view Records::undo_typedefs(std::string_view type) const {
  for (int step = 0; step < kMaxTypedefSteps; ++step) {
    auto at = aliases_.find(std::string(type));
    if (at == aliases_.end()) break;
    type = at->second;
  }
  return type;
}

// The field at a place of a type's member list; empty where the list or
// the place is not known.
std::string_view Records::field_at(const std::string& type, std::string_view place) const {
  auto list = field_order_.find(type);
  if (list == field_order_.end()) return {};
  std::size_t n = 0;
  for (char c : place) {
    // Checking n before it is multiplied keeps a long run of digits from overflowing. With three
    // fields, "12" makes n 1 and then 12, which is past the end and gives an empty result, while
    // "1" gives the second field.
    if (c < '0' || c > '9' || n > list->second.size()) return {};
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n < list->second.size() ? std::string_view(list->second[n]) : std::string_view();
}

// Walks the chain with the type reached so far, where "?" means unknown. After an unknown type the
// walk goes on, since the last field's name can still link by name. The returned field points into
// the chain or into field_order_, so it must be used before the records are cleared.
Records::Named Records::follow(std::string_view chain) const {
  std::vector<std::string_view> members;
  for (std::size_t at = 0; at <= chain.size();) {
    const std::size_t dot = std::min(chain.find('.', at), chain.size());
    members.push_back(chain.substr(at, dot - at));
    at = dot + 1;
  }
  if (members.size() < 2) return {};
  // A place that ends the chain in a type without a member list stands
  // for an element of an array.
  std::string type(undo_typedefs(members[0]));
  Named named;
  for (std::size_t i = 1; i < members.size(); ++i) {
    std::string_view member = members[i];
    const bool last = i + 1 == members.size();
    if (member.starts_with('#')) {
      member = type == "?" ? std::string_view() : field_at(type, member.substr(1));
      // Here named still holds the member before this one: "T.ops.#2" gives T.ops when the type of
      // ops has no member list. With i at 1 there is no earlier member to fall back on.
      if (member.empty() && last && i > 1) return named;
      if (member.empty()) return {};
    }
    if (last) {
      named.field = member;
      if (type != "?") named.typed = type + "." + std::string(member);
      return named;
    }
    named.field = member;
    named.typed = type == "?" ? std::string() : type + "." + std::string(member);
    if (type == "?") continue;
    auto at = field_types_.find(named.typed);
    type = at == field_types_.end() ? std::string("?") : std::string(undo_typedefs(at->second));
  }
  return named;
}

Links Records::link_calls(std::span<const std::uint32_t> rank) {
  // The functions stored into each typed field, and into each field name.
  std::unordered_map<std::string, std::vector<NodeId>> by_type, by_name;
  for (const Store& store : stores_) {
    if (store.count == 0) continue;
    const Named named = follow(store.chain);
    const auto first = stored_.begin() + store.first;
    if (!named.typed.empty()) {
      std::vector<NodeId>& typed = by_type[named.typed];
      typed.insert(typed.end(), first, first + store.count);
    }
    // A store with a known type goes into both tables, so that calls whose own type is unknown can
    // find it by name.
    if (named.field.empty()) continue;
    std::vector<NodeId>& named_only = by_name[std::string(named.field)];
    named_only.insert(named_only.end(), first, first + store.count);
  }
  for (auto* table : {&by_type, &by_name}) {
    for (auto& [key, nodes] : *table) {
      // Sorting by rank puts targets in report order and brings repeats of a node together for
      // unique.
      std::sort(nodes.begin(), nodes.end(), [&](NodeId a, NodeId b) { return rank[a] < rank[b]; });
      nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    }
  }
  // The targets of each distinct set are kept once.
  Links links;
  std::unordered_map<const std::vector<NodeId>*, std::uint32_t> placed;
  // Sets are told apart by address, which holds because the two tables no longer change and an
  // unordered_map does not move its elements. Calls of the same field thus share one range of
  // targets_.
  auto place = [&](const std::vector<NodeId>& nodes) {
    auto [at, added] = placed.try_emplace(&nodes, static_cast<std::uint32_t>(links.targets_.size()));
    if (added) links.targets_.insert(links.targets_.end(), nodes.begin(), nodes.end());
    return at->second;
  };
  // kNoCaller is the largest id, so calls outside functions sort last; the stable sort keeps input
  // order within a caller.
  std::stable_sort(calls_.begin(), calls_.end(), [](const Call& a, const Call& b) { return a.caller < b.caller; });
  for (const Call& call : calls_) {
    const Named named = follow(call.chain);
    FieldCall linked{call.caller, call.line, 0, 0, false};
    const std::vector<NodeId>* nodes = nullptr;
    // A known type whose field has no stores falls through to the name table, just as an unknown
    // type does.
    if (auto typed = by_type.find(named.typed); !named.typed.empty() && typed != by_type.end()) {
      nodes = &typed->second;
    } else if (auto any = by_name.find(std::string(named.field)); any != by_name.end()) {
      nodes = &any->second;
      linked.by_name = true;
    }
    if (nodes) {
      linked.first_target = place(*nodes);
      linked.target_count = static_cast<std::uint32_t>(nodes->size());
    }
    links.calls_.push_back(linked);
  }
  *this = Records{};
  links.make_edges(rank);
  return links;
}

// The distinct pairs of the calls that have a caller; a pair is by name
// only where every call of it is.
void Links::make_edges(std::span<const std::uint32_t> rank) {
  struct Pair {
    NodeId caller, callee;
    LineNumber line;
    bool by_name;
  };
  std::vector<Pair> pairs;
  for (const FieldCall& call : calls_) {
    if (call.caller == kNoCaller) continue;
    for (NodeId target : targets(call)) pairs.push_back({call.caller, target, call.line, call.by_name});
  }
  // Equal pairs become neighbours, and their lines stay in input order because the sort is stable.
  std::stable_sort(pairs.begin(), pairs.end(), [&](const Pair& a, const Pair& b) {
    return a.caller != b.caller ? a.caller < b.caller : rank[a.callee] < rank[b.callee];
  });
  const std::size_t node_count = rank.size();
  called_.assign(node_count, false);
  for (std::size_t i = 0; i < pairs.size();) {
    FieldEdge edge{pairs[i].caller, pairs[i].callee, static_cast<std::uint32_t>(lines_.size()), 0, true};
    for (; i < pairs.size() && pairs[i].caller == edge.caller && pairs[i].callee == edge.callee; ++i) {
      lines_.push_back(pairs[i].line);
      edge.by_name = edge.by_name && pairs[i].by_name;
    }
    edge.line_count = static_cast<std::uint32_t>(lines_.size()) - edge.first_line;
    out_.push_back(edge);
    called_[edge.callee] = true;
  }
  // Counts go one place up, so the running sum gives each node's first edge. Callers 0, 0 and 2
  // among three nodes count as 0, 2, 0, 1 and become 0, 2, 2, 3, which leaves node 1 an empty
  // range. The edges must already be sorted by the same key.
  auto starts_of = [&](const std::vector<FieldEdge>& edges, auto key, std::vector<std::uint32_t>& starts) {
    starts.assign(node_count + 1, 0);
    for (const FieldEdge& edge : edges) ++starts[key(edge) + 1];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
  };
  starts_of(out_, [](const FieldEdge& e) { return e.caller; }, out_starts_);
  // The copied edges keep their first_line and line_count, so both directions read the same runs
  // of lines_.
  in_ = out_;
  std::stable_sort(in_.begin(), in_.end(), [&](const FieldEdge& a, const FieldEdge& b) {
    return a.callee != b.callee ? a.callee < b.callee : rank[a.caller] < rank[b.caller];
  });
  starts_of(in_, [](const FieldEdge& e) { return e.callee; }, in_starts_);
}

}  // namespace field_links
