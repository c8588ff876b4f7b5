#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/link_paths.h"
#include "callview/deflate.h"
#include "callview/driver.h"
#include "callview/located_page.h"
#include "callview/page_script.h"
#include "callview/page_sources.h"
#include "callview/reach.h"
#include "callview/page_writer.h"
#include "callview/sha256.h"
#include "callview/view_graph.h"
#include "callview_reference.h"
#include "e2e.h"

namespace {

// The page for a call list and notes, as the program writes it.
std::string page_of(const std::string& list, const std::string& notes = "") {
  std::string out, err;
  common::Console console(&out, &err);
  common::TextStream in;
  in.attach_memory(list);
  callview::view_stream(in, notes, console);
  console.out().flush();
  EXPECT_EQ(err, "");
  return out;
}

using callview_reference::Graph;
using callview_reference::shown;

struct PageParts {
  std::string around;
  std::string data;
};

PageParts split_page(const std::string& page) {
  auto parts = callview_reference::split_page(page);
  EXPECT_TRUE(parts.has_value());
  return parts ? PageParts{parts->first, parts->second} : PageParts{};
}

Graph decode(const std::string& page) {
  std::optional<Graph> graph = callview_reference::decode(page);
  EXPECT_TRUE(graph.has_value()) << "the data block is not well formed";
  return graph.value_or(Graph{});
}

// The decoded page must say what the plain model says, name by name.
void expect_page_matches_model(const std::string& list, const std::string& notes) {
  SCOPED_TRACE("list: " + list);
  Graph got = decode(page_of(list, notes));
  Graph want = callview_reference::expected(list, notes);
  EXPECT_EQ(got.names, want.names);
  EXPECT_EQ(got.files, want.files);
  EXPECT_EQ(got.defined, want.defined);
  EXPECT_EQ(got.name_files, want.name_files);
  EXPECT_EQ(got.callees, want.callees);
  EXPECT_EQ(got.notes, want.notes);
}

struct GraphCase {
  std::string name;
  std::string list;
  std::string notes;
  std::vector<std::string> roots;      // defined, called by no call line under a definition
  std::vector<std::string> library;    // no definition line
  std::vector<std::string> recursive;  // among their own callees
};

const std::vector<GraphCase> kGraphCases = {
    {"empty list", "", "", {}, {}, {}},
    {"one function calling twice", "*a.c\nmain\n\tf\n\tf\n\tg\nf\n", "", {"main"}, {"g"}, {}},
    {"repeated calls in a body and a caller defined again", "*a.c\nf\n\tg\n\tg\n\th\n\tg\nf\n\tg\n\tg\n", "", {"f"},
     {"g", "h"}, {}},
    {"recursion and a cycle", "*a.c\nmain\n\tmain\n\tping\nping\n\tpong\npong\n\tping\n", "", {}, {}, {"main"}},
    {"called only by itself is no root", "*a.c\nf\n\tf\ng\n", "", {"g"}, {}, {"f"}},
    {"defined in two files and twice in one", "*b.c\nf\n*a.c\nf\nf\n*b.c\nf\n\tx\n", "", {"f"}, {"x"}, {}},
    {"definition before any file line", "f\n\tg\n*a.c\ng\n", "", {"f"}, {}, {}},
    {"calls before any definition have no caller", "*a.c\n\tlost\n\tf\nf\n", "", {"f"}, {"lost"}, {}},
    {"caller carries over file lines and inputs", "*a.c\nf\n*b.c\n\tg\n", "", {"f"}, {"g"}, {}},
    {"empty names", "\n\t\n*\n\n\t\n", "", {}, {}, {""}},
    {"byte order with capitals and high bytes", "*a.c\nzeta\n\tZeta\n\t\xc3\xa9t\xc3\xa9\n\tget\n\tgetc\n\t\x80x\n", "",
     {"zeta"}, {"Zeta", "get", "getc", "\x80x", "\xc3\xa9t\xc3\xa9"}, {}},
    {"notes: the last wins, later tabs kept, unknown names dropped", "*a.c\nmain\n\twork\nwork\n",
     "work\tfirst\nmain\ta\tb\nwork\tlast\nnobody\tx\nno tab here\n", {"main"}, {}, {}},
    {"hostile names and file names",
     "*</script><!--\"'&.c\n</script><img src=x onerror=alert(1)>\n\ta\\\"b'\n\t<!--\n\t]]>\n\t\xff\xfe\n",
     "</script><img src=x onerror=alert(1)>\t<b>note</b></script>\n", {"</script><img src=x onerror=alert(1)>"},
     {"<!--", "]]>", "a\\\"b'", "\xff\xfe"}, {}},
};

class CallviewGraph : public ::testing::TestWithParam<GraphCase> {};

TEST_P(CallviewGraph, DataMatchesAPlainModel) {
  const GraphCase& c = GetParam();
  expect_page_matches_model(c.list, c.notes);
  Graph d = decode(page_of(c.list, c.notes));
  // What the page derives: roots, library names and recursion.
  std::vector<bool> called(d.names.size());
  std::vector<std::string> roots, library, recursive;
  for (const auto& callees : d.callees)
    for (const auto& [callee, n] : callees) called[callee] = true;
  for (std::size_t r = 0; r < d.names.size(); ++r) {
    if (d.defined[r] && !called[r]) roots.push_back(d.names[r]);
    if (!d.defined[r]) library.push_back(d.names[r]);
    for (const auto& [callee, n] : d.callees[r])
      if (callee == r) recursive.push_back(d.names[r]);
  }
  auto shown_all = [](const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& n : names) out.push_back(shown(n));
    return out;
  };
  EXPECT_EQ(roots, shown_all(c.roots));
  EXPECT_EQ(library, shown_all(c.library));
  EXPECT_EQ(recursive, shown_all(c.recursive));
}

