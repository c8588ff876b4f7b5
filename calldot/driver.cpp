#include "calldot/driver.h"

#include "calldot/call_graph.h"
#include "calldot/dot_writer.h"
#include "common/program_frame.h"
#include "common/text_stream.h"

namespace calldot {

namespace {


constexpr std::string_view kHelp =
    "usage: calldot [-x] [-f] [-r name]... [-d depth] [file]...\n"
    "Write the call graph of call lists as a Graphviz digraph.\n"
    "  -r NAME    draw only what the function NAME reaches (repeatable)\n"
    "  -d N       stop N calls away from the roots\n"
    "  -x         leave out names that no definition line defines\n"
    "  -f         group the functions of each source file in a cluster\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

// Beyond this many nodes dot takes minutes or more, so a whole graph of
// that size gets a hint on how to cut it.
constexpr std::size_t kLargeGraph = 2000;

// Returns false when a name given with -r is in no line.
bool draw(GraphBuilder& builder, const Options& options, common::Console& console) {
  CallGraph graph = builder.finish();
  Selection selection = select_drawn(graph, options.rules);
  for (const std::string& root : selection.unknown_roots) console.message({"Unknown name ", root, "\n"});
  if (options.rules.roots.empty() && !options.rules.depth) {
    GraphSize size = drawn_size(graph, selection);
    if (size.nodes > kLargeGraph)
      console.message({"calldot: the graph has ", std::to_string(size.nodes), " nodes and ", std::to_string(size.edges),
                       " edges, more than dot lays out quickly; draw a part of it with -r NAME -d N\n"});
  }
  write_dot(console.out(), graph, selection, options.clusters);
  return selection.unknown_roots.empty();
}

int run(const Options& options, common::Console& console) {
  GraphBuilder builder(options.clusters);
  bool all_opened = common::read_files_or_standard_input(options.files, console,
                                                          [&](common::TextStream& in) { read_call_list(in, builder); });
  bool all_roots_known = draw(builder, options, console);
  return all_opened && all_roots_known ? 0 : 1;
}

}  // namespace

void draw_stream(common::TextStream& in, const Options& options, common::Console& console) {
  GraphBuilder builder(options.clusters);
  read_call_list(in, builder);
  draw(builder, options, console);
}

// Options come first, in the usual form: letters may be grouped (-xf), and
// a value may follow its letter directly (-rmain, -d2) or be the next
// argument. "--" ends the options; so does the first argument that does
// not begin with "-", or is "-" alone.
bool parse_options(const std::vector<std::string_view>& args, Options& options, std::string& reason) {
  std::size_t next = 0;
  while (next < args.size()) {
    std::string_view arg = args[next];
    if (arg.size() < 2 || arg[0] != '-') break;
    ++next;
    if (arg == "--") break;
    for (std::size_t at = 1; at < arg.size(); ++at) {
      char letter = arg[at];
      if (letter == 'x') {
        options.rules.defined_only = true;
      } else if (letter == 'f') {
        options.clusters = true;
      } else if (letter == 'r' || letter == 'd') {
        std::string_view value;
        if (at + 1 < arg.size()) {
          value = arg.substr(at + 1);
        } else if (next < args.size()) {
          value = args[next++];
        } else {
          reason = std::string("calldot: option -") + letter + " needs a value\n";
          return false;
        }
        if (letter == 'r') {
          options.rules.roots.emplace_back(value);
        } else {
          std::uint64_t depth;
          if (!common::parse_count(value, depth)) {
            reason = "calldot: bad depth " + std::string(value) + "\n";
            return false;
          }
          options.rules.depth = depth;
        }
        break;  // the value used up the rest of the argument
      } else {
        reason = std::string("calldot: unknown option -") + letter + "\n";
        return false;
      }
    }
  }
  options.files.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  return true;
}

int calldot_main(int argc, char** argv, common::Console& console) {
  common::Fatal out_of_memory(1, {"calldot: out of memory\n"});
  return common::run_program(argc, argv, "calldot", kHelp, out_of_memory, console, [&](const auto& args) {
    Options options;
    std::string reason;
    if (!parse_options(args, options, reason)) return common::refuse_command_line(console, reason, kHelp);
    return run(options, console);
  });
}

}  // namespace calldot
