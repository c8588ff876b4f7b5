/*
 * Runs callview on small lists, notes and source trees and compares the page, the messages and the
 * exit status with tables of cases. For plain lists the expected page is an empty page's frame
 * with a fixed data block put in. For located lists a view written out by hand is encoded by
 * located_data and sources_text, and located_page puts both into a frame made by the page writer
 * itself. A change to the frame therefore passes here, while a change to the order or meaning of
 * the numbers must be matched in located_data. The constants are initialised in the order they
 * stand, so each must come after what it uses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "callview/deflate.h"
#include "callview/located_page.h"
#include "callview/page_writer.h"
#include "callview/sha256.h"
#include "callview/view_graph.h"
#include "callview_reference.h"
#include "common/function_graph.h"
#include "common/located_list.h"
#include "e2e.h"

namespace {

using e2e::Attach;
using e2e::Case;

// The page around its data block is the same for every input: the page
// for a given data block (base64) is that frame with the block put in.
std::string framed(const std::string& frame, const std::string& data) {
  // split_page cuts the block out but keeps its opening tag, so the end of that tag is where the
  // new data belongs.
  auto parts = callview_reference::split_page(frame);
  std::size_t at = parts->first.find(callview_reference::kDataOpen) + callview_reference::kDataOpen.size();
  return parts->first.substr(0, at) + data + parts->first.substr(at);
}

// Runs while the constants below are being initialised. kDataOpen, which framed needs, is already
// set by then: its header is included above and gives this translation unit a copy of its own.
std::string page(const std::string& data) {
  // Made once, at the first call, from a view that was given no lines. The output is flushed
  // before the string is returned, so that the frame is whole.
  static const std::string frame = [] {
    std::string out;
    common::Output output(&out);
    callview::write_page(output, callview::ViewBuilder().finish());
    output.flush();
    return out;
  }();
  return framed(frame, data);
}

// Follows the error line in each case of an unknown option or a missing option value; those runs
// exit with 2, not with the 1 of a file that fails.
const std::string kUsage = "usage: callview [-e NOTES]... [-L TEMPLATE] [-S FOLDER] [CALL-LIST]...\n";
// A line starting with * names a file, one starting with a tab is a call made by the last
// definition, and another line defines a name. The two equal call lines make one edge with count
// 2.
const char kList[] = "*a.c\nmain\n\tf\n\tf\n";
// Names f and main; the file a.c; f no files and not defined, main a.c and
// defined; one edge, main to f, of two call lines; no notes.
const std::string kListPage = page("AgZmCm1haW4BA2EuYwEAAwABAAEAAgAA");
// The same with the note "hello <b>" for main.
const std::string kNotedPage = page("AgZmCm1haW4BA2EuYwEAAwABAAEAAgEJaGVsbG8gPGI+AQ==");
// Also what a run gives when no list could be opened or standard input could not be read: the page
// is still written, and only the message and the status tell of the failure.
const std::string kEmptyPage = page("AAAAAAAAAAA=");

// A call list that cannot be opened is reported and skipped, and the run goes on to a page with
// status 1. A notes file that cannot be opened ends the run, so that case expects no page, but a
// read error in an opened notes file still leaves the page.
const std::vector<Case> kCases = {
    {.name = "callview list file", .program = "callview", .args = {"l"}, .files = {{"l", kList}}, .out = kListPage},
    {.name = "callview standard input", .program = "callview", .in = kList, .out = kListPage},
    {.name = "callview CR LF list", .program = "callview", .in = "*a.c\r\nmain\r\n\tf\r\n\tf\r\n", .out = kListPage},
    {.name = "callview empty input", .program = "callview", .out = kEmptyPage},
    {.name = "callview notes, the last line for a name wins", .program = "callview",
     .args = {"-e", "n1", "-en2", "l"},
     .files = {{"l", kList}, {"n1", "main\tfirst\n"}, {"n2", "main\thello <b>\nnobody\tx\n"}}, .out = kNotedPage},
    {.name = "callview notes with a list on standard input", .program = "callview", .args = {"-e", "n"},
     .files = {{"n", "main\thello <b>\n"}}, .in = kList, .out = kNotedPage},
    {.name = "callview file after -- that looks like an option", .program = "callview", .args = {"--", "-e"},
     .files = {{"-e", kList}}, .out = kListPage},
    {.name = "callview missing call list among others", .program = "callview", .args = {"missing", "l", "gone"},
     .files = {{"l", kList}}, .out = kListPage, .err = "Cannot open missing\nCannot open gone\n", .status = 1},
    {.name = "callview only missing lists, standard input not read", .program = "callview", .args = {"missing"},
     .in = kList, .out = kEmptyPage, .err = "Cannot open missing\n", .status = 1},
    {.name = "callview directory as call list", .program = "callview", .args = {"d", "l"},
     .files = {{"l", kList}, {"d", "", 0755, true}}, .out = kListPage, .err = "Cannot open d\n", .status = 1},
    {.name = "callview missing notes file ends the run", .program = "callview", .args = {"-e", "nonotes", "l"},
     .files = {{"l", kList}}, .err = "Cannot open nonotes\n", .status = 1},
    {.name = "callview unknown option", .program = "callview", .args = {"-x", "l"}, .files = {{"l", kList}},
     .err = "callview: unknown option -x\n" + kUsage, .status = 2},
    {.name = "callview long option named whole", .program = "callview", .args = {"-e", "n", "--verbose", "l"},
     .files = {{"l", kList}, {"n", ""}}, .err = "callview: unknown option --verbose\n" + kUsage, .status = 2},
    {.name = "callview -e takes the rest of its argument", .program = "callview", .args = {"-eL"},
     .err = "Cannot open L\n", .status = 1},
    {.name = "callview -e without a value", .program = "callview", .args = {"-e"},
     .err = "callview: option -e needs a value\n" + kUsage, .status = 2},
    {.name = "callview read error on a list", .program = "callview", .args = {"/proc/self/mem", "l"},
     .files = {{"l", kList}}, .out = kListPage,
     .err = "callview: read error on /proc/self/mem: Input/output error\n", .status = 1},
    {.name = "callview read error on a notes file", .program = "callview", .args = {"-e", "/proc/self/mem", "l"},
     .files = {{"l", kList}}, .out = kListPage,
     .err = "callview: read error on /proc/self/mem: Input/output error\n", .status = 1},
    e2e::with_stdin({.name = "callview directory as standard input", .program = "callview", .out = kEmptyPage,
                     .err = "callview: read error on standard input: Is a directory\n", .status = 1},
                    Attach::Directory),
    e2e::with_stdout_full({.name = "callview full output", .program = "callview", .in = kList,
                           .err = "callview: write error: No space left on device\n", .status = 1}),
};

E2E_TABLE(CallviewEndToEnd, kCases);

// ---- Located runs ----

// A function graph node as its page must show it, by rank.
struct Entry {
  // The name alone, or the name with its file in brackets where several nodes share the name, as
  // in "helper (src/a/x.c)". Ranks follow the byte order of this text.
  std::string display;
  int file;  // place in the files, -1 for none
  // 0 when there is no place, or when the place comes from a plain list, which has no line
  // numbers.
  std::uint64_t line;
  // Empty means not defined, and located_data takes the defined bit from that. A definition from a
  // plain list is therefore {0}, not {}.
  std::vector<std::uint64_t> definitions;
  struct Call {
    // A rank. The calls of one entry must be in ascending order of it without repeats, because
    // only the gaps between them are written.
    std::uint64_t callee;
    std::uint64_t count;  // call lines
    // Set when the call may go to several nodes; each of them then has a Call of its own, as with
    // the three infos that start calls.
    bool ambiguous;
    std::vector<std::uint64_t> lines;  // distinct, with a number
  };
  std::vector<Call> calls;
};

// The expected page in readable form, not worked out from the list, so that callview's own
// resolving of names is what gets tested. The views fill it with designated initialisers, which
// must follow the order of the members.
struct LocatedView {
  // The index here is the rank that callees, notes and roots refer to, so adding an entry in the
  // middle shifts all of those.
  std::vector<Entry> entries;
  // In byte order; Entry::file, link_safety, sources and left_out go by the index here.
  std::vector<std::string> files;
  // The map keeps the ranks ascending, which the gaps written for them need.
  std::map<std::uint64_t, std::string> notes;
  std::vector<std::string> link_template, paths;  // paths for {path}; {abspath} depends on the run's folder
  std::vector<std::uint64_t> link_safety;  // by file place, with a template: 0 (the default) as filled, 1 "./", 2 none
  std::vector<std::pair<std::uint64_t, std::uint64_t>> roots;  // (rank, other nodes reached), all exact here
  // The sources: none without a source, else the text of each file by
  // place (nullopt: it could not be read).
  std::optional<std::vector<std::optional<std::string>>> sources;
  // Counts only for a file without text in sources: it turns the state written for that file from
  // 2 into 3.
  std::vector<std::size_t> left_out;  // places of files left out as outside the folder or not regular
};

// The files that could be read, as the page shows them, one after the
// other: one chunk for files this small. Deflated as the page holds it
// (the deflating itself is checked against zlib's inflate in
// callview_test).
std::string shown_sources(const std::vector<std::optional<std::string>>& files) {
  // A file without text adds nothing, not even a separator; the sizes that located_data writes
  // tell where each text ends.
  std::string shown;
  for (const std::optional<std::string>& text : files)
    if (text) callview::append_shown(shown, *text);
  return shown;
}

// Gives the size for one file in the data, which must be that of the text as shown, since the raw
// bytes may differ from it in length.
std::string shown_text(const std::string& text) {
  std::string shown;
  callview::append_shown(shown, text);
  return shown;
}

// The data block of a located page (base64), written from the view: what
// a plain page holds, then the link template, the paths and the lines.
std::string located_data(const LocatedView& view) {
  using callview::append_number;
  using callview::append_texts;
  std::string data;
  // DataReader::texts reads such a list back as a count, a length in bytes and the texts joined by
  // newlines.
  auto texts = [&](const std::vector<std::string>& list) {
    append_texts(data, list.size(), [&](std::size_t i) { return list[i]; });
  };
  std::vector<std::string> names;
  // Both totals are written ahead of the lists they sum up, so they have to be counted first;
  // read_plain_part rejects data whose lists do not add up to them.
  std::size_t places = 0, edges = 0;
  for (const Entry& entry : view.entries) {
    names.push_back(entry.display);
    places += entry.file >= 0;
    edges += entry.calls.size();
  }
  texts(names);
  texts(view.files);
  append_number(data, places);
  for (const Entry& entry : view.entries) {
    // The low bit says defined and the rest is the number of files, here 0 or 1: main gives 3, and
    // early, with neither, gives 0.
    append_number(data, (entry.file >= 0 ? 2 : 0) + (entry.definitions.empty() ? 0 : 1));
    // File places are written as gaps too, counted from -1, and the first gap from -1 is the place
    // itself.
    if (entry.file >= 0) append_number(data, static_cast<std::uint64_t>(entry.file));
  }
  append_number(data, edges);
  for (const Entry& entry : view.entries) {
    append_number(data, entry.calls.size());
    // Restarts for each caller. Callees 1, 5 and 7 of main are written as 1, 3 and 1: how many
    // ranks are skipped since the one before.
    std::int64_t last = -1;
    for (const Entry::Call& call : entry.calls) {
      // For the first callee the cast makes -1 the largest 64-bit value, and the unsigned
      // subtraction wraps around to the callee's own rank.
      append_number(data, call.callee - static_cast<std::uint64_t>(last) - 1);
      append_number(data, call.count);
      last = static_cast<std::int64_t>(call.callee);
    }
  }
  // The texts go in as one list before the ranks, and both loops walk the same map, so the nth
  // text belongs to the nth rank.
  std::vector<std::string> note_texts;
  for (const auto& [rank, text] : view.notes) note_texts.push_back(text);
  texts(note_texts);
  // Notes for ranks 1 and 2 are written as 1 and 0.
  std::int64_t last = -1;
  for (const auto& [rank, text] : view.notes) {
    append_number(data, rank - static_cast<std::uint64_t>(last) - 1);
    last = static_cast<std::int64_t>(rank);
  }
  // An empty list stands for no template, and the reader then expects no link safety numbers.
  texts(view.link_template);
  texts(view.paths);
  texts({});  // absolute paths only for a template with {abspath}
  // One number for each file, but only with a template. Places beyond the end of link_safety count
  // as 0, so a view whose links are all used as filled can leave it empty.
  for (std::size_t place = 0; !view.link_template.empty() && place < view.files.size(); ++place)
    append_number(data, place < view.link_safety.size() ? view.link_safety[place] : 0);
  // The lines come in a second pass over the entries, because a located page first holds all that
  // a plain page holds and only then its own additions.
  for (const Entry& entry : view.entries) {
    append_number(data, entry.line);
    append_number(data, entry.definitions.size());
    for (std::uint64_t line : entry.definitions) append_number(data, line);
  }
  for (const Entry& entry : view.entries)
    for (const Entry::Call& call : entry.calls) {
      append_number(data, call.lines.size() * 2 + call.ambiguous);
      for (std::uint64_t line : call.lines) append_number(data, line);
    }
  append_number(data, view.roots.size());
  // Ranks go in as gaps once more: roots 2, 6 and 8 give 2, 3 and 1.
  std::int64_t last_root = -1;
  for (const auto& [rank, reach] : view.roots) {
    append_number(data, rank - static_cast<std::uint64_t>(last_root) - 1);
    // The low bit would mark an estimated reach; these are all exact, so a reach of 3 is written
    // as 6.
    append_number(data, reach * 2);
    last_root = static_cast<std::int64_t>(rank);
  }
  append_number(data, 0);  // no macros
  for (std::size_t i = 0; i < view.entries.size(); ++i) append_number(data, 0);  // nor references
  // 0 ends the data here. A view whose sources are all nullopt still writes 1 and a state for each
  // file, which is what tells "none could be read" from "no sources".
  append_number(data, view.sources ? 1 : 0);
  if (view.sources) {
    bool any = false;
    for (std::size_t place = 0; place < view.sources->size(); ++place) {
      const std::optional<std::string>& text = (*view.sources)[place];
      bool left_out = std::find(view.left_out.begin(), view.left_out.end(), place) != view.left_out.end();
      // 1 has text, 2 could not be read, 3 was left out. A text wins over an entry in left_out.
      append_number(data, text ? 1 : left_out ? 3 : 2);
      // Only state 1 is followed by a size.
      if (text) append_number(data, shown_text(*text).size());
      any = any || text;
    }
    // The number of chunks; with no file read there is none, and sources_text is empty to match.
    append_number(data, any ? 1 : 0);
    if (any) {
      // For the one chunk: how many files it holds, then the size of its deflated stream before
      // base64.
      append_number(data, std::count_if(view.sources->begin(), view.sources->end(), [](auto& t) { return t.has_value(); }));
      // Must be deflated with the same arguments as in sources_text, or this size would not be
      // that of the stream in the page.
      append_number(data, callview::deflate_raw(shown_sources(*view.sources), 6, 1).size());
    }
  }
  return callview::base64(callview::deflate_raw(data, 6));
}

// The sources element's text: each file's stream in base64 of its own.
std::string sources_text(const LocatedView& view) {
  // Covers both no sources at all and sources of which none could be read; the element is in the
  // page either way, with nothing in it.
  if (!view.sources || std::none_of(view.sources->begin(), view.sources->end(), [](auto& t) { return t.has_value(); }))
    return "";
  return callview::base64(callview::deflate_raw(shown_sources(*view.sources), 6, 1));
}

std::string located_page(const LocatedView& view) {
  // Made once from an empty graph without sources, so both its data block and its sources element
  // are replaced or filled below.
  static const std::string frame = [] {
    std::string out;
    common::Output output(&out);
    function_graph::Graph graph;
    callview::write_located_page(output, {graph, {}, std::nullopt, ""});
    output.flush();
    return out;
  }();
  std::string page = framed(frame, located_data(view));
  const std::string open = "<script type=\"application/octet-stream\" id=\"sources\">";
  // Looked up after the data is in, since that moves everything behind it. Base64 has no "<", so
  // the data cannot hold a false match.
  std::size_t at = page.find(open);
  EXPECT_NE(at, std::string::npos);
  return page.insert(at + open.size(), sources_text(view));
}

// Two directories each with a static helper, a header's static function
// used from two files, three external infos in three directories (one of
// them 600 bytes long), a call before any definition, and a call that may
// go to any of the three infos.
const std::string kLongPath = "deep/" + std::string(591, 'd') + "/w.c";
// The long path is 5 + 591 + 4 = 600 bytes. The call of early comes before any definition, so it
// makes a node but no edge.
const std::string kTree = std::string(located_list::kHeader) +
                          "\n*src/a/x.c\n\tearly 1\nmain 3\n\thelper 5\n\tinfo 6\n\tshared 7\n\thelper 8\n"
                          "helper 10 static\n*src/b/y.c\nhelper 4 static\n\tinfo 5\n\tshared 8\ninfo 9\n"
                          "*src/util.h\nshared 2 static\n*lib/z.c\ninfo 2\n*" +
                          kLongPath + "\ninfo 1\n*top.c\nstart 1\n\tinfo 2\n";

// Each call of helper or info goes to the one in its own file if there is one. The info that main
// calls is the one under src, while from top.c all three are possible. Roots are defined nodes
// that nothing calls: main reaches helper, info and shared, so {6, 3}; early is not defined and so
// is no root.
LocatedView tree_view() {
  return {.entries = {{"early", -1, 0, {}, {}},
                      {"helper (src/a/x.c)", 2, 10, {10}, {}},
                      {"helper (src/b/y.c)", 3, 4, {4}, {{5, 1, false, {5}}, {7, 1, false, {8}}}},
                      {"info (" + kLongPath + ")", 0, 1, {1}, {}},
                      {"info (lib/z.c)", 1, 2, {2}, {}},
                      {"info (src/b/y.c)", 3, 9, {9}, {}},
                      {"main", 2, 3, {3}, {{1, 2, false, {5, 8}}, {5, 1, false, {6}}, {7, 1, false, {7}}}},
                      {"shared", 4, 2, {2}, {}},
                      {"start", 5, 1, {1}, {{3, 1, true, {2}}, {4, 1, true, {2}}, {5, 1, true, {2}}}}},
          .files = {kLongPath, "lib/z.c", "src/a/x.c", "src/b/y.c", "src/util.h", "top.c"},
          .roots = {{2, 2}, {6, 3}, {8, 3}}};
}

// link_safety stays empty, which writes a 0 for each of the six files: every link is used as
// filled.
LocatedView linked_tree_view() {
  LocatedView view = tree_view();
  view.link_template = {"{path}#L{line}"};
  view.paths = view.files;
  return view;
}

// A plain list joined before a located one: its lines have no line number.
const char kPlainPart[] = "*old.c\nlegacy\n\tinfo\n";
// The header switches to the located form wherever it stands: one file with the plain lines in
// front of it must give the same page as two files.
const std::string kLocatedPart = std::string(located_list::kHeader) + "\n*new.c\ninfo 4\n\tputs 5\n";
// The call of info from legacy counts once but has no line to show, so its lines are empty. Only
// legacy is a root, and its reach of 2 takes in puts through info.
LocatedView joined_view() {
  return {.entries = {{"info", 0, 4, {4}, {{2, 1, false, {5}}}},
                      {"legacy", 1, 0, {0}, {{0, 1, false, {}}}},
                      {"puts", -1, 0, {}, {}}},
          .files = {"new.c", "old.c"},
          .roots = {{1, 2}}};
}

// -L and its value may be one argument or two, and the place a list is read from must not change
// the page.
const std::vector<Case> kLocatedCases = {
    {.name = "callview located run", .program = "callview", .args = {"t"}, .files = {{"t", kTree}},
     .out = [] { return located_page(tree_view()); }},
    {.name = "callview located run linked", .program = "callview", .args = {"-L", "{path}#L{line}", "t"},
     .files = {{"t", kTree}}, .out = [] { return located_page(linked_tree_view()); }},
    {.name = "callview located list on standard input", .program = "callview", .args = {"-L{path}#L{line}"},
     .in = kTree, .out = [] { return located_page(linked_tree_view()); }},
    {.name = "callview plain list, then a located one", .program = "callview", .args = {"p", "l"},
     .files = {{"p", kPlainPart}, {"l", kLocatedPart}}, .out = [] { return located_page(joined_view()); }},
    {.name = "callview located list after plain lines in one file", .program = "callview", .args = {"pl"},
     .files = {{"pl", kPlainPart + kLocatedPart}}, .out = [] { return located_page(joined_view()); }},
    {.name = "callview notes by name, by name (file), and for no name", .program = "callview",
     .args = {"-e", "n", "t"},
     .files = {{"t", kTree}, {"n", "helper\tboth\nhelper (src/b/y.c)\tthe b one\nnobody\tx\nmain (top.c)\ty\n"}},
     .out = [] {
       // A note for "helper" goes to both helpers, but one for the full name with its file wins
       // over it, so rank 2 has its own text. "main (top.c)" names no node, as main is in
       // src/a/x.c, and is dropped without a message.
       LocatedView view = tree_view();
       view.notes = {{1, "both"}, {2, "the b one"}};
       return located_page(view);
     }},
    {.name = "callview located run with a missing list", .program = "callview", .args = {"gone", "p", "l"},
     .files = {{"p", kPlainPart}, {"l", kLocatedPart}}, .out = [] { return located_page(joined_view()); },
     .err = "Cannot open gone\n", .status = 1},
    {.name = "callview -L: no host nor scheme from a path", .program = "callview", .args = {"-L{path}:{line}", "e"},
     .files = {{"e", std::string(located_list::kHeader) + "\n*//evil.example/share/x.c\nf 1\n*javascript\ng 2\n"}},
     .out = [] {
       // Filled as it stands, the first path would start with "//" and so name a host; "./" in
       // front keeps it a path. The second would become "javascript:2", which reads as a scheme,
       // so that file gets no link.
       return located_page({.entries = {{"f", 0, 1, {1}, {}}, {"g", 1, 2, {2}, {}}},
                            .files = {"//evil.example/share/x.c", "javascript"},
                            .link_template = {"{path}:{line}"},
                            .paths = {"//evil.example/share/x.c", "javascript"},
                            .link_safety = {1, 2},
                            .roots = {{0, 0}, {1, 0}}});
     }},
    {.name = "callview -L on a plain run changes nothing", .program = "callview", .args = {"-L", "{path}", "l"},
     .files = {{"l", kList}}, .out = kListPage},
    {.name = "callview -L without a value", .program = "callview", .args = {"-L"},
     .err = "callview: option -L needs a value\n" + kUsage, .status = 2},
};

