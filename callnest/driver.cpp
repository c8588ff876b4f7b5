#include "callnest/driver.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callnest/call_graph.h"
#include "callnest/callers.h"
#include "callnest/located_printer.h"
#include "callnest/names.h"
#include "callnest/notes.h"
#include "callnest/printer.h"
#include "common/function_graph.h"
#include "common/option_table.h"
#include "common/program_frame.h"
#include "common/report_inputs.h"
#include "common/text_stream.h"

namespace callnest {

namespace {

// The options as --help and the completion show them; read_options reads
// them in the program's own way.
constexpr common::OptionRow kRows[] = {
    {.words = "-s -c", .help = "short mode: expand each function once, end later appearances in *"},
    {.words = "-e", .value = "NOTES", .help = "add the notes of a file of name<TAB>text lines", .repeatable = true},
    {.words = "-r", .value = "NAME", .help = "print only the tree of NAME, each function expanded once (repeatable)",
     .repeatable = true, .completion = common::ValueCompletion::kDefinedNames},
    {.words = "-u", .value = "NAME", .help = "print the callers' tree of NAME, upside down, the same way (repeatable)",
     .repeatable = true, .completion = common::ValueCompletion::kAllNames},
    {.words = "-p", .help = "with located lists, leave out the calls through fields (function pointers)"},
    {.words = "-d", .value = "N", .help = "expand at most N levels below each root; a cut name ends in \" ...\"",
     .completion = common::ValueCompletion::kNothing},
    {.words = "-a", .help = "with -r or -u: expand each function wherever it appears"},
};

constexpr common::ProgramOptions kOptions{
    .program = "callnest",
    .operands = "[CALL-LIST]...",
    .about = "Print the call hierarchy of call lists as an indented tree.\n",
    .rows = kRows,
};

// A tree asked for with -r (callees) or -u (callers).
struct TreeRequest {
  bool callers;
  std::string name;
};

// A tree asked for by name is printed in short mode unless -a asks for
// every expansion: a function called from many places would otherwise
// have its tree written out again at each of them, which can run to
// billions of lines.
constexpr std::string_view kShortTreesNote =
    "callnest: each function is expanded once, where it first appears; a later line of it ends in *. "
    "-a expands every line\n";

class Driver {
 public:
  explicit Driver(common::Console& console) : console_(console) { stream_.report_read_errors(console); }

  int run(const std::vector<std::string_view>& args);

 private:
  int read_options(const std::vector<std::string_view>& args, std::size_t& at);
  common::InputsRead read_call_lists(const std::vector<std::string>& files, function_graph::Builder& located);
  int print_plain();
  // ids: the id of each request's name, or kNone.
  int print_requests(std::vector<NameId>& ids);
  int print_located(const function_graph::Graph& graph);
  // Tells, after trees that short mode by default has shortened, how to
  // have them whole.
  void note_short_trees(bool marked) {
    if (short_by_default_ && marked) console_.message({kShortTreesNote});
  }
  // Tells every request that unknown(i) finds unknown, in the message that
  // message(name) gives; the status.
  template <typename Unknown, typename Message>
  int tell_unknown(Unknown unknown, Message message);

