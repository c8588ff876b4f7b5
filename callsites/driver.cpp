#include "callsites/driver.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "callsites/sites.h"
#include "common/call_list.h"
#include "common/line_piece.h"
#include "common/located_list.h"
#include "common/one_name_lines.h"
#include "common/option_table.h"
#include "common/program_frame.h"
#include "common/report_inputs.h"

namespace callsites {

namespace {

constexpr common::OptionRow kRows[] = {
    {.words = "-d", .help = "write the definition lines of NAME instead"},
    {.words = "-c", .help = "write the calls that NAME makes instead"},
    {.words = "-p", .help = "leave out the calls through fields (function pointers)"},
};

constexpr common::ProgramOptions kOptions{
    .program = "callsites",
    .operands = "NAME [CALL-LIST]...",
    .about = "Write the call sites of NAME as FILE:LINE: lines for an editor's jump list.\n"
             "NAME is a function name, or \"name (file)\" for the one of that file.\n",
    .rows = kRows,
};

// A plain list has no line numbers to jump to: its lines are read only to
// find out that no located list follows.
struct IgnoredLines final : call_list::LineSink {
  void add_lines(std::span<const call_list::Line>) override {}
};

// Whether a plain file of that name begins with the header line of a
// located list: the name and the call lists were given the wrong way round.
bool is_located_list(const std::string& name) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(name, error)) return false;
  std::ifstream file(name, std::ios::binary);
  std::string first(located_list::kHeader.size() + 1, '\0');
  file.read(first.data(), static_cast<std::streamsize>(first.size()));
  return file.gcount() == static_cast<std::streamsize>(first.size()) && first.starts_with(located_list::kHeader) &&
         (first.back() == '\n' || first.back() == '\r');
}

constexpr std::string_view kSwapped =
    " is a located call list, not a function name: the name comes first, as in callsites NAME CALL-LIST...\n";

int run(const Options& options, common::Console& console) {
  // A call list named alone on a terminal would leave the program waiting
  // for a list to be typed: the list was taken for the name.
  if (options.files.empty() && isatty(0) && is_located_list(options.name)) {
    console.message({"callsites: ", options.name, kSwapped});
    return 1;
  }
  common::TextStream standard_input;
  standard_input.report_read_errors(console);
  if (options.files.empty()) standard_input.attach_fd(0);
  IgnoredLines ignored;
  function_graph::Builder builder;
  builder.set_field_links(!options.without_field_calls);
  // Every question is about one name: the graph is given only the lines
  // that its answer needs.
  using Question = function_graph::OneNameLines::Question;
  function_graph::OneNameLines lines(builder, options.name,
                                     options.definitions ? Question::kDefinitions
                                     : options.callees   ? Question::kCallees
                                                         : Question::kCallSites);
  common::InputsResult inputs = common::read_inputs(
      options.files, standard_input, console, {.program = "callsites"},
      [&](common::TextStream& in) { call_list::read(in, {.piece_length = common::kPieceLength}, ignored); }, lines);
  if (inputs.read == common::InputsRead::kRefused) return 1;
  if (inputs.read != common::InputsRead::kLocated) {
    if (is_located_list(options.name)) {
      console.message({"callsites: ", options.name, kSwapped});
      return 1;
    }
    console.message({"callsites: no line numbers in these call lists: make them with callscan -n\n"});
    return 1;
  }
  lines.finish();
  bool known = write_jump_list(builder.build(), options, console);
  return known && inputs.all_opened ? 0 : 1;
}

}  // namespace

bool write_jump_list(const function_graph::Graph& graph, const Options& options, common::Console& console) {
  std::vector<function_graph::NodeId> picked = graph.find(options.name);
  if (picked.empty()) {
    console.message({graph.unknown_name(options.name)});
    return false;
  }
  write_sites(console.out(), options.definitions ? definition_sites(graph, picked)
                             : options.callees   ? callee_sites(graph, picked)
                                                 : call_sites(graph, picked));
  return true;
}

const common::ProgramOptions& option_table() { return kOptions; }

// Options come first, in the usual form (common::read_options); the name
// follows, then the call lists.
bool parse_options(const std::vector<std::string_view>& args, Options& options, std::string& reason) {
  std::optional<std::size_t> name = common::read_options(args, kOptions, reason, [&](char letter, std::string_view) {
    if (letter == 'p') {
      options.without_field_calls = true;
      return true;
    }
    (letter == 'd' ? options.definitions : options.callees) = true;
    if (options.definitions && options.callees) reason = "callsites: -c and -d do not go together\n";
    return reason.empty();
  });
  if (!name) return false;
  std::size_t next = *name;
  if (next == args.size()) {
    reason = "callsites: missing NAME\n";
    return false;
  }
  options.name = args[next++];
  options.files.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  return true;
}

// The out-of-memory report is set up before the arguments are parsed, and is handed to the frame
// that runs both parsing and run.
int callsites_main(int argc, char** argv, common::Console& console) {
  common::Fatal out_of_memory(1, {"callsites: out of memory\n"});
  return common::run_parsed_program<Options>(argc, argv, kOptions, out_of_memory, console, parse_options,
                                             [&](const Options& options) { return run(options, console); });
}

}  // namespace callsites