E2E_TABLE(CallviewLocatedEndToEnd, kLocatedCases);

// ---- Sources ----

// main in a.c calls the static helper of its own file, not b.c's.
const std::string kTwoFiles =
    std::string(located_list::kHeader) + "\n*a.c\nmain 2\n\thelper 3\nhelper 6 static\n*b.c\nhelper 1 static\n";
// The lines must agree with kTwoFiles: main on 2, the call on 3, helper on 6.
const std::string kSourceA = "#include <b.h>\nint main(void) {\n  return helper();\n}\n\nstatic int helper(void) { return 1; }\n";
// Markup, a script end, invalid UTF-8 and a CR LF line.
const std::string kSourceB = "static int helper(void) { return 2; } /* </script><b>\xff\xfe */\r\n";

// The outer nullopt is a page without sources; an inner one is a file that could not be read. The
// texts go by place: a.c, then b.c.
LocatedView two_files_view(std::optional<std::vector<std::optional<std::string>>> sources) {
  return {.entries = {{"helper (a.c)", 0, 6, {6}, {}}, {"helper (b.c)", 1, 1, {1}, {}},
                      {"main", 0, 2, {2}, {{0, 1, false, {3}}}}},
          .files = {"a.c", "b.c"},
          .roots = {{1, 0}, {2, 1}},
          .sources = std::move(sources)};
}

