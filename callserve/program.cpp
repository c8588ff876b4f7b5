/*
 * Reads the command line, then feeds messages from standard input to a Server and writes its
 * replies to standard output. callserve_main hands parse_options and a lambda to
 * run_parsed_program; the lambda builds a MessageReader on descriptor 0 and passes it to serve.
 * The table kOptions drives the reading of the options and is also what option_table gives out.
 */
#include "callserve/program.h"

#include "common/program_frame.h"
#include "common/thread_count.h"

namespace callserve {

namespace {

constexpr common::OptionRow kRows[] = {
    {.words = "-j", .value = "N", .help = "scan on N threads (default: one for each processor)",
     .completion = common::ValueCompletion::kNothing},
};

constexpr common::ProgramOptions kOptions{
    .program = "callserve",
    .operands = "",
    .about = "Answer an editor's call hierarchy, definition, reference and symbol requests (the Language\n"
             "Server Protocol on standard input and output) over the C sources of its workspace folder.\n",
    .rows = kRows,
};

bool parse_options(const std::vector<std::string_view>& args, ServerOptions& options, std::string& reason) {
  std::optional<std::size_t> end = common::read_options(args, kOptions, reason, [&](char, std::string_view value) {
    // -j is the one row of the table, so the callback need not look at the option's letter.
    if (!common::parse_thread_count(value, options.threads)) reason = "callserve: bad thread count " + std::string(value) + "\n";
    return reason.empty();
  });
  if (!end) return false;
  if (*end != args.size()) {
    reason = "callserve: unexpected operand " + std::string(args[*end]) + "\n";
    return false;
  }
  return true;
}

}  // namespace

int serve(MessageReader& reader, const ServerOptions& options, common::Output& out, common::Console& console) {
  Server server(
      options,
      [&](const std::string& body) {
        out.write(frame(body));
        // Flushed after each message, as a client waiting for a reply cannot wait for a buffer to
        // fill.
        out.flush();
      },
      [&](std::string_view line) { console.message({"callserve: ", line, "\n"}); });
  std::string body;
  while (!server.exit_status() && reader.next(body)) server.handle(body);
  // No exit status means that the reader stopped before an exit message came, which counts as a
  // failure.
  return server.exit_status().value_or(1);
}

const common::ProgramOptions& option_table() { return kOptions; }

int callserve_main(int argc, char** argv, common::Console& console) {
  common::Fatal out_of_memory(1, {"callserve: out of memory\n"});
  return common::run_parsed_program<ServerOptions>(
      argc, argv, kOptions, out_of_memory, console, parse_options, [&](const ServerOptions& options) {
        MessageReader reader(read_descriptor(0), [&](std::string_view line) {
          console.message({"callserve: ", line, "\n"});
        });
        return serve(reader, options, console.out(), console);
      });
}

}  // namespace callserve
