// callnest's reader, link pass and printer on arbitrary bytes: a call list
// read as one stream or two, with or without short mode, with no, one or two
// notes files, with a depth limit, and with trees of chosen names or their
// callers' trees. The report must be the one worked out the plain way, with
// the same messages and status, and the same for the same input.
#include <algorithm>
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

// A tree asked for with -r (callees) or -u (callers).
struct Request {
  bool callers;
  std::string name;
};

struct Setup {
  bool short_mode = false;
  std::uint64_t depth = UINT64_MAX;  // -d
  std::vector<std::string_view> notes_files;  // each one an -e
  std::vector<std::string_view> call_lists;
  std::vector<Request> requests;  // in command-line order
};

struct Run {
  std::string out, err;
  int status = -1;
  bool operator==(const Run&) const = default;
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
// definition of its name; a name on the path is not expanded again, nor
// one at the depth limit, which ends in " ...". A callers' tree lists below
// each name the functions whose shown call lines name it: those of the
// first definition of a name, or of any definition of a root, when a root
// reaches the caller.
class PlainReport {
 public:
  explicit PlainReport(const Setup& setup)
      : short_mode_(setup.short_mode), with_notes_(!setup.notes_files.empty()), depth_(setup.depth) {
    for (std::string_view file : setup.notes_files) read_notes(file);
    for (std::string_view list : setup.call_lists) read_list(list);
    for (const Definition& def : definitions_)
      for (const std::string& call : def.calls)
        if (first_definition_.contains(call)) called_.insert(call);
  }

  // The names of the lines read, in input order, for requests to pick from.
  const std::vector<std::string>& line_names() const { return line_names_; }

  // The run, or nothing when the report would be longer than limit bytes.
  std::optional<Run> run(const std::vector<Request>& requests, std::size_t limit) {
    limit_ = limit;
    Run run;
    run.status = 0;
    if (requests.empty()) {
      for (const Definition& def : definitions_) {
        if (called_.contains(def.name)) continue;
        if (!print_node(def.name, 0, def.calls, printed_)) return std::nullopt;
      }
    }
    for (const Request& request : requests) {
      if (!request.callers) {
        auto def = first_definition_.find(request.name);
        if (def == first_definition_.end()) continue;
        if (!print_node(request.name, 0, definitions_[def->second].calls, printed_)) return std::nullopt;
      } else if (known_.contains(request.name)) {
        if (!callers_) find_callers();
        if (!print_node(request.name, 0, callers_of(request.name), printed_upside_down_)) return std::nullopt;
      }
    }
    for (const Request& request : requests) {
      if (request.callers ? known_.contains(request.name) : first_definition_.contains(request.name)) continue;
      run.err += "Unknown name " + request.name + "\n";
      run.status = 1;
    }
    run.out = report_;
    return run;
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
      known_.insert(line);
      line_names_.push_back(line);
      int c;
      while ((c = in.get()) == '\t') {
        std::string call;
        in.read_line(call);  // nothing after a TAB at the very end: the empty name
        known_.insert(call);
        line_names_.push_back(call);
        def.calls.push_back(call);
      }
      in.unget(c);
      first_definition_.emplace(def.name, definitions_.size());
      definitions_.push_back(std::move(def));
    }
  }

  // Whether the calls of a definition are shown in the normal tree.
  bool shown(std::size_t def) const {
    const std::string& name = definitions_[def].name;
    return !called_.contains(name) || first_definition_.at(name) == def;
  }