// With -S every file that cannot be read is reported and the status is 1, even if none is found.
// Without it, a current folder that has none of the files gives a page without sources and no
// message, but once one of them is there, the others are reported too.
const std::vector<Case> kSourceCases = {
    {.name = "callview sources from -S", .program = "callview", .args = {"-S", "s", "l"},
     .files = {{"l", kTwoFiles}, {"s", "", 0755, true}, {"s/a.c", kSourceA}, {"s/b.c", kSourceB}},
     .out = [] { return located_page(two_files_view({{kSourceA, kSourceB}})); }},
    {.name = "callview sources from the current folder", .program = "callview", .args = {"l"},
     .files = {{"l", kTwoFiles}, {"a.c", kSourceA}, {"b.c", kSourceB}},
     .out = [] { return located_page(two_files_view({{kSourceA, kSourceB}})); }},
    {.name = "callview -S FOLDER/ and a value right after the letter", .program = "callview", .args = {"-Ss/", "l"},
     .files = {{"l", kTwoFiles}, {"s", "", 0755, true}, {"s/a.c", kSourceA}, {"s/b.c", kSourceB}},
     .out = [] { return located_page(two_files_view({{kSourceA, kSourceB}})); }},
    {.name = "callview -S with a file missing", .program = "callview", .args = {"-S", "s", "l"},
     .files = {{"l", kTwoFiles}, {"s", "", 0755, true}, {"s/a.c", kSourceA}},
     .out = [] { return located_page(two_files_view({{kSourceA, std::nullopt}})); },
     .err = "callview: cannot read s/b.c: No such file or directory\n", .status = 1},
    {.name = "callview -S where no file is", .program = "callview", .args = {"-S", "s", "l"},
     .files = {{"l", kTwoFiles}, {"s", "", 0755, true}},
     .out = [] { return located_page(two_files_view({{std::nullopt, std::nullopt}})); },
     .err = "callview: cannot read s/a.c: No such file or directory\ncallview: cannot read s/b.c: No such file or "
            "directory\n",
     .status = 1},
    {.name = "callview current folder with a file unreadable", .program = "callview", .args = {"l"},
     .files = {{"l", kTwoFiles}, {"a.c", kSourceA}, {"b.c", "", 0755, true}},
     .out = [] { return located_page(two_files_view({{kSourceA, std::nullopt}})); },
     .err = "callview: cannot read b.c: Is a directory\n", .status = 1},
    {.name = "callview current folder without the files: no sources", .program = "callview", .args = {"l"},
     .files = {{"l", kTwoFiles}}, .out = [] { return located_page(two_files_view(std::nullopt)); }},
    {.name = "callview -S on a plain run changes nothing", .program = "callview", .args = {"-S", "nowhere", "l"},
     .files = {{"l", kList}}, .out = kListPage},
    {.name = "callview -S without a value", .program = "callview", .args = {"-S"},
     .err = "callview: option -S needs a value\n" + kUsage, .status = 2},
};

