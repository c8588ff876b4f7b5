#include "calldot/driver.h"

#include <limits>

#include "calldot/call_graph.h"
#include "calldot/dot_writer.h"
#include "common/text_stream.h"

namespace calldot {

namespace {

constexpr std::string_view kUsage = "usage: calldot [-x] [-f] [-r name]... [-d depth] [file]...\n";

// A depth is decimal digits only; one larger than any path is as good as
// no limit, so large values saturate instead of wrapping.
bool parse_depth(std::string_view text, std::uint64_t& depth) {
  if (text.empty()) return false;
  depth = 0;
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    unsigned digit = static_cast<unsigned>(c - '0');
    depth = depth > (kLargest - digit) / 10 ? kLargest : depth * 10 + digit;
  }
  return true;
}

// Reads every named call list, or standard input when none is named.
// Returns false when some file could not be opened.
bool read_inputs(const std::vector<std::string>& files, GraphBuilder& graph, common::Console& console) {
  common::TextStream stream;
  stream.report_read_errors(console);
  if (files.empty()) {
    stream.attach_fd(0);
    read_call_list(stream, graph);
    return true;
  }
  bool all_opened = true;
  for (const std::string& file : files) {
    if (!stream.open_file(file.c_str())) {
      console.message({"Cannot open ", file, "\n"});
      all_opened = false;
      continue;
    }
    read_call_list(stream, graph);
    stream.close();
  }
  return all_opened;
}

// Returns false when a name given with -r is in no line.
bool draw(GraphBuilder& builder, const Options& options, common::Console& console) {
  CallGraph graph = builder.finish();
  Selection selection = select_drawn(graph, options.rules);
  for (const std::string& root : selection.unknown_roots) console.message({"Unknown name ", root, "\n"});
  write_dot(console.out(), graph, selection, options.clusters);
  return selection.unknown_roots.empty();
}

int run(const Options& options, common::Console& console) {
  GraphBuilder builder;
  bool all_opened = read_inputs(options.files, builder, console);
  bool all_roots_known = draw(builder, options, console);
  return all_opened && all_roots_known ? 0 : 1;
}

}  // namespace

void draw_stream(common::TextStream& in, const Options& options, common::Console& console) {
  GraphBuilder builder;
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
          if (!parse_depth(value, depth)) {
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
  return common::run_guarded(console, out_of_memory, [&] {
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    Options options;
    std::string reason;
    if (!parse_options(args, options, reason)) {
      console.message({reason, kUsage});
      return 2;
    }
    return run(options, console);
  });
}

}  // namespace calldot