INSTANTIATE_TEST_SUITE_P(, CallviewGraph, ::testing::ValuesIn(kGraphCases),
                         [](const ::testing::TestParamInfo<GraphCase>& info) {
                           return e2e::case_name(info.param.name, "CallviewGraph", "DataMatchesAPlainModel");
                         });

TEST(CallviewModel, MatchesOnRandomLists) {
  std::mt19937 random(20261220);
  // Carriage returns and NUL bytes among the names, and some names long
  // enough to be taken in pieces.
  const std::string alphabet = std::string("ab<\"\\/ \t*\r") + '\0' + '\x80' + '\xc3' + '\xa9';
  for (int round = 0; round < 200; ++round) {
    std::string list, notes;
    std::vector<std::string> known;
    std::size_t lines = 1 + random() % (round < 180 ? 40 : 3000);
    for (std::size_t i = 0; i < lines; ++i) {
      std::string name;
      if (!known.empty() && random() % 2) {
        name = known[random() % known.size()];
      } else {
        for (std::size_t n = random() % 20 == 0 ? 150 + random() % 500 : random() % 6; n > 0; --n)
          name += alphabet[random() % alphabet.size()];
        known.push_back(name);
      }
      switch (random() % 6) {
        case 0: list += "*" + name.substr(0, 2) + ".c\n"; break;
        case 1: list += (name.empty() || name[0] == '\t' || name[0] == '*' ? "d" : "") + name + "\n"; break;
        default: list += "\t" + name + "\n"; break;
      }
      if (random() % 8 == 0) notes += name + "\tnote " + std::to_string(i) + "\n";
    }
    expect_page_matches_model(list, notes);
    if (HasFailure()) return;
  }
}

// Bodies of many callees called again and again, in turn and in a row,
// past what one count of a body's calls holds: each pair's call lines
// add up over the body, and over the bodies of one caller.
TEST(CallviewModel, RepeatedCallsInLargeBodies) {
  for (std::size_t callees : {10u, 40u, 6000u, 20000u}) {
    std::string list = "main\n";
    for (int round = 0; round < 3; ++round) {
      for (std::size_t i = 0; i < callees; ++i) list += "\tf" + std::to_string(i * 7919 % callees) + "\n";
      for (int i = 0; i < 300; ++i) list += "\tg\n";
    }
    list += "other\n\tg\nmain\n\tf1\n\tg\n";
    expect_page_matches_model(list, "");
  }
}