  // The callers of every name, from the shown call lines of the functions
  // that some root reaches.
  void find_callers() {
    callers_.emplace();
    std::set<std::string> reached;
    std::vector<std::string> work;
    for (const Definition& def : definitions_)
      if (!called_.contains(def.name) && reached.insert(def.name).second) work.push_back(def.name);
    std::map<std::string, std::vector<std::size_t>> shown_definitions;
    for (std::size_t i = 0; i < definitions_.size(); ++i)
      if (shown(i)) shown_definitions[definitions_[i].name].push_back(i);
    while (!work.empty()) {
      std::string name = std::move(work.back());
      work.pop_back();
      for (std::size_t def : shown_definitions[name])
        for (const std::string& call : definitions_[def].calls)
          if (reached.insert(call).second) work.push_back(call);
    }
    for (std::size_t i = 0; i < definitions_.size(); ++i) {
      const Definition& def = definitions_[i];
      if (!shown(i) || !reached.contains(def.name)) continue;
      for (const std::string& call : def.calls) {
        std::vector<std::string>& list = (*callers_)[call];
        if (std::find(list.begin(), list.end(), def.name) == list.end()) list.push_back(def.name);
      }
    }
  }
  const std::vector<std::string>& callers_of(const std::string& name) const {
    static const std::vector<std::string> kNone;
    auto found = callers_->find(name);
    return found == callers_->end() ? kNone : found->second;
  }
  const std::vector<std::string>& list_of(const std::string& name, bool upside_down) const {
    if (upside_down) return callers_of(name);
    static const std::vector<std::string> kNoCalls;
    auto def = first_definition_.find(name);
    return def == first_definition_.end() ? kNoCalls : definitions_[def->second].calls;
  }

  // False when the report grows beyond its limit.
  bool print_node(const std::string& name, std::size_t level, const std::vector<std::string>& list,
                  std::set<std::string>& printed) {
    report_.append(level, '\t');
    report_ += name;
    if (with_notes_ && notes_.contains(name)) report_ += "\t# " + notes_[name];
    bool repeated = short_mode_ && printed.contains(name);
    bool leaf = repeated || list.empty() || path_.contains(name);
    bool cut = !leaf && level >= depth_;
    if (repeated) report_ += '*';
    if (cut) report_ += " ...";
    report_ += '\n';
    if (report_.size() > limit_) return false;
    if (short_mode_ && !cut) printed.insert(name);
    if (leaf || cut) return true;
    path_.insert(name);
    bool upside_down = &printed == &printed_upside_down_;
    for (const std::string& item : list)
      if (!print_node(item, level + 1, list_of(item, upside_down), printed)) return false;
    path_.erase(name);
    return true;
  }

  bool short_mode_, with_notes_;
  std::uint64_t depth_;
  std::map<std::string, std::string> notes_;  // the last line for a name wins
  std::vector<Definition> definitions_;
  std::map<std::string, std::size_t> first_definition_;
  std::set<std::string> called_;
  std::set<std::string> known_;  // every name of a line
  std::vector<std::string> line_names_;
  std::optional<std::map<std::string, std::vector<std::string>>> callers_;
  std::set<std::string> printed_, printed_upside_down_;
  std::set<std::string> path_;
  std::string report_;
  std::size_t limit_ = 0;
};

// The names of the requests looked up the way the driver does: -r names
// need a definition, -u names a line; the unknown ones are told after the
// report, and the status is then 1.
template <typename Unknown>
int tell_unknown(const Setup& setup, common::Console& console, Unknown unknown) {
  int status = 0;
  for (std::size_t i = 0; i < setup.requests.size(); ++i) {
    if (!unknown(i)) continue;
    console.message({"Unknown name ", setup.requests[i].name, "\n"});
    status = 1;
  }
  return status;
}

int print_located(const Setup& setup, const function_graph::Graph& graph, const callnest::NoteTable& notes,
                  callnest::ReportSettings settings, common::Console& console) {
  callnest::LocatedPrinter printer(graph, notes, settings, console.out());
  if (setup.requests.empty()) {
    printer.print_all();
    return 0;
  }
  std::vector<std::vector<function_graph::NodeId>> picks;
  for (const Request& request : setup.requests) {
    std::vector<function_graph::NodeId> nodes = graph.find(request.name);
    if (!request.callers) std::erase_if(nodes, [&](function_graph::NodeId id) { return !graph.node(id).defined; });
    std::sort(nodes.begin(), nodes.end());
    picks.push_back(std::move(nodes));
  }
  for (std::size_t i = 0; i < setup.requests.size(); ++i)
    for (function_graph::NodeId node : picks[i]) {
      if (setup.requests[i].callers) {
        printer.print_callers(node);
      } else {
        printer.print_callees(node);
      }
    }
  return tell_unknown(setup, console, [&](std::size_t i) { return picks[i].empty(); });
}

