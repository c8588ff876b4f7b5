/*
 * Turns a command line into one HTML page on the console's output. parse_options fills Options,
 * run reads the notes files, and view then has the call lists read with two builders at hand, a
 * plain one and a located one; the kind of input found decides which of them makes the page. Notes
 * come before any call list, so a notes file that cannot be opened ends the program before a page
 * is begun. view_stream enters at view with an open stream and no options.
 */
#include "callview/driver.h"

#include "callview/located_page.h"
#include "callview/page_writer.h"
#include "callview/view_graph.h"
#include "common/link_paths.h"
#include "common/notes_file.h"
#include "common/option_table.h"
#include "common/program_frame.h"
#include "common/report_inputs.h"

namespace callview {

namespace {

constexpr common::OptionRow kRows[] = {
    {.words = "-e", .value = "NOTES", .help = "show the notes of a file of name<TAB>text lines (repeatable)",
     .repeatable = true},
    {.words = "-L", .value = "TEMPLATE", .help = "link every FILE:LINE of a located list: {path}, {abspath}, {line}",
     .completion = common::ValueCompletion::kNothing},
    {.words = "-S", .value = "FOLDER", .help = "the folder of a located list's files, to show their sources (default: .)"},
};

constexpr common::ProgramOptions kOptions{
    .program = "callview",
    .operands = "[CALL-LIST]...",
    .about = "Write the call graph of call lists as one HTML page to explore in a browser.\n",
    .rows = kRows,
};

// The callback's views are copied into strings, so the notes outlast the piece reader, which is
// local here.
void read_notes(common::TextStream& in, NoteLines& notes) {
  common::PieceReader<common::kShortPieceLength> pieces;
  common::read_note_lines(in, pieces, [&](std::string_view name, std::string_view text) {
    notes.emplace_back(name, text);
  });
}

// Reads the call lists (standard_input when none is named) and writes the
// page: a plain page from the program's own reader, or on a located run
// one from the function graph.
// Sources are read from the folder (none without one).
int view(const std::vector<std::string>& files, common::TextStream& standard_input, const NoteLines& notes,
         const std::optional<std::string>& link_template, const SourceFolder* folder, common::Console& console) {
  ViewBuilder plain;
  for (const auto& [name, text] : notes) plain.add_note(name, text);
  function_graph::Builder located;
  common::InputsResult result = common::read_inputs(
      files, standard_input, console, {.program = "callview"},
      [&](common::TextStream& in) { read_call_list(in, plain); }, located);
  // A list that could not be opened does not by itself stop the page; it turns the exit status to
  // 1.
  bool failed = !result.all_opened;
  switch (result.read) {
    case common::InputsRead::kRefused: return 1;
    case common::InputsRead::kLocated: {
      // The notes given to the plain builder go with it; the located page takes them from notes
      // itself.
      plain = ViewBuilder();
      function_graph::Graph graph = located.build();
      std::string directory = link_template ? common::current_directory() : std::string();  // for {abspath}
      PageSources sources;
      if (folder) sources = read_sources(page_file_paths(graph), *folder, console, failed);
      // LocatedPage holds references and views, so graph, directory and sources have to live until
      // this call returns.
      write_located_page(console.out(), {graph, notes, link_template, directory, &sources});
      break;
    }
    default: write_page(console.out(), plain.finish()); break;
  }
  return failed ? 1 : 0;
}

int run(const Options& options, common::Console& console) {
  NoteLines notes;
  common::TextStream stream;
  stream.report_read_errors(console);
  for (const std::string& file : options.notes_files) {
    if (!stream.open_file(file.c_str())) {
      console.message({"Cannot open ", file, "\n"});
      return 1;
    }
    read_notes(stream, notes);
    stream.close();
  }
  if (options.files.empty()) stream.attach_fd(0);
  // The flag tells a missing -S from one with an empty name, which value_or alone would make look
  // alike.
  SourceFolder folder{options.source_folder.value_or(""), options.source_folder.has_value()};
  return view(options.files, stream, notes, options.link_template, &folder, console);
}

}  // namespace

void view_stream(common::TextStream& in, std::string_view notes, common::Console& console) {
  NoteLines note_lines;
  common::TextStream notes_stream;
  notes_stream.attach_memory(notes);
  read_notes(notes_stream, note_lines);
  // The empty file list makes view read in, and the null folder skips read_sources, so a located
  // page gets empty sources.
  view({}, in, note_lines, std::nullopt, nullptr, console);
}

const common::ProgramOptions& option_table() { return kOptions; }

// Options come first, in the usual form (common::read_options): -e, -L and
// -S with the value right after the letter (-eNOTES) or as the next
// argument.
bool parse_options(const std::vector<std::string_view>& args, Options& options, std::string& reason) {
  auto take = [&](char letter, std::string_view value) {
    // -e adds to a list while the other two replace: -L a -L b leaves b.
    if (letter == 'e')
      options.notes_files.emplace_back(value);
    else if (letter == 'L')
      options.link_template.emplace(value);
    else
      options.source_folder.emplace(value);
    return true;
  };
  std::optional<std::size_t> files = common::read_options(args, kOptions, reason, take);
  if (!files) return false;
  // For -e n a b the index is 2, and a and b become the files.
  options.files.assign(args.begin() + static_cast<std::ptrdiff_t>(*files), args.end());
  return true;
}

int callview_main(int argc, char** argv, common::Console& console) {
  common::Fatal out_of_memory(1, {"callview: out of memory\n"});
  return common::run_parsed_program<Options>(argc, argv, kOptions, out_of_memory, console, parse_options,
                                             [&](const Options& options) { return run(options, console); });
}

}  // namespace callview