// Every name and file name, whatever its bytes, reaches the page only as
// base64 inside the data block: the page around it is the same for every
// call list, and the block holds nothing but base64 digits.
TEST(CallviewPage, UntrustedBytesStayInsideTheDataBlock) {
  const std::string fixed = split_page(page_of("")).around;
  for (const GraphCase& c : kGraphCases) {
    PageParts parts = split_page(page_of(c.list, c.notes));
    EXPECT_EQ(parts.around, fixed) << c.name;
    EXPECT_EQ(parts.data.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos)
        << c.name;
  }
}

// The policy names the hashes of exactly the script and style that the
// page holds, and neither can end its element early.
TEST(CallviewPage, PolicyHashesMatchTheInlineScriptAndStyle) {
  std::string page = page_of("*a.c\nmain\n\tf\n");
  auto between = [&](const std::string& open, const std::string& close) {
    std::size_t from = page.find(open);
    EXPECT_NE(from, std::string::npos) << open;
    from += open.size();
    return page.substr(from, page.find(close, from) - from);
  };
  std::string script = between("<script>", "</script>");
  std::string style = between("<style>", "</style>");
  EXPECT_EQ(script, callview::kPageScript);
  EXPECT_EQ(style, callview::kPageStyle);
  std::string policy = between("<meta http-equiv=\"Content-Security-Policy\" content=\"", "\">");
  EXPECT_EQ(policy, "default-src 'none'; script-src '" + callview::csp_hash(script) + "'; style-src '" +
                        callview::csp_hash(style) + "'; img-src data:");
  for (std::string_view fixed : {callview::kPageScript, callview::kPageStyle}) {
    std::string lower(fixed);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(lower.find("</"), std::string::npos);
    EXPECT_EQ(lower.find("<!--"), std::string::npos);
  }
}

std::string hex(const std::array<std::uint8_t, 32>& digest) {
  std::string out;
  for (std::uint8_t b : digest) {
    out += "0123456789abcdef"[b >> 4];
    out += "0123456789abcdef"[b & 15];
  }
  return out;
}

TEST(CallviewSha256, KnownDigests) {
  struct Case {
    std::string input;
    std::string digest;
  };
  const std::vector<Case> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: the length takes a second block
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(callview::sha256(c.input)), c.digest) << c.input.size();
}

TEST(CallviewSha256, Base64AtEveryTailLength) {
  struct Case {
    std::string input, encoded;
  };
  const std::vector<Case> cases = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const Case& c : cases) EXPECT_EQ(callview::base64(c.input), c.encoded);
  EXPECT_EQ(callview::csp_hash("abc"), "sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
}

TEST(CallviewShown, ValidUtf8AsItselfEveryOtherByteEscaped) {
  struct Case {
    std::string bytes, shown;
  };
  const std::vector<Case> cases = {
      {"plain_name", "plain_name"},
      {"\\x41 stays", "\\x41 stays"},
      {"\xc3\xa9", "\xc3\xa9"},                              // two bytes
      {"\xe2\x82\xac", "\xe2\x82\xac"},                      // three bytes
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},              // four bytes
      {"\x80", "\\x80"},                                     // a lone continuation byte
      {"\xc3", "\\xC3"},                                     // cut short at the end
      {"\xc3x", "\\xC3x"},                                   // cut short by ASCII
      {"\xc0\xaf", "\\xC0\\xAF"},                            // overlong
      {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},                   // overlong in three bytes
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                   // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},          // above U+10FFFF
      {"\xf5\x80", "\\xF5\\x80"}, {"\xff\xfe", "\\xFF\\xFE"},
      {"a\xe2\x82x\xe2\x82\xac", "a\\xE2\\x82x\xe2\x82\xac"},  // a broken sequence, then a whole one
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.bytes), c.shown) << c.shown;
}

TEST(CallviewNumbers, SevenBitGroupsLowFirst) {
  struct Case {
    std::uint64_t value;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {0, std::string(1, '\0')}, {127, "\x7f"}, {128, "\x80\x01"}, {300, "\xac\x02"},
      {UINT64_MAX, "\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"},
  };
  for (const Case& c : cases) {
    std::string out;
    callview::append_number(out, c.value);
    EXPECT_EQ(out, c.bytes) << c.value;
  }
}