  common::Console& console_;
  common::TextStream stream_;
  NameEntries names_;
  StringStore note_texts_;
  NoteTable notes_{note_texts_};
  CallGraph graph_{names_};
  ReportSettings settings_;
  std::vector<TreeRequest> requests_;  // in command-line order
  bool full_trees_ = false;            // -a
  // Short mode taken because trees were asked for without -s or -a.
  bool short_by_default_ = false;
  bool link_fields_ = true;            // not -p
};

// Reads the options from the front of the command line; at is left on the
// first file name. Returns 0, or the exit status when the run must end.
int Driver::read_options(const std::vector<std::string_view>& args, std::size_t& at) {
  for (; at < args.size() && !args[at].empty() && args[at][0] == '-'; ++at) {
    char letter = args[at].size() > 1 ? args[at][1] : '\0';  // the rest is not looked at
    if (letter == 's' || letter == 'c') {
      settings_.short_mode = true;
    } else if (letter == 'p') {
      link_fields_ = false;
    } else if (letter == 'e') {
      settings_.with_notes = true;
      if (at + 1 == args.size()) {
        console_.message({"Missing notes file name after -e\n"});
        return 1;
      }
      std::string name(args[++at]);
      if (!stream_.open_file(name.c_str())) {
        console_.message({"Cannot open ", name, "\n"});
        return 1;
      }
      notes_.read_notes(stream_);
      stream_.close();
    } else if (letter == 'a') {
      full_trees_ = true;
    } else if (letter == 'r' || letter == 'u' || letter == 'd') {
      // The value may follow the letter directly (-rmain, -d3).
      std::string_view value;
      if (args[at].size() > 2) {
        value = args[at].substr(2);
      } else if (at + 1 < args.size()) {
        value = args[++at];
      } else {
        std::string_view option = letter == 'r' ? "-r" : letter == 'u' ? "-u" : "-d";
        console_.message({"Missing ", letter == 'd' ? "depth" : "function name", " after ", option, "\n"});
        return 1;
      }
      if (letter != 'd') {
        requests_.push_back({letter == 'u', std::string(value)});
      } else if (!common::parse_count(value, settings_.depth)) {
        console_.message({"Bad depth ", value, "\n"});
        return 1;
      }
    }
    // Any other letter, or a lone hyphen, is ignored.
  }
  return 0;
}

// Plain lists are read into the name graph; once a located list shows up,
// every input goes to the function graph instead.
common::InputsRead Driver::read_call_lists(const std::vector<std::string>& files, function_graph::Builder& located) {
  if (files.empty()) stream_.attach_fd(0);
  common::InputsResult result =
      common::read_inputs(files, stream_, console_, {.program = "callnest", .cannot_open = "cannot open "},
                          [this](common::TextStream& in) { graph_.read_list(in); }, located);
  if (files.empty()) stream_.close();
  return result.read;
}

int Driver::run(const std::vector<std::string_view>& args) {
  std::size_t at = 0;
  if (int status = read_options(args, at)) return status;
  short_by_default_ = !requests_.empty() && !settings_.short_mode && !full_trees_;
  if (short_by_default_) settings_.short_mode = true;
  function_graph::Builder located;
  located.set_field_links(link_fields_);
  switch (read_call_lists({args.begin() + static_cast<std::ptrdiff_t>(at), args.end()}, located)) {
    case common::InputsRead::kRefused:
      return 1;
    case common::InputsRead::kLocated:
      return print_located(located.build());
    default:
      return print_plain();
  }
}

int Driver::print_plain() {
  // The names asked for are found while the index is there; the entries
  // that the links fill are made once it has been freed.
  std::vector<NameId> ids;
  for (const TreeRequest& request : requests_) ids.push_back(names_.find(request.name));
  names_.end_reading();
  graph_.link_calls();
  if (settings_.with_notes) notes_.attach_to(names_);
  if (requests_.empty()) {
    Printer(graph_, names_, notes_, settings_, console_.out()).print_all();
    return 0;
  }
  return print_requests(ids);
}

// The trees of the -r and -u names in the order given. A name needs some
// line that holds it: a -r name that is only called is a leaf, its tree
// one line. Every other name is told after the report, and the status is
// then 1.
int Driver::print_requests(std::vector<NameId>& ids) {
  std::optional<CallerIndex> callers;
  Printer printer(graph_, names_, notes_, settings_, console_.out());
  for (std::size_t i = 0; i < requests_.size(); ++i) {
    if (ids[i] == kNone) continue;
    if (!requests_[i].callers) {
      printer.print_callees(ids[i]);
      continue;
    }
    if (!callers) callers.emplace(graph_, names_);
    printer.print_callers(ids[i], *callers);
  }
  note_short_trees(printer.marked_repeats());
  return tell_unknown([&](std::size_t i) { return ids[i] == kNone; },
                      [](std::string_view name) { return function_graph::unknown_name(name); });
}

template <typename Unknown, typename Message>
int Driver::tell_unknown(Unknown unknown, Message message) {
  int status = 0;
  for (std::size_t i = 0; i < requests_.size(); ++i) {
    if (!unknown(i)) continue;
    console_.message({message(requests_[i].name)});
    status = 1;
  }
  return status;
}

// A located run: the same report of functions. A -r name picks the defined
// functions it names, or where it has none its library node, a leaf; a -u
// name any node; "name (file)" picks one. The trees of one name follow in
// the order of first definition, which is the order of the nodes, a
// library name last.
int Driver::print_located(const function_graph::Graph& graph) {
  LocatedPrinter printer(graph, notes_, settings_, console_.out());
  if (requests_.empty()) {
    printer.print_all();
    return 0;
  }
  std::vector<std::vector<function_graph::NodeId>> picks;
  for (const TreeRequest& request : requests_) {
    std::vector<function_graph::NodeId> nodes = graph.find(request.name);
    auto defined = [&](function_graph::NodeId id) { return graph.node(id).defined; };
    if (!request.callers && std::any_of(nodes.begin(), nodes.end(), defined))
      std::erase_if(nodes, [&](function_graph::NodeId id) { return !defined(id); });
    std::sort(nodes.begin(), nodes.end());
    picks.push_back(std::move(nodes));
  }
  for (std::size_t i = 0; i < requests_.size(); ++i) {
    for (function_graph::NodeId node : picks[i]) {
      if (requests_[i].callers)
        printer.print_callers(node);
      else
        printer.print_callees(node);
    }
  }
  note_short_trees(printer.marked_repeats());
  return tell_unknown([&](std::size_t i) { return picks[i].empty(); },
                      [&](std::string_view name) { return graph.unknown_name(name); });
}

}  // namespace

const common::ProgramOptions& option_table() { return kOptions; }

int callnest_main(int argc, char** argv, common::Console& console) {
  return common::run_program(argc, argv, kOptions, out_of_memory(), console, [&](const auto& args) {
    Driver driver(console);
    return driver.run(args);
  });
}

}  // namespace callnest