E2E_TABLE(CallviewSourcesEndToEnd, kSourceCases);

// ---- Sources only from inside the folder ----

// One function a file: main in a.c, then p, q, r, s, t in files that a
// hostile list or tree may name.
// `out` is a path out of the folder through "..", which must come first
// in byte order.
std::string hostile_list(const std::string& out) {
  // The name of each function is chosen so that ranks follow the order here, while file places
  // follow byte order and so differ.
  return std::string(located_list::kHeader) + "\n*a.c\nmain 1\n*alias.c\np 1\n*link.c\nq 1\n*fifo.c\nr 1\n*" + out +
         "\ns 1\n*/etc/passwd\nt 1\n";
}
// Expected for both a.c and alias.c: a link that stays inside the folder is followed, and its text
// is shown under both names.
const std::string kHostileA = "int main(void) { return 0; }\n";

// Files in byte order: out, /etc/passwd, a.c, alias.c, fifo.c, link.c;
// alias.c is a link to a.c.
LocatedView hostile_view(const std::string& out) {
  // The ".." path takes place 0 because "." sorts before "/", and "/" before letters. q is in
  // link.c at place 5 and r in fifo.c at place 4, so ranks and places cross.
  return {.entries = {{"main", 2, 1, {1}, {}}, {"p", 3, 1, {1}, {}}, {"q", 5, 1, {1}, {}},
                      {"r", 4, 1, {1}, {}}, {"s", 0, 1, {1}, {}}, {"t", 1, 1, {1}, {}}},
          .files = {out, "/etc/passwd", "a.c", "alias.c", "fifo.c", "link.c"},
          .roots = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}},
          .sources = {{std::nullopt, std::nullopt, kHostileA, kHostileA, std::nullopt, std::nullopt}},
          .left_out = {0, 1, 4, 5}};
}

