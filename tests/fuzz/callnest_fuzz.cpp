// callnest's reader, link pass and printer on arbitrary bytes: a call list
// read as one stream or two, with or without short mode, with no, one or two
// notes files. The report must be the one worked out the plain way, the same
// for the same input, with nothing on standard error and status 0.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "callnest/call_graph.h"
#include "callnest/located_printer.h"
#include "callnest/names.h"
#include "callnest/notes.h"
#include "callnest/printer.h"
#include "common/function_graph.h"
#include "common/located_list.h"
#include "fuzz_checks.h"

namespace {

using fuzz_checks::expect;

struct Setup {
  bool short_mode = false;
  std::vector<std::string_view> notes_files;  // each one an -e
  std::vector<std::string_view> call_lists;
};

// A stream read as text, a byte at a time with one byte of push-back, or a
// line at a time into a 200-byte buffer.
class PlainStream {
 public:
  explicit PlainStream(std::string_view bytes) : text_(fuzz_checks::as_text(bytes)) {}
  int get() { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_++]) : -1; }
  void unget(int c) {
    if (c != -1) --at_;
  }
  bool read_line(std::string& line) { return fuzz_checks::next_piece(text_, at_, 200, line); }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

// The report the plain way: definitions in input order, each with the
// names of its call lines; a call expands to the calls of the first
// definition of its name; a name on the path is not expanded again.
class PlainReport {
 public:
  explicit PlainReport(const Setup& setup) : short_mode_(setup.short_mode), with_notes_(!setup.notes_files.empty()) {
    for (std::string_view file : setup.notes_files) read_notes(file);
    for (std::string_view list : setup.call_lists) read_list(list);
    for (const Definition& def : definitions_)
      for (const std::string& call : def.calls)
        if (first_definition_.contains(call)) called_.insert(call);
  }

  // The report, or nothing when it would be longer than limit bytes.
  std::optional<std::string> print(std::size_t limit) {
    limit_ = limit;
    for (const Definition& def : definitions_) {
      if (called_.contains(def.name)) continue;
      if (!print_node(def.name, 0, def.calls)) return std::nullopt;
    }
    return report_;
  }

 private:
  struct Definition {
    std::string name;
    std::vector<std::string> calls;
  };

  void read_notes(std::string_view file) {
    PlainStream in(file);
    std::string line;
    while (in.read_line(line)) {
      std::size_t tab = line.find('\t');
      if (tab == std::string::npos) {
        notes_[""] = "";
      } else {
        notes_[line.substr(0, tab)] = line.substr(tab + 1);
      }
    }
  }

  void read_list(std::string_view list) {
    PlainStream in(list);
    std::string line;
    while (in.read_line(line)) {
      if (!line.empty() && line[0] == '*') continue;
      Definition def{line, {}};
      int c;
      while ((c = in.get()) == '\t') {
        std::string call;
        in.read_line(call);  // nothing after a TAB at the very end: the empty name
        def.calls.push_back(call);
      }
      in.unget(c);
      first_definition_.emplace(def.name, definitions_.size());
      definitions_.push_back(std::move(def));
    }
  }

  // False when the report grows beyond its limit.
  bool print_node(const std::string& name, std::size_t level, const std::vector<std::string>& calls) {
    report_.append(level, '\t');
    report_ += name;
    if (with_notes_ && notes_.contains(name)) report_ += "\t# " + notes_[name];
    bool repeated = false;
    if (short_mode_) {
      repeated = !printed_.insert(name).second;
      if (repeated) report_ += '*';
    }
    report_ += '\n';
    if (report_.size() > limit_) return false;
    if (repeated || calls.empty() || path_.contains(name)) return true;
    path_.insert(name);
    for (const std::string& call : calls) {
      auto def = first_definition_.find(call);
      static const std::vector<std::string> kNoCalls;
      if (!print_node(call, level + 1, def == first_definition_.end() ? kNoCalls : definitions_[def->second].calls))
        return false;
    }
    path_.erase(name);
    return true;
  }

  bool short_mode_, with_notes_;
  std::map<std::string, std::string> notes_;  // the last line for a name wins
  std::vector<Definition> definitions_;
  std::map<std::string, std::size_t> first_definition_;
  std::set<std::string> called_;
  std::set<std::string> printed_;
  std::set<std::string> path_;
  std::string report_;
  std::size_t limit_ = 0;
};

struct Run {
  std::string out, err;
  int status = -1;
  bool operator==(const Run&) const = default;
};

// The program's core the way its driver runs it: notes files first, then
// the call lists, the link pass and the report.
Run run_core(const Setup& setup) {
  Run run;
  common::Console console(&run.out, &run.err);
  run.status = common::run_guarded(console, callnest::out_of_memory(), [&] {
    callnest::NameEntries names;
    callnest::StringStore note_texts;
    callnest::NoteTable notes(note_texts);
    callnest::CallGraph graph(names);
    common::TextStream in;
    for (std::string_view file : setup.notes_files) {
      in.attach_memory(file);
      notes.read_notes(in);
    }
    callnest::ReportSettings settings{setup.short_mode, !setup.notes_files.empty()};
    try {
      for (std::string_view list : setup.call_lists) {
        in.attach_memory(list);
        graph.read_list(in);
      }
    } catch (const located_list::HeaderMet&) {
      // A located run: every list again, into the graph of functions.
      function_graph::Builder located;
      for (std::string_view list : setup.call_lists) {
        in.attach_memory(list);
        located_list::read(in, located);
      }
      callnest::LocatedPrinter(located.build(), notes, settings, console.out()).print_all();
      return 0;
    }
    graph.link_calls();
    if (settings.with_notes) notes.attach_to(names);
    callnest::Printer(graph, names, notes, settings, console.out()).print_all();
    return 0;
  });
  return run;
}

// Without short mode a shared subtree is printed wherever it is reached, so
// a small input can make a report of any size; beyond this the short mode
// stands in.
constexpr std::size_t kReportLimit = 1 << 20;

}  // namespace

// Layout of the input: a flags byte (bit 0: short mode, bits 1 and 2: a
// first and a second notes file follow, bit 3: a byte follows that tells
// where the call list is cut in two streams), the notes files as a two-byte
// length and their bytes, the cut byte, then the call list.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_checks::InputFields input(data, size);
  unsigned flags = input.byte();
  Setup setup;
  setup.short_mode = flags & 1;
  if (flags & 2) setup.notes_files.push_back(input.field());
  if (flags & 4) setup.notes_files.push_back(input.field());
  std::size_t cut = (flags & 8) ? input.byte() : 0;
  std::string_view list = input.rest();
  setup.call_lists = {list};
  if (cut != 0 && cut <= list.size()) setup.call_lists = {list.substr(0, cut), list.substr(cut)};

  if (fuzz_checks::may_be_located(list)) {
    // A tree written out in full can grow exponentially with the list.
    setup.short_mode = true;
    Run run = run_core(setup);
    expect(run.status == 0, "exit status not 0");
    expect(run.err.empty(), "unexpected message:", run.err);
    expect(run_core(setup) == run, "same input gave different bytes");
    return 0;
  }
  std::optional<std::string> expected = PlainReport(setup).print(kReportLimit);
  if (!expected) {
    setup.short_mode = true;
    expected = PlainReport(setup).print(kReportLimit);
    expect(expected.has_value(), "short report too long");
  }
  Run run = run_core(setup);
  expect(run.status == 0, "exit status not 0");
  expect(run.err.empty(), "unexpected message:", run.err);
  expect(run.out == *expected, "report differs from the reference");
  expect(run_core(setup) == run, "same input gave different bytes");
  return 0;
}
