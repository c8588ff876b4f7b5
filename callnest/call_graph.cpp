#include "callnest/call_graph.h"

#include <cstring>
#include <new>

namespace callnest {

namespace {
// The first byte of a line tells its kind: "*" a file line, a TAB a call line.
constexpr char kFileMark = '*';
constexpr char kCallMark = '\t';

constexpr std::size_t kLinkAhead = 16;

common::Fatal node_failure(std::string_view name) {
  return common::Fatal(3, {"callnest: bldnode: out of space for ", name, "\n"});
}
}  // namespace

void CallGraph::read_list(common::TextStream& in) {
  std::string_view line;
  while (pieces_.next(in, line)) {
    if (!line.empty() && line[0] == kFileMark) continue;
    read_def(line, in);
  }
  add_queued();
}

void CallGraph::read_def(std::string_view name, common::TextStream& in) {
  queue(LineKind::kDefinition, name);
  int c;
  while ((c = in.get()) == kCallMark) {
    std::string_view callee;  // stays empty after a TAB at the very end
    pieces_.next(in, callee);
    queue(LineKind::kCall, callee);
  }
  in.unget(c);  // the first byte of the next line; nothing at the end
}

// The name is copied, since the stream's buffer may be refilled before the
// batch is added.
void CallGraph::queue(LineKind kind, std::string_view name) {
  char* text = batch_text_[batch_size_];
  if (!name.empty()) std::memcpy(text, name.data(), name.size());
  std::uint64_t hash = NameTable::hash(name);
  batch_[batch_size_++] = {kind, hash, {text, name.size()}};
  names_.prefetch(hash);
  if (batch_size_ == kBatchLines) add_queued();
}

void CallGraph::add_queued() {
  for (std::size_t i = 0; i < batch_size_; ++i) names_.prefetch_entry(batch_[i].hash);
  for (std::size_t i = 0; i < batch_size_; ++i) {
    const QueuedLine& line = batch_[i];
    if (line.kind == LineKind::kCall) {
      add_call(line.name, line.hash);
    } else {
      add_definition(line.name, line.hash);
    }
  }
  batch_size_ = 0;
}

// The node is taken before the name is looked up, so running out of room
// for it is told with the name it was for.
void CallGraph::add_definition(std::string_view name, std::uint64_t hash) {
  if (definitions_.size() >= kNone) throw node_failure(name);
  try {
    definitions_.push_back({kNone, calls_.size()});
  } catch (const std::bad_alloc&) {
    throw node_failure(name);
  }
  definitions_.back().name = names_.intern(name, hash);
}

void CallGraph::add_call(std::string_view name, std::uint64_t hash) {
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
  for (std::size_t def = 0; def < definitions_.size(); ++def) {
    if (def + kLinkAhead < definitions_.size()) names_.prefetch_id(definitions_[def + kLinkAhead].name);
    NameEntry& entry = names_[definitions_[def].name];
    if (entry.first_def == kNone) entry.first_def = static_cast<std::uint32_t>(def);
  }
  for (std::size_t at = 0; at < calls_.size(); ++at) {
    if (at + kLinkAhead < calls_.size()) names_.prefetch_id(calls_[at + kLinkAhead]);
    NameEntry& entry = names_[calls_[at]];
    if (entry.first_def != kNone) entry.flags |= kCalled;
  }
}

CalleeList CallGraph::own_callees(std::size_t def) const {
  std::size_t end = def + 1 < definitions_.size() ? definitions_[def + 1].first_call : calls_.size();
  return {definitions_[def].first_call, end};
}

CalleeList CallGraph::callees_of(NameId name) const {
  std::uint32_t def = names_[name].first_def;
  return def == kNone ? CalleeList{} : own_callees(def);
}

}  // namespace callnest