int print_plain(const Setup& setup, callnest::CallGraph& graph, callnest::NameEntries& names,
                callnest::NoteTable& notes, callnest::ReportSettings settings, common::Console& console) {
  std::vector<callnest::NameId> ids;
  for (const Request& request : setup.requests) ids.push_back(names.find(request.name));
  names.end_reading();
  graph.link_calls();
  if (settings.with_notes) notes.attach_to(names);
  callnest::Printer printer(graph, names, notes, settings, console.out());
  if (setup.requests.empty()) {
    printer.print_all();
    return 0;
  }
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i] != callnest::kNone && !setup.requests[i].callers && names[ids[i]].first_def == callnest::kNone)
      ids[i] = callnest::kNone;
  std::optional<callnest::CallerIndex> callers;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == callnest::kNone) continue;
    if (!setup.requests[i].callers) {
      printer.print_callees(ids[i]);
      continue;
    }
    if (!callers) callers.emplace(graph, names);
    printer.print_callers(ids[i], *callers);
  }
  return tell_unknown(setup, console, [&](std::size_t i) { return ids[i] == callnest::kNone; });
}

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
    callnest::ReportSettings settings{setup.short_mode, !setup.notes_files.empty(), setup.depth};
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
      return print_located(setup, located.build(), notes, settings, console);
    }
    return print_plain(setup, graph, names, notes, settings, console);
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
// where the call list is cut in two streams, bit 4: a depth byte follows,
// bits 5 and 6: how many -r or -u follow), the notes files as a two-byte
// length and their bytes, the cut byte, the depth byte, the requests, then
// the call list. A request is a byte (bit 0: -u, bit 1: the name is that
// of the line whose number the next byte gives, else a field follows that
// holds the name).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_checks::InputFields input(data, size);
  unsigned flags = input.byte();
  Setup setup;
  setup.short_mode = flags & 1;
  if (flags & 2) setup.notes_files.push_back(input.field());
  if (flags & 4) setup.notes_files.push_back(input.field());
  std::size_t cut = (flags & 8) ? input.byte() : 0;
  if (flags & 16) setup.depth = input.byte();
  struct Asked {
    unsigned how;
    unsigned line;
    std::string_view name;
  };
  std::vector<Asked> asked;
  for (unsigned count = (flags >> 5) & 3; count > 0; --count) {
    unsigned how = input.byte();
    if (how & 2) {
      asked.push_back({how, input.byte(), {}});
    } else {
      asked.push_back({how, 0, input.field()});
    }
  }
  std::string_view list = input.rest();
  setup.call_lists = {list};
  if (cut != 0 && cut <= list.size()) setup.call_lists = {list.substr(0, cut), list.substr(cut)};
  const std::vector<std::string> line_names = PlainReport(setup).line_names();
  for (const Asked& request : asked) {
    std::string name(request.name);
    if ((request.how & 2) && !line_names.empty()) name = line_names[request.line % line_names.size()];
    setup.requests.push_back({static_cast<bool>(request.how & 1), name});
  }

  if (fuzz_checks::may_be_located(list)) {
    // A tree written out in full can grow exponentially with the list.
    setup.short_mode = true;
    Run run = run_core(setup);
    expect(run.status == 0 || !setup.requests.empty(), "exit status not 0");
    // Some of the names asked for may be unknown, each told once, in order.
    bool told_right = false;
    for (unsigned unknown = 0; unknown < (1u << setup.requests.size()); ++unknown) {
      std::string told;
      for (std::size_t i = 0; i < setup.requests.size(); ++i)
        if (unknown >> i & 1) told += "Unknown name " + setup.requests[i].name + "\n";
      told_right = told_right || told == run.err;
    }
    expect(told_right, "unexpected message:", run.err);
    expect(run.status == (run.err.empty() ? 0 : 1), "exit status not that of the messages");
    expect(run_core(setup) == run, "same input gave different bytes");
    return 0;
  }
  std::optional<Run> expected = PlainReport(setup).run(setup.requests, kReportLimit);
  if (!expected) {
    setup.short_mode = true;
    expected = PlainReport(setup).run(setup.requests, kReportLimit);
    expect(expected.has_value(), "short report too long");
  }
  Run run = run_core(setup);
  expect(run.status == expected->status, "exit status differs from the reference");
  expect(run.err == expected->err, "messages differ from the reference:", run.err);
  expect(run.out == expected->out, "report differs from the reference");
  expect(run_core(setup) == run, "same input gave different bytes");
  return 0;
}