// The path is the one opened: a relative one has the folder in front, as in "s/../outside.c", and
// an absolute one stays as it is. The cases join these messages in the order of the file places.
std::string left_out(const std::string& path) {
  return "callview: left out " + path + ": not a regular file inside the source folder\n";
}

// Where the folder is "/", every file is inside it; a device is still no
// regular file, and a file of the system that has no size reads as empty.
const std::string kDeviceList = std::string(located_list::kHeader) +
                                "\n*dev/zero\nz 1\n*/dev/stdin\nw 1\n*proc/self/environ\ne 1\n";

// Surplus steps do no harm, since ".." at the root stays at the root.
const std::string kUp = "../../../../../../../../etc/passwd";

// Opening a pipe for reading normally waits for a writer, and /dev/zero never ends, so a run that
// tried to read either could hang; these cases set a time limit.
const std::vector<Case> kFolderCases = {
    {.name = "callview -S: nothing from outside the folder, from a link out of it, nor from a pipe",
     .program = "callview", .args = {"-S", "s", "l"},
     .files = {{"l", hostile_list("../outside.c")}, {"s", "", 0755, true}, {"s/a.c", kHostileA},
               {"outside.c", "secret\n"}, {.name = "s/alias.c", .link_to = "a.c"},
               {.name = "s/link.c", .link_to = "../outside.c"}, {.name = "s/fifo.c", .fifo = true}},
     .time_limit = 60, .out = [] { return located_page(hostile_view("../outside.c")); },
     .err = left_out("s/../outside.c") + left_out("/etc/passwd") + left_out("s/fifo.c") + left_out("s/link.c"),
     .status = 1},
    {.name = "callview current folder: nothing from outside it", .program = "callview", .args = {"s/l"},
     .files = {{"s", "", 0755, true}, {"s/l", hostile_list(kUp)}, {"a.c", kHostileA},
               {.name = "alias.c", .link_to = "a.c"}, {.name = "link.c", .link_to = "/etc/passwd"},
               {.name = "fifo.c", .fifo = true}},
     .time_limit = 60, .out = [] { return located_page(hostile_view(kUp)); },
     .err = left_out(kUp) + left_out("/etc/passwd") + left_out("fifo.c") + left_out("link.c"), .status = 1},
    {.name = "callview list of paths out of the folder only: no sources", .program = "callview",
     .args = {"l"}, .files = {{"l", std::string(located_list::kHeader) + "\n*" + kUp + "\nt 1\n*/etc/shadow\nu 1\n"}},
     .out = [] {
       // No -S and no listed file inside the folder: the view has no sources and the case expects
       // no message, unlike the mixed list above, where a.c is found.
       return located_page({.entries = {{"t", 0, 1, {1}, {}}, {"u", 1, 1, {1}, {}}},
                            .files = {kUp, "/etc/shadow"},
                            .roots = {{0, 0}, {1, 0}}});
     }},
    {.name = "callview -S /: devices left out, a file of no size empty", .program = "callview",
     .args = {"-S", "/", "l"}, .files = {{"l", kDeviceList}}, .in = "standard input\n",
     .stdin_mode = Attach::Bursts, .time_limit = 60, .out = [] {
       // The states written are 2, 3 and 1: /dev/stdin fails to open and is unreadable rather than
       // left out, dev/zero is left out, and the last file has a text, though an empty one, so
       // there is still a chunk with one file in it.
       return located_page({.entries = {{"e", 2, 1, {1}, {}}, {"w", 0, 1, {1}, {}}, {"z", 1, 1, {1}, {}}},
                            .files = {"/dev/stdin", "dev/zero", "proc/self/environ"},
                            .roots = {{0, 0}, {1, 0}, {2, 0}},
                            .sources = {{std::nullopt, std::nullopt, ""}},
                            .left_out = {1}});
     },
     .err = "callview: cannot read /dev/stdin: No such file or directory\n" + left_out("/dev/zero"), .status = 1},
};

E2E_TABLE(CallviewFolderEndToEnd, kFolderCases);

}  // namespace
