#include "calldot/call_graph.h"

#include "common/line_piece.h"

namespace calldot {

std::uint32_t StringTable::intern(std::string_view text) {
  auto found = ids_.find(text);
  if (found != ids_.end()) return found->second;
  auto id = static_cast<std::uint32_t>(texts_.size());
  auto inserted = ids_.emplace(std::string(text), id).first;
  texts_.push_back(&inserted->first);
  return id;
}

std::uint32_t StringTable::find(std::string_view text) const {
  auto found = ids_.find(text);
  return found == ids_.end() ? UINT32_MAX : found->second;
}

NameId CallGraph::intern_name(std::string_view name) {
  NameId id = names_.intern(name);
  if (id == home_file_.size()) home_file_.push_back(kNotDefined);
  return id;
}

void CallGraph::add_file(std::string_view file_name) { current_file_ = files_.intern(file_name); }

void CallGraph::add_definition(std::string_view name) {
  current_caller_ = intern_name(name);
  if (home_file_[current_caller_] == kNotDefined) home_file_[current_caller_] = current_file_;
}

void CallGraph::add_call(std::string_view name) {
  // A call before the first definition line of the run has no caller.
  if (current_caller_ == kNoName) return;
  NameId callee = intern_name(name);
  edge_keys_.insert(std::uint64_t{current_caller_} << 32 | callee);
}

std::vector<Edge> CallGraph::edges() const {
  std::vector<Edge> all;
  all.reserve(edge_keys_.size());
  for (std::uint64_t key : edge_keys_)
    all.push_back({static_cast<NameId>(key >> 32), static_cast<NameId>(key & UINT32_MAX)});
  return all;
}

void read_call_list(common::TextStream& in, CallGraph& graph) {
  char piece[512];
  while (std::size_t n = in.read_piece(piece, sizeof piece)) {
    std::string_view line = common::piece_text(piece, n);
    if (!line.empty() && line[0] == '\t') {
      graph.add_call(line.substr(1));
    } else if (!line.empty() && line[0] == '*') {
      graph.add_file(line.substr(1));
    } else {
      graph.add_definition(line);
    }
  }
}

}  // namespace calldot
