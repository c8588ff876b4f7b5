#include "callnest/printer.h"

#include <new>

#include "common/prefetch.h"

namespace callnest {

namespace {
// How many lines ahead the names of a callee list are asked for: first
// their entries, then, once those are at hand, their texts.
constexpr std::size_t kEntryAhead = common::kPrefetchAhead;
constexpr std::size_t kNameAhead = common::kPrefetchAhead / 2;
}  // namespace

void Printer::print_all() {
  for (std::size_t def = 0; def < graph_.definition_count(); ++def)
    if (!(names_[graph_.definition_name(def)].flags & kCalled)) print_tree(def);
}

// Walks one root with an explicit stack, so that neither a deep call chain
// nor a long callee list can exhaust the machine stack.
void Printer::print_tree(std::size_t root_def) {
  NameId root = graph_.definition_name(root_def);
  if (write_line(root, 0)) enter(root, graph_.own_callees(root_def));
  while (!path_.empty()) {
    Frame& top = path_.back();
    if (top.next == top.end) {
      leave();
      continue;
    }
    // Ask for the names of lines ahead, so that their fetches from memory
    // overlap with the writing of the lines before them.
    if (top.next + kEntryAhead < top.end) names_.prefetch_id(graph_.call(top.next + kEntryAhead));
    if (top.next + kNameAhead < top.end) names_.prefetch_name(graph_.call(top.next + kNameAhead));
    NameId callee = graph_.call(top.next++);
    if (write_line(callee, path_.size())) enter(callee, graph_.callees_of(callee));
  }
}

// Writes one line of the report; false when the name is a repeat in short
// mode and so must not be expanded.
bool Printer::write_line(NameId name, std::size_t level) {
  NameEntry& entry = names_[name];
  write_tabs(level);
  out_.write(names_.name(name));
  if (settings_.with_notes && entry.note != kNone) {
    out_.write("\t# ");
    out_.write(notes_.text(entry.note));
  }
  bool repeated = false;
  if (settings_.short_mode) {
    repeated = entry.flags & kPrinted;
    if (repeated) out_.put('*');
    entry.flags |= kPrinted;
  }
  out_.put('\n');
  return !repeated;
}

// Starts printing a callee list below its owner, unless the list is empty
// or the owner is already on the path (recursion).
void Printer::enter(NameId owner, CalleeList callees) {
  NameEntry& entry = names_[owner];
  if (callees.empty() || (entry.flags & kOnPath)) return;
  try {
    path_.push_back({owner, callees.begin, callees.end});
  } catch (const std::bad_alloc&) {
    throw path_entry_failure(names_.name(owner));
  }
  entry.flags |= kOnPath;
}

void Printer::leave() {
  names_[path_.back().owner].flags &= static_cast<std::uint16_t>(~kOnPath);
  path_.pop_back();
}

void Printer::write_tabs(std::size_t count) {
  static constexpr char kTabs[] =
      "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
      "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  constexpr std::size_t kChunk = sizeof kTabs - 1;
  for (; count > kChunk; count -= kChunk) out_.write(kTabs, kChunk);
  out_.write(kTabs, count);
}

}  // namespace callnest