TEST(CallviewOptions, ParsedFromTheFront) {
  struct Case {
    std::vector<std::string_view> args;
    bool ok;
    std::vector<std::string> notes, files;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{}, true, {}, {}, ""},
      {{"-e", "n1", "-en2", "l"}, true, {"n1", "n2"}, {"l"}, ""},
      {{"--", "-e", "x"}, true, {}, {"-e", "x"}, ""},
      {{"-", "-e"}, true, {}, {"-", "-e"}, ""},
      {{"l", "-e", "n"}, true, {}, {"l", "-e", "n"}, ""},
      {{"-e"}, false, {}, {}, "callview: option -e needs a value\n"},
      {{"-x", "l"}, false, {}, {}, "callview: unknown option -x\n"},
      {{"-ex"}, true, {"x"}, {}, ""},
  };
  for (const Case& c : cases) {
    callview::Options options;
    std::string reason;
    EXPECT_EQ(callview::parse_options(c.args, options, reason), c.ok);
    EXPECT_EQ(reason, c.reason);
    if (c.ok) {
      EXPECT_EQ(options.notes_files, c.notes);
      EXPECT_EQ(options.files, c.files);
    }
  }
}

}  // namespace

namespace {

TEST(CallviewLinks, PathBytesPercentEncoded) {
  struct Case {
    std::string path, link;
  };
  const std::vector<Case> cases = {
      {"src/a-b_c.d~e.c", "src/a-b_c.d~e.c"},
      {"javascript:x", "javascript%3Ax"},
      {"a b%\"<>#?&'.c", "a%20b%25%22%3C%3E%23%3F%26%27.c"},
      {std::string("\xc3\xa9\xff\x00", 4), "%C3%A9%FF%00"},
  };
  for (const Case& c : cases) {
    std::string out;
    common::append_url_path(out, c.path);
    EXPECT_EQ(out, c.link) << c.path;
  }
}

// {abspath}: a relative path after the directory, an absolute one as it is,
// neither with a "." segment.
TEST(CallviewLinks, AbsolutePathsOnlyForATemplateThatAsks) {
  function_graph::Builder builder;
  builder.file_line("src/a b.c");
  builder.definition_line({"f", 3, false});
  builder.file_line("/usr/x.c");
  builder.definition_line({"g", 4, false});
  builder.file_line("./lib/./y.c");
  builder.definition_line({"h", 5, false});
  function_graph::Graph graph = builder.build();
  auto decoded = [&](std::optional<std::string_view> link_template) {
    std::string out;
    common::Output output(&out);
    callview::write_located_page(output, {graph, {}, link_template, "/home/me"});
    output.flush();
    return callview_reference::decode_located(out).value();
  };
  auto with = decoded("e://{abspath}:{line}");
  EXPECT_EQ(with.link_template, std::vector<std::string>{"e://{abspath}:{line}"});
  EXPECT_EQ(with.paths, (std::vector<std::string>{"./lib/./y.c", "/usr/x.c", "src/a%20b.c"}));
  EXPECT_EQ(with.absolute_paths, (std::vector<std::string>{"/home/me/lib/y.c", "/usr/x.c", "/home/me/src/a%20b.c"}));
  auto without = decoded("{path}");
  EXPECT_TRUE(without.absolute_paths.empty());
  EXPECT_TRUE(decoded(std::nullopt).paths.empty());
}

// No path makes a link's scheme or host: a path "//host/x" at the start of
// a relative link gets "./" in front, one that would make a scheme or put a
// host after one gets no link.
TEST(CallviewLinks, SafetyOfEachFile) {
  function_graph::Builder builder;
  const std::string files[] = {"//evil.example/share/x.c", "javascript", "src/a.c", "/abs/b.c"};
  const std::string names[] = {"f", "g", "h", "i"};
  for (std::size_t i = 0; i < 4; ++i) {
    builder.file_line(files[i]);
    builder.definition_line({names[i], 1, false});
  }
  function_graph::Graph graph = builder.build();
  auto safety = [&](std::string_view link_template) {
    std::string out;
    common::Output output(&out);
    callview::write_located_page(output, {graph, {}, link_template, "/home/me"});
    output.flush();
    return callview_reference::decode_located(out).value().link_safety;
  };
  // Files in byte order: //evil.example/share/x.c, /abs/b.c, javascript, src/a.c.
  using Safety = std::vector<std::uint64_t>;
  EXPECT_EQ(safety("{path}#L{line}"), (Safety{1, 0, 0, 0}));
  EXPECT_EQ(safety("{path}:{line}"), (Safety{1, 0, 2, 0}));
  EXPECT_EQ(safety("file:{path}"), (Safety{2, 0, 0, 0}));
  EXPECT_EQ(safety("vscode://file{abspath}:{line}"), (Safety{0, 0, 0, 0}));
  // The path "//evil.example/share/x.c" is "/evil.example/share/x.c": no
  // "file:////evil.example/share" for {abspath}.
  std::string out;
  common::Output output(&out);
  callview::write_located_page(output, {graph, {}, "file://{abspath}", "/home/me"});
  output.flush();
  EXPECT_EQ(callview_reference::decode_located(out).value().absolute_paths[0], "/evil.example/share/x.c");
  EXPECT_EQ(safety("https://git.example.org/tree/{path}#L{line}"), (Safety{0, 0, 0, 0}));
}

}  // namespace

