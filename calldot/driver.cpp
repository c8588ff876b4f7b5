/*
 * Turns a command line into a drawn call graph and an exit status. The inputs are read once, with
 * a builder ready for each of the two list formats, and the format that was found decides which
 * builder's graph is drawn. Either way the steps are the same: build the graph, select what to
 * draw, tell the console of unknown roots or of a large graph, then write the digraph to the
 * console's output. A single flag, passed back up through these steps, joins the result of opening
 * the inputs in the exit status.
 */
#include "calldot/driver.h"

#include <optional>

#include "calldot/call_graph.h"
#include "calldot/dot_writer.h"
#include "calldot/located_dot.h"
#include "common/link_paths.h"
#include "common/link_template.h"
#include "common/option_table.h"
#include "common/program_frame.h"
#include "common/report_inputs.h"
#include "common/text_stream.h"

namespace calldot {

namespace {

// Each letter here needs a case in the lambda of parse_options. That switch has no default and
// returns true after it, so a row without a case would be accepted there and do nothing.
constexpr common::OptionRow kRows[] = {
    {.words = "-x", .help = "leave out names that no definition line defines"},
    {.words = "-f", .help = "group the functions of each source file in a cluster"},
    {.words = "-p", .help = "leave out the calls through fields (function pointers)"},
    {.words = "-r", .value = "NAME", .help = "draw only what the function NAME reaches (repeatable)",
     .repeatable = true, .completion = common::ValueCompletion::kDefinedNames},
    {.words = "-d", .value = "N", .help = "stop N calls away from the roots",
     .completion = common::ValueCompletion::kNothing},
    {.words = "-L", .value = "URL", .help = "link each function to its line by URL: {path}, {abspath}, {line}",
     .completion = common::ValueCompletion::kNothing},
};

constexpr common::ProgramOptions kOptions{
    .program = "calldot",
    .operands = "[CALL-LIST]...",
    .about = "Write the call graph of call lists as a Graphviz digraph.\n",
    .rows = kRows,
};

// Beyond this many nodes dot takes minutes or more, so a whole graph of
// that size gets a hint on how to cut it.
constexpr std::size_t kLargeGraph = 2000;

// A whole graph of more than kLargeGraph nodes gets the hint.
template <typename Graph>
void hint_if_large(const Graph& graph, const Selection& selection, const Options& options, common::Console& console) {
  // The depth is an optional, so -d 0 counts as a limit too and gives no hint. Returning here also
  // spares the walk over the edges in drawn_size.
  if (!options.rules.roots.empty() || options.rules.depth) return;
  GraphSize size = drawn_size(graph, selection);
  // The limit itself is still quiet: 2000 drawn nodes give no message, 2001 do. Nodes that -x
  // leaves out are not counted.
  if (size.nodes > kLargeGraph)
    console.message({"calldot: the graph has ", std::to_string(size.nodes), " nodes and ", std::to_string(size.edges),
                     " edges, more than dot lays out quickly; draw a part of it with -r NAME -d N\n"});
}

// Returns false when a name given with -r picks nothing.
template <typename Graph>
bool select_and_hint(const Graph& graph, const Options& options, common::Console& console, Selection& selection) {
  // The type of the graph picks the overload of select_drawn, and likewise of drawn_size, so the
  // plain and the located path share this function.
  selection = select_drawn(graph, options.rules);
  for (const std::string& message : selection.unknown_roots) console.message({message});
  hint_if_large(graph, selection, options, console);
  return selection.unknown_roots.empty();
}

// An unknown root does not stop the drawing: the digraph of the roots that were found is still
// written, and only the returned flag tells the caller.
bool draw(GraphBuilder& builder, const Options& options, common::Console& console) {
  builder.cuts().tell(console);
  CallGraph graph = builder.finish();
  Selection selection;
  bool all_roots_known = select_and_hint(graph, options, console, selection);
  write_dot(console.out(), graph, selection, options.clusters);
  return all_roots_known;
}

// {abspath} is made against the current directory; where that cannot be
// told, the path stays as given.
std::optional<common::LinkTemplate> link_template(const Options& options) {
  if (!options.link_template) return std::nullopt;
  std::string directory;
  // The current directory is looked up only for a template that has {abspath}; for the others it
  // stays empty and is not used by the link.
  if (common::LinkTemplate::uses_absolute_path(*options.link_template)) directory = common::current_directory();
  return common::LinkTemplate(*options.link_template, directory);
}

bool draw_located(function_graph::Builder& builder, const Options& options, common::Console& console) {
  function_graph::Graph graph = builder.build();
  // With -r the lookups must stay, because the selection finds each root by name in this graph.
  // This has to be settled before select_and_hint runs.
  if (options.rules.roots.empty()) graph.forget_lookups();  // no name to find
  graph.keep_only_callees();
  Selection selection;
  bool all_roots_known = select_and_hint(graph, options, console, selection);
  std::optional<common::LinkTemplate> links = link_template(options);
  write_dot(console.out(), graph, selection, options.clusters, links ? &*links : nullptr);
  return all_roots_known;
}

// Reads the inputs, plain or located, and draws them. drawn_as_asked is
// false when a name given with -r picks nothing, or when a located list on
// standard input could not be read again and nothing was drawn.
common::InputsResult read_and_draw(const Options& options, common::TextStream& standard_input,
                                   common::Console& console, bool& drawn_as_asked) {
  // Which format the inputs have is known only after reading, so both builders exist beforehand
  // and one of them is left without use.
  GraphBuilder builder(options.clusters);
  function_graph::Builder located;
  // Set before the reading starts. -p reaches the located builder only; the plain one is not told
  // of it.
  located.set_field_links(!options.without_field_calls);
  common::InputsResult inputs =
      common::read_inputs(options.files, standard_input, console, {.program = "calldot"},
                          [&](common::TextStream& in) { read_call_list(in, builder); }, located);
  switch (inputs.read) {
    case common::InputsRead::kLocated: drawn_as_asked = draw_located(located, options, console); break;
    case common::InputsRead::kRefused: drawn_as_asked = false; break;
    default: drawn_as_asked = draw(builder, options, console); break;
  }
  return inputs;
}

int run(const Options& options, common::Console& console) {
  common::TextStream standard_input;
  standard_input.report_read_errors(console);
  // Descriptor 0 is attached only when no file is named; otherwise the stream is handed on
  // unattached.
  if (options.files.empty()) standard_input.attach_fd(0);
  bool drawn_as_asked = false;
  common::InputsResult inputs = read_and_draw(options, standard_input, console, drawn_as_asked);
  // Status 0 needs both flags. A graph may well have been written when the status is 1, for
  // example when one of two inputs did not open.
  return inputs.all_opened && drawn_as_asked ? 0 : 1;
}

}  // namespace

void draw_stream(common::TextStream& in, const Options& options, common::Console& console) {
  // The copy drops the file names so that read_inputs is left with the given stream, whatever the
  // caller's options name. The flag for unknown roots is dropped as well, since this function
  // returns nothing.
  Options from_stream = options;
  from_stream.files.clear();
  bool drawn_as_asked = false;
  read_and_draw(from_stream, in, console, drawn_as_asked);
}

const common::ProgramOptions& option_table() { return kOptions; }

// Options come first, in the usual form (common::read_options).
bool parse_options(const std::vector<std::string_view>& args, Options& options, std::string& reason) {
  // Takes one option at a time; returning false rejects the command line, and reason must be set
  // before that.
  auto take = [&](char letter, std::string_view value) {
    switch (letter) {
      case 'x': options.rules.defined_only = true; break;
      case 'f': options.clusters = true; break;
      case 'p': options.without_field_calls = true; break;
      case 'r': options.rules.roots.emplace_back(value); break;
      case 'L': options.link_template = std::string(value); break;
      case 'd': {
        std::uint64_t depth;
        if (!common::parse_count(value, depth)) {
          reason = "calldot: bad depth " + std::string(value) + "\n";
          return false;
        }
        options.rules.depth = depth;
        break;
      }
    }
    return true;
  };
  std::optional<std::size_t> files = common::read_options(args, kOptions, reason, take);
  if (!files) return false;
  // The result is the index of the first operand: for the arguments -x a b it is 1, and files
  // becomes a and b. Without operands the range is empty, and run turns to standard input.
  options.files.assign(args.begin() + static_cast<std::ptrdiff_t>(*files), args.end());
  return true;
}

int calldot_main(int argc, char** argv, common::Console& console) {
  // Made before the options are parsed, so it is in place before the run starts to build its lists
  // and graphs. The 1 matches the status of the other failures.
  common::Fatal out_of_memory(1, {"calldot: out of memory\n"});
  return common::run_parsed_program<Options>(argc, argv, kOptions, out_of_memory, console, parse_options,
                                             [&](const Options& options) { return run(options, console); });
}

}  // namespace calldot
