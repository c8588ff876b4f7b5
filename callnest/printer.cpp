#include "callnest/printer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/prefetch.h"

namespace callnest {

namespace {
// How many lines ahead the names of a callee list are asked for: first
// their entries, then, once those are at hand, their texts.
constexpr std::size_t kEntryAhead = common::kPrefetchAhead;
constexpr std::size_t kNameAhead = common::kPrefetchAhead / 2;

constexpr char kTabs[] =
    "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
    "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
// Indentation up to this deep is copied as a block of this size.
constexpr std::size_t kTabBlock = 32;

char* append(char* to, std::string_view text) {
  std::memcpy(to, text.data(), text.size());
  return to + text.size();
}
}  // namespace

void Printer::print_all() {
  use_lists(nullptr);
  for (std::size_t def = 0; def < graph_.definition_count(); ++def) {
    NameId name = graph_.definition_name(def);
    if (!(names_[name].flags & kCalled)) print_tree(name, graph_.own_callees(def));
  }
}

void Printer::print_callees(NameId name) {
  use_lists(nullptr);
  print_tree(name, graph_.callees_of(name));
}

void Printer::print_callers(NameId name, const CallerIndex& callers) {
  use_lists(&callers);
  print_tree(name, callers.callers_of(name));
}

void Printer::use_lists(const CallerIndex* callers) {
  callers_ = callers;
  printed_flag_ = callers ? kPrintedUpsideDown : kPrinted;
}

// Walks one root with an explicit stack, so that neither a deep call chain
// nor a long callee list can exhaust the machine stack.
void Printer::print_tree(NameId root, CalleeList list) {
  visit(root, list, 0);
  while (!path_.empty()) {
    Frame& top = path_.back();
    if (top.next == top.end) {
      leave();
      continue;
    }
    // Ask for the names of lines ahead, so that their fetches from memory
    // overlap with the writing of the lines before them.
    if (top.next + kEntryAhead < top.end) names_.prefetch_id(item(top.next + kEntryAhead));
    if (top.next + kNameAhead < top.end) names_.prefetch_name(item(top.next + kNameAhead));
    NameId name = item(top.next++);
    visit(name, list_of(name), path_.size());
  }
}

// Writes the line of a name at a level, then starts on its list unless the
// name is a repeat in short mode, is on the path already (recursion), or
// stands at the depth limit. A name cut by the limit does not count as
// printed in short mode, so its first full appearance is expanded.
void Printer::visit(NameId name, CalleeList list, std::size_t level) {
  NameEntry& entry = names_[name];
  bool repeated = settings_.short_mode && (entry.flags & printed_flag_);
  bool expands = !repeated && !list.empty() && !(entry.flags & kOnPath);
  bool cut = expands && level >= settings_.depth;
  std::string_view text = names_.name(name);
  std::uint32_t note_id = settings_.with_notes ? names_.note(name) : kNone;
  bool has_note = note_id != kNone;
  std::string_view note = has_note ? notes_.text(note_id) : std::string_view();
  if (settings_.short_mode && !cut) entry.flags |= printed_flag_;
  marked_repeats_ |= repeated;
  std::size_t length = level + text.size() + (has_note ? kNoteMark.size() + note.size() : 0) + repeated +
                       (cut ? kCutMark.size() : 0) + 1;
  if (length <= kLineCapacity) {
    // The usual line is put together straight in the output's buffer; its
    // indentation is copied as one block of tabs, whose bytes past the
    // line's are written over or left outside it.
    char* start = out_.room(length + kTabBlock);
    char* to = start;
    if (level <= kTabBlock)
      std::memcpy(to, kTabs, kTabBlock);
    else
      std::memset(to, '\t', level);
    to += level;
    to = append(to, text);
    if (has_note) to = append(append(to, kNoteMark), note);
    if (repeated) *to++ = '*';
    if (cut) to = append(to, kCutMark);
    *to++ = '\n';
    out_.commit(length);
  } else {
    write_tabs(out_, level);
    out_.write(text);
    if (has_note) {
      out_.write(kNoteMark);
      out_.write(note);
    }
    if (repeated) out_.put('*');
    if (cut) out_.write(kCutMark);
    out_.put('\n');
  }
  if (expands && !cut) enter(name, list);
}

// Starts printing a list below its owner.
void Printer::enter(NameId owner, CalleeList callees) {
  NameEntry& entry = names_[owner];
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

void write_tabs(common::Output& out, std::size_t count) {
#ifdef CALLTOOLS_SMALL_BUFFERS
  constexpr std::size_t kBlock = 7;  // fuzzing builds: many blocks to a line
#else
  constexpr std::size_t kBlock = std::size_t{1} << 16;
#endif
  while (count != 0) {
    std::size_t n = std::min(count, kBlock);
    std::memset(out.room(n), '\t', n);
    out.commit(n);
    count -= n;
  }
}

}  // namespace callnest
