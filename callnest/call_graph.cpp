#include "callnest/call_graph.h"

#include <algorithm>
#include <new>

#include "common/line_piece.h"
#include "common/prefetch.h"

namespace callnest {

void CallStarts::push_back(std::uint32_t first_call) {
  std::size_t def = count_;
  if (def % 64 == 0) words_.push_back({0, static_cast<std::uint32_t>(starts_.size())});
  if (def == 0 || first_call != last_start_) {
    starts_.push_back(first_call);
    words_.back().bits |= std::uint64_t{1} << (def % 64);
    last_start_ = first_call;
  }
  ++count_;
}

void CallGraph::read_list(common::TextStream& in) {
  call_list::read(in, {.piece_length = common::kShortPieceLength, .calls_follow_definitions = true}, *this);
}

// The index slots of a batch of names are asked from memory at once, so
// that their fetches overlap, then what they lead to, and then the lines
// are added one after the other in input order.
void CallGraph::add_lines(std::span<const call_list::Line> lines) {
  using call_list::Line;
  constexpr std::size_t kBatch = common::NameTable::kLookupBatch;
  std::uint64_t hashes[kBatch];
  for (std::size_t first = 0; first < lines.size(); first += kBatch) {
    std::span<const Line> batch = lines.subspan(first, std::min(kBatch, lines.size() - first));
    // File lines are passed over: no name of theirs is looked up.
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (batch[i].kind == Line::kFile) continue;
      hashes[i] = names_.hash(batch[i].text(), batch[i].hash);
      names_.prefetch(hashes[i]);
    }
    for (std::size_t i = 0; i < batch.size(); ++i)
      if (batch[i].kind != Line::kFile) names_.prefetch_entry(hashes[i]);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (batch[i].kind == Line::kCall) add_call(batch[i].text(), hashes[i]);
      if (batch[i].kind == Line::kDefinition) add_definition(batch[i].text(), hashes[i]);
    }
  }
}

// The node is taken before the name is looked up, so running out of room
// for it is told with the name it was for.
void CallGraph::add_definition(std::string_view name, std::uint64_t hash) {
  if (definitions_.size() >= kNone) throw node_failure(name);
  try {
    definitions_.push_back(kNone);
    call_starts_.push_back(static_cast<std::uint32_t>(calls_.size()));
  } catch (const std::bad_alloc&) {
    throw node_failure(name);
  }
  definitions_.back() = names_.intern(name, hash);
}

void CallGraph::add_call(std::string_view name, std::uint64_t hash) {
  if (calls_.size() >= kNone) throw node_failure(name);
  try {
    calls_.push_back(kNone);
  } catch (const std::bad_alloc&) {
    throw node_failure(name);
  }
  calls_.back() = names_.intern(name, hash);
}

// Both loops go through the name entries in an order of their own, so the
// entry of a name some steps ahead is asked for before it is needed.
void CallGraph::link_calls() {
  names_.make_entries();
  for (std::size_t def = 0; def < definitions_.size(); ++def) {
    if (def + common::kPrefetchAhead < definitions_.size())
      names_.prefetch_id(definitions_[def + common::kPrefetchAhead]);
    NameEntry& entry = names_[definitions_[def]];
    if (entry.first_def == kNone) entry.first_def = static_cast<std::uint32_t>(def);
  }
  for (std::size_t at = 0; at < calls_.size(); ++at) {
    if (at + common::kPrefetchAhead < calls_.size()) names_.prefetch_id(calls_[at + common::kPrefetchAhead]);
    NameEntry& entry = names_[calls_[at]];
    if (entry.first_def != kNone) entry.flags |= kCalled;
  }
}

CalleeList CallGraph::own_callees(std::size_t def) const {
  return call_starts_.calls_of(def, calls_.size());
}

CalleeList CallGraph::callees_of(NameId name) const {
  std::uint32_t def = names_[name].first_def;
  return def == kNone ? CalleeList{} : own_callees(def);
}

}  // namespace callnest
