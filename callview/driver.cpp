#include "callview/driver.h"

#include "callview/page_writer.h"
#include "callview/view_graph.h"
#include "common/program_frame.h"

namespace callview {

namespace {

constexpr std::string_view kHelp =
    "usage: callview [-e NOTES]... [CALL-LIST]...\n"
    "Write the call graph of call lists as one HTML page to explore in a browser.\n"
    "  -e NOTES   show the notes of a file of name<TAB>text lines (repeatable)\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

int run(const Options& options, common::Console& console) {
  ViewBuilder builder;
  common::TextStream stream;
  stream.report_read_errors(console);
  for (const std::string& file : options.notes_files) {
    if (!stream.open_file(file.c_str())) {
      console.message({"Cannot open ", file, "\n"});
      return 1;
    }
    builder.read_notes(stream);
    stream.close();
  }
  bool all_opened = common::read_files_or_standard_input(options.files, console,
                                                          [&](common::TextStream& in) { read_call_list(in, builder); });
  write_page(console.out(), builder.finish());
  return all_opened ? 0 : 1;
}

}  // namespace

void view_stream(common::TextStream& in, std::string_view notes, common::Console& console) {
  ViewBuilder builder;
  common::TextStream notes_stream;
  notes_stream.attach_memory(notes);
  builder.read_notes(notes_stream);
  read_call_list(in, builder);
  write_page(console.out(), builder.finish());
}

// Options come first: -e with its value right after the letter (-eNOTES)
// or as the next argument. "--" ends the options; so does the first
// argument that does not begin with "-", or is "-" alone.
bool parse_options(const std::vector<std::string_view>& args, Options& options, std::string& reason) {
  std::size_t next = 0;
  while (next < args.size()) {
    std::string_view arg = args[next];
    if (arg.size() < 2 || arg[0] != '-') break;
    ++next;
    if (arg == "--") break;
    if (arg[1] != 'e') {
      reason = std::string("callview: unknown option -") + arg[1] + "\n";
      return false;
    }
    if (arg.size() > 2) {
      options.notes_files.emplace_back(arg.substr(2));
    } else if (next < args.size()) {
      options.notes_files.emplace_back(args[next++]);
    } else {
      reason = "callview: option -e needs a value\n";
      return false;
    }
  }
  options.files.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  return true;
}

int callview_main(int argc, char** argv, common::Console& console) {
  common::Fatal out_of_memory(1, {"callview: out of memory\n"});
  return common::run_program(argc, argv, "callview", kHelp, out_of_memory, console, [&](const auto& args) {
    Options options;
    std::string reason;
    if (!parse_options(args, options, reason)) return common::refuse_command_line(console, reason, kHelp);
    return run(options, console);
  });
}

}  // namespace callview