namespace {

// Raw deflate as the page's script unpacks it: one stream, also when it is
// made in pieces on several threads (the pieces end on a byte and never
// refer into one another).
TEST(CallviewDeflate, InflatesBackWholeAlsoInPieces) {
  std::string many;
  for (std::size_t i = 0; many.size() < 3 * callview::kDeflatePiece + 12345; ++i)
    many += "line " + std::to_string(i * 7919 % 100003) + " of text\n";
  for (const std::string& text : {std::string(), std::string("a"), std::string(100000, 'x'), many}) {
    for (unsigned threads : {1u, 4u}) {
      std::optional<std::string> back = callview_reference::inflate_raw(callview::deflate_raw(text, 6, threads));
      ASSERT_TRUE(back.has_value()) << text.size();
      EXPECT_TRUE(*back == text) << text.size() << " bytes on " << threads << " threads";
    }
  }
  EXPECT_EQ(callview::deflate_raw(many, 6, 1), callview::deflate_raw(many, 6, 3));
}

// Sources past the limit are left out with a message; the page says how
// large they were.
TEST(CallviewSources, LeftOutPastTheLimit) {
  char folder[] = "/tmp/callview-sources-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string path = std::string(folder) + "/a.c";
  {
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("int f(void) { return 1; }\n", file);
    std::fclose(file);
  }
  std::string out, err;
  common::Console console(&out, &err);
  bool failed = false;
  callview::PageSources sources =
      callview::read_sources({"a.c", "gone.c"}, {folder, true}, console, failed, 10);
  EXPECT_EQ(sources.kind, callview::PageSources::Kind::kLeftOut);
  EXPECT_EQ(sources.total, 26u);
  EXPECT_EQ(err, "callview: the sources are 26 bytes, more than 10: the page is written without them\n");
  EXPECT_FALSE(failed);
  sources = callview::read_sources({"a.c", "gone.c"}, {folder, true}, console, failed, 26);
  EXPECT_EQ(sources.kind, callview::PageSources::Kind::kEmbedded);
  EXPECT_TRUE(failed);
  std::remove(path.c_str());
  rmdir(folder);
}

}  // namespace

