#include "callnest/located_printer.h"

#include <charconv>
#include <new>

namespace callnest {

LocatedPrinter::LocatedPrinter(const function_graph::Graph& graph, const NoteTable& notes, ReportSettings settings,
                               common::Output& out)
    : graph_(graph), notes_(notes), settings_(settings), out_(out), flags_(graph.node_count()) {
  if (!settings_.with_notes) return;
  note_of_.resize(graph.node_count());
  for (NodeId id = 0; id < graph.node_count(); ++id) note_of_[id] = notes.find(graph.name(id));
}

void LocatedPrinter::print_all() {
  for (NodeId root : graph_.roots()) print_tree({root, false}, false);
  for (NodeId entry : graph_.file_scope_entries()) print_tree({entry, false, true}, false);
}

void LocatedPrinter::print_callees(NodeId function) { print_tree({function, false}, false); }

void LocatedPrinter::print_callers(NodeId node) { print_tree({node, false}, true); }

// Walks one root with an explicit stack, so that neither a deep call chain
// nor a long list can exhaust the machine stack.
void LocatedPrinter::print_tree(Item root, bool upside_down) {
  upside_down_ = upside_down;
  printed_flag_ = upside_down ? kPrintedUpsideDown : kPrinted;
  visit(root, 0);
  while (!path_.empty()) {
    Frame& top = path_.back();
    if (top.next == top.end) {
      leave();
      continue;
    }
    Item item = next_item(top);
    visit(item, path_.size());
  }
}

std::size_t LocatedPrinter::call_count(NodeId owner) const {
  return upside_down_ ? graph_.callers(owner).size() : graph_.calls_of(owner).size();
}

std::size_t LocatedPrinter::reference_count(NodeId owner) const {
  return !graph_.has_references() ? 0
         : upside_down_           ? graph_.referrers(owner).size()
                                  : graph_.references_of(owner).size();
}

std::span<const field_links::FieldEdge> LocatedPrinter::field_edges(NodeId owner) const {
  const field_links::Links& links = graph_.field_links();
  return upside_down_ ? links.callers(owner) : links.callees(owner);
}

std::size_t LocatedPrinter::list_size(NodeId owner) const {
  return call_count(owner) + reference_count(owner) + field_edges(owner).size();
}

// The line at the frame's place, which then moves on: to the line's next
// candidate, or to the next call, reference, caller or referrer.
LocatedPrinter::Item LocatedPrinter::next_item(Frame& frame) const {
  if (frame.next >= frame.fields) {
    const field_links::FieldEdge& edge = field_edges(frame.owner)[frame.next++ - frame.fields];
    return {upside_down_ ? edge.caller : edge.callee, false, false,
            edge.by_name ? Through::kFieldName : Through::kField};
  }
  bool referenced = frame.next >= frame.calls;
  std::size_t at = referenced ? frame.next - frame.calls : frame.next;
  if (upside_down_) {
    if (referenced && at == 0) frame.callers = graph_.referrers(frame.owner).begin();
    const function_graph::Edge& edge = *frame.callers;
    Item item{edge.caller, edge.ambiguous, referenced};
    ++frame.callers;
    ++frame.next;
    return item;
  }
  const function_graph::Call& call = referenced ? graph_.references_of(frame.owner)[at] : graph_.calls_of(frame.owner)[at];
  std::span<const NodeId> targets = graph_.targets(call);
  Item item{targets[frame.target], call.ambiguous(), referenced};
  if (++frame.target == targets.size()) {
    frame.target = 0;
    ++frame.next;
  }
  return item;
}

// As the plain printer does: the line, then the node's list unless the node
// is a repeat in short mode, is on the path already (recursion), or stands
// at the depth limit. A node cut by the limit does not count as printed.
// A macro takes no level of the limit: what it calls counts as called from
// the line above it, so a macro is never cut.
void LocatedPrinter::visit(Item item, std::size_t level) {
  std::uint16_t& flags = flags_[item.node];
  bool repeated = settings_.short_mode && (flags & printed_flag_);
  bool expands = !repeated && list_size(item.node) != 0 && !(flags & kOnPath);
  bool cut = expands && !graph_.node(item.node).is_macro && level - macros_on_path_ >= settings_.depth;
  if (settings_.short_mode && !cut) flags |= printed_flag_;
  marked_repeats_ |= repeated;
  write_line(item, level, repeated, cut);
  if (expands && !cut) enter(item.node);
}

void LocatedPrinter::write_line(Item item, std::size_t level, bool repeated, bool cut) {
  write_tabs(out_, level);
  out_.write(graph_.name(item.node));
  const function_graph::Node& node = graph_.node(item.node);
  std::string_view file = graph_.file(item.node);
  if (node.defined && (!file.empty() || node.line != located_list::kNoLine)) {
    out_.write(kPlaceMark);
    out_.write(file);
    if (node.line != located_list::kNoLine) {
      char digits[16];
      digits[0] = ':';
      char* end = std::to_chars(digits + 1, digits + sizeof digits, node.line).ptr;
      out_.write(digits, static_cast<std::size_t>(end - digits));
    }
  }
  if (node.is_macro) out_.write(kMacroMark);
  if (item.ambiguous) out_.write(kAmbiguousMark);
  if (item.referenced) out_.write(kReferencedMark);
  if (item.through == Through::kField) out_.write(kThroughFieldMark);
  if (item.through == Through::kFieldName) out_.write(kThroughFieldNameMark);
  if (settings_.with_notes && note_of_[item.node] != kNone) {
    out_.write(kNoteMark);
    out_.write(notes_.text(note_of_[item.node]));
  }
  if (repeated) out_.put('*');
  if (cut) out_.write(kCutMark);
  out_.put('\n');
}

LocatedPrinter::Frame LocatedPrinter::frame_of(NodeId owner) const {
  Frame frame{owner, 0, list_size(owner), 0, call_count(owner), call_count(owner) + reference_count(owner)};
  if (upside_down_) frame.callers = graph_.callers(owner).begin();
  return frame;
}

void LocatedPrinter::enter(NodeId owner) {
  try {
    path_.push_back(frame_of(owner));
  } catch (const std::bad_alloc&) {
    throw path_entry_failure(graph_.name(owner));
  }
  flags_[owner] |= kOnPath;
  if (graph_.node(owner).is_macro) ++macros_on_path_;
}

void LocatedPrinter::leave() {
  if (graph_.node(path_.back().owner).is_macro) --macros_on_path_;
  flags_[path_.back().owner] &= static_cast<std::uint16_t>(~kOnPath);
  path_.pop_back();
}

}  // namespace callnest
