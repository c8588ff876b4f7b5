#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callview/page_writer.h"
#include "callview/view_graph.h"
#include "e2e.h"

namespace {

using e2e::Attach;
using e2e::Case;

// The page around its data block is the same for every input: the page
// for a given data block (base64) is that frame with the block put in.
std::string page(const std::string& data) {
  static const std::string frame = [] {
    std::string out;
    common::Output output(&out);
    callview::write_page(output, callview::ViewBuilder().finish());
    output.flush();
    return out;
  }();
  const std::string open = "<script type=\"application/octet-stream\" id=\"data\">";
  std::size_t from = frame.find(open) + open.size();
  std::size_t to = frame.find("</script>", from);
  return frame.substr(0, from) + data + frame.substr(to);
}

const std::string kUsage = "usage: callview [-e NOTES]... [CALL-LIST]...\n";
const char kList[] = "*a.c\nmain\n\tf\n\tf\n";
// Names f and main; the file a.c; f no files and not defined, main a.c and
// defined; one edge, main to f, of two call lines; no notes.
const std::string kListPage = page("AgZmCm1haW4BA2EuYwEAAwABAAEAAgAA");
// The same with the note "hello <b>" for main.
const std::string kNotedPage = page("AgZmCm1haW4BA2EuYwEAAwABAAEAAgEJaGVsbG8gPGI+AQ==");
const std::string kEmptyPage = page("AAAAAAAAAAA=");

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

}  // namespace