namespace {

function_graph::NodeId node_named(const function_graph::Graph& graph, std::string_view name) {
  std::vector<function_graph::NodeId> found = graph.find(name);
  EXPECT_EQ(found.size(), 1u) << name;
  return found.empty() ? 0 : found[0];
}

// The nodes reached through calls: a cycle's functions reach one another
// (and themselves), a library name and a lone function nothing.
TEST(CallviewReach, ExactBelowTheSketch) {
  function_graph::Builder builder;
  builder.file_line("a.c");
  builder.definition_line({"main", 1, false});
  builder.call_line({"f", 2, false});
  builder.call_line({"g", 3, false});
  builder.definition_line({"f", 5, false});
  builder.call_line({"g", 6, false});
  builder.definition_line({"g", 8, false});
  builder.call_line({"f", 9, false});
  builder.call_line({"puts", 10, false});
  builder.definition_line({"lone", 12, false});
  function_graph::Graph graph = builder.build();
  std::vector<callview::Reach> reach = callview::reach_of_nodes(graph);
  for (auto [name, count] : std::vector<std::pair<std::string_view, std::uint64_t>>{
           {"main", 3}, {"f", 2}, {"g", 2}, {"puts", 0}, {"lone", 0}}) {
    EXPECT_EQ(reach[node_named(graph, name)].nodes, count) << name;
    EXPECT_FALSE(reach[node_named(graph, name)].estimated) << name;
  }
}

// A chain far longer than a call stack could follow, closed into a cycle
// at its end: exact near the end, estimated (within a third here) far
// from it.
TEST(CallviewReach, LongChainWithoutRecursion) {
  constexpr std::uint64_t kLength = 200000;
  function_graph::Builder builder;
  builder.file_line("chain.c");
  std::vector<std::string> names;
  for (std::uint64_t i = 0; i < kLength; ++i) names.push_back("n" + std::to_string(i));
  for (std::uint64_t i = 0; i < kLength; ++i) {
    builder.definition_line({names[i], static_cast<located_list::LineNumber>(2 * i + 1), false});
    if (i + 1 < kLength) builder.call_line({names[i + 1], static_cast<located_list::LineNumber>(2 * i + 2), false});
  }
  builder.call_line({names[kLength - 3], static_cast<located_list::LineNumber>(2 * kLength), false});
  function_graph::Graph graph = builder.build();
  std::vector<callview::Reach> reach = callview::reach_of_nodes(graph);
  // The last three are a cycle: each reaches the other two and itself.
  EXPECT_EQ(reach[node_named(graph, names[kLength - 1])].nodes, 2u);
  EXPECT_EQ(reach[node_named(graph, names[kLength - 3])].nodes, 2u);
  EXPECT_EQ(reach[node_named(graph, names[kLength - 10])].nodes, 9u);
  EXPECT_FALSE(reach[node_named(graph, names[kLength - 10])].estimated);
  callview::Reach first = reach[node_named(graph, names[0])];
  EXPECT_TRUE(first.estimated);
  EXPECT_GT(first.nodes, kLength * 2 / 3);
  EXPECT_LT(first.nodes, kLength * 4 / 3);
}

}  // namespace

namespace {

// A located page holds the macros by rank and, for each node, the nodes it
// references with the lines; a function referenced in a body is no root,
// one named only at file scope is.
TEST(CallviewLocatedPage, MacrosAndReferences) {
  function_graph::Builder builder;
  builder.file_line("m.c");
  builder.definition_line({.name = "SQUARE", .line = 2, .is_macro = true});
  builder.call_line({.name = "twice", .line = 2});
  builder.definition_line({.name = "twice", .line = 3, .is_static = true});
  builder.definition_line({.name = "hook", .line = 4});
  builder.definition_line({.name = "hook", .line = 4, .is_reference = true});
  builder.definition_line({.name = "main", .line = 5});
  builder.call_line({.name = "SQUARE", .line = 6});
  builder.call_line({.name = "twice", .line = 7, .is_reference = true});
  builder.call_line({.name = "twice", .line = 9, .is_reference = true});
  builder.definition_line({.name = "UNUSED", .line = 11, .is_macro = true});
  function_graph::Graph graph = builder.build();
  std::string out;
  common::Output output(&out);
  callview::write_located_page(output, {graph, {}, std::nullopt, ""});
  output.flush();
  callview_reference::LocatedGraph page = callview_reference::decode_located(out).value();
  // Ranks: SQUARE 0, UNUSED 1, hook 2, main 3, twice 4; a macro that nothing
  // calls is no root.
  ASSERT_EQ(page.plain.names, (std::vector<std::string>{"SQUARE", "UNUSED", "hook", "main", "twice"}));
  EXPECT_EQ(page.macros, (std::vector<std::uint64_t>{0, 1}));
  using Referenced = std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>>;
  EXPECT_EQ(page.references, (std::vector<Referenced>{{}, {}, {}, {{4, {7, 9}}}, {}}));
  std::vector<std::uint64_t> roots;
  for (const auto& [rank, reach] : page.roots) roots.push_back(rank);
  EXPECT_EQ(roots, (std::vector<std::uint64_t>{2, 3}));
}

}  // namespace
