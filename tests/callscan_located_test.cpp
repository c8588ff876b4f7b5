// callscan -n, the located call list: every line's number is checked
// against the source itself (the line there holds the name as a word, and
// numbers never go down), buffer boundaries anywhere change nothing, the
// lines less their numbers are the plain list, and many threads write the
// bytes of one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "callscan/driver.h"
#include "common/located_list.h"
#include "common/output.h"
#include "common/text_stream.h"
#include "e2e.h"

namespace {

struct Mode {
  const char* name;
  bool todays_c;
  bool define_switch;
  bool skim;
};

const Mode kModes[] = {
    {"classic", false, false, true},
    {"classic -d", false, true, true},
    {"-m", true, false, true},
    {"-m, plain reading", true, false, false},
};

// Refill sizes that put buffer boundaries at every kind of place, and the
// whole buffer.
const std::size_t kRefillSizes[] = {0, 1, 2, 3, 7, 16, 17, 33, 64, 65};

// The list of one source in memory (no header, no file line).
std::string scan(std::string_view source, const Mode& mode, bool located, std::size_t refill_size = 0) {
  std::string out, err;
  common::Console console(&out, &err);
  callscan::Scanner scanner(console);
  if (mode.todays_c) scanner.set_todays_c();
  if (mode.define_switch) scanner.set_define_switch();
  if (located) scanner.set_located();
  scanner.set_skim_blocks(mode.skim);
  common::TextStream in;
  in.attach_memory(source, refill_size);
  scanner.scan_stream(in, "t.c");
  console.out().flush();
  return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the line holds the name as a word: no letter or "_" right before
// it (a digit may stand there: the classic reader starts a name after the
// digits of a run) and no name byte right after it, unless the name was cut
// to 199 bytes.
bool holds_word(std::string_view line, std::string_view name) {
  for (std::size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
    const bool starts = at == 0 || !is_name_byte(line[at - 1]) || (line[at - 1] >= '0' && line[at - 1] <= '9');
    const std::size_t after = at + name.size();
    const bool ends = after == line.size() || !is_name_byte(line[after]) || name.size() == 199;
    if (starts && ends) return true;
  }
  return false;
}

// The source as the scanner reads it: carriage returns dropped, a byte 0x1A
// ending it; cut into lines at line feeds.
std::vector<std::string> source_lines(std::string_view source) {
  std::string text;
  for (char c : source) {
    if (c == '\x1a') break;
    if (c != '\r') text += c;
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return lines;
}

// Checks every line of a located list against the source; returns the
// number of lines checked. A call line never stands before the line above
// it; nor does a definition line, but under -m, where a later branch of a
// conditional group may write the definition of a name before the group
// once more.
std::size_t expect_located_in(std::string_view source, const std::string& list, bool todays_c,
                              const std::string& what) {
  const std::vector<std::string> lines = source_lines(source);
  located_list::LineNumber last = 0;
  std::size_t checked = 0;
  for (std::string_view line : lines_of(list)) {
    const bool call = !line.empty() && line[0] == '\t';
    const located_list::Fields fields = located_list::split_fields(call ? line.substr(1) : line, !call);
    ASSERT_NE(fields.line, located_list::kNoLine) << what << ": no line number in \"" << line << "\"", checked;
    ASSERT_LE(fields.line, lines.size()) << what << ": \"" << line << "\" is past the end", checked;
    EXPECT_TRUE(holds_word(lines[fields.line - 1], fields.name))
        << what << ": \"" << line << "\" but line " << fields.line << " is \"" << lines[fields.line - 1] << "\"";
    if (call || !todays_c) {
      EXPECT_GE(fields.line, last) << what << ": \"" << line << "\" goes back";
    }
    last = fields.line;
    ++checked;
  }
  return checked;
}

// The plain list that a located one stands for: the numbers and static
// marks taken off.
std::string unlocated(const std::string& list) {
  std::string plain;
  for (std::string_view line : lines_of(list)) {
    const bool call = !line.empty() && line[0] == '\t';
    if (call) plain += '\t';
    plain += located_list::split_fields(call ? line.substr(1) : line, !call).name;
    plain += '\n';
  }
  return plain;
}

TEST(CallscanLocated, FieldsAreWrittenAsTheyAreRead) {
  const struct {
    std::uint64_t line;
    bool is_static;
    const char* fields;
  } kCases[] = {
      {1, false, " 1"},           {9, true, " 9 static"},      {10, false, " 10"},
      {99, false, " 99"},         {100, true, " 100 static"},  {101, false, " 101"},
      {12345, false, " 12345"},   {600003, false, " 600003"},  {4294967295u, true, " 4294967295 static"},
      {18446744073709551615u, false, " 18446744073709551615"},
  };
  for (const auto& c : kCases) {
    char text[located_list::kMaxFieldsLength + 8];
    text[0] = 'f';
    const char* end = located_list::write_fields(text + 1, c.line, c.is_static);
    EXPECT_EQ(std::string_view(text + 1, static_cast<std::size_t>(end - text - 1)), c.fields);
    if (c.line > UINT32_MAX) continue;
    const located_list::Fields fields = located_list::split_fields({text, static_cast<std::size_t>(end - text)}, true);
    EXPECT_EQ(fields.name, "f") << c.fields;
    EXPECT_EQ(fields.line, c.line) << c.fields;
    EXPECT_EQ(fields.is_static, c.is_static) << c.fields;
  }
}

// Under -m the located list leaves out what the plain one does: calls of
// parameters and locals, the type before a local function pointer; names
// chosen across a conditional and behind macros keep their own lines.
TEST(CallscanLocated, TodaysCDefinitionsAndCallsHaveTheirLines) {
  const std::string source =
      "static void *\n"                      // 1
      "#ifndef ALT\n"                        // 2
      "first_name\n"                         // 3
      "#else\n"                              // 4
      "ALT\n"                                // 5
      "#endif\n"                             // 6
      "(each_fn fn, void *data)\n"           // 7
      "{\n"                                  // 8
      "  fpos_t (*seek)(int);\n"             // 9
      "  my_cb cb = pick(data);\n"           // 10
      "  fn(data); cb(1); seek(2);\n"        // 11
      "  exit(3);\n"                         // 12
      "}\n"                                  // 13
      "double (log2)(double x) { return\n"   // 14
      "  log(x); }\n"                        // 15
      "int z OF((int a)) { a(1); y(); }\n";  // 16
  const std::string expected =
      "first_name 3 static\n\tpick 10\n\texit 12\nlog2 14\n\tlog 15\nz 16\n\ty 16\n";
  for (bool skim : {true, false}) {
    const Mode mode{"-m", true, false, skim};
    for (std::size_t refill_size : kRefillSizes) {
      EXPECT_EQ(scan(source, mode, true, refill_size), expected) << (skim ? "" : "plain reading, ") << refill_size;
      EXPECT_EQ(scan(source, mode, false, refill_size), unlocated(expected)) << refill_size;
    }
  }
}

// C-like text rich in line feeds that the readers pass over in every way:
// in comments, constants, continuations, directives and #if 0 branches,
// between a name and its "(", and after carriage returns.
std::string random_source(std::mt19937& random, std::size_t pieces) {
  static const std::vector<std::string> kPieces = {
      "f", "g", "h2", "_k", "main", "static", "int", "void", "(", ")", "(", "{", "}", "{", "}", ";", ",", "=",
      " ", "\n", "\n", "\t", "\\\n", "\r\n", "\r", "\"s(x)\\\n\"", "\"a\nb(\"", "'\\n'", "'\\\n'", "/* c(1)\n */",
      "/* x\n\n*/", "// l(x) \\\n m(y)\n", "#define M(a) \\\n a(b)\n", "\n#if 0\nx(y) {\n#endif\n",
      "\n#ifdef A\nint q(void) {\n#else\nint q(int a) {\n#endif\n", "int w(void)\n#if A\n{ a(); }\n#else\n{ b(); }\n#endif\n", "\n#include <x.h>\n", "a->b(", "x.y(",
      "int r(int a)\n{\n  return s\n (a);\n}\n", "static int t(void) { u(); }\n", "0x1f(", "n1 \n\n ("};
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) text += kPieces[random() % kPieces.size()];
  return text;
}

TEST(CallscanLocated, RandomSourcesAtEveryBufferBoundary) {
  std::mt19937 random(4242);
  for (int draw = 0; draw < 120; ++draw) {
    const std::string source = random_source(random, 20 + random() % 400);
    for (const Mode& mode : kModes) {
      const std::string what = std::string(mode.name) + ", draw " + std::to_string(draw);
      const std::string whole = scan(source, mode, true);
      expect_located_in(source, whole, mode.todays_c, what);
      EXPECT_EQ(unlocated(whole), scan(source, mode, false)) << what << ": the lines less their numbers";
      for (std::size_t refill_size : kRefillSizes) {
        EXPECT_EQ(scan(source, mode, true, refill_size), whole) << what << ", refill size " << refill_size;
      }
    }
  }
}

// Whole real files: the example, sources of this tree in C and C++ (the
// readers take them as text, with their strings, comments and templates),
// and a test table full of escaped line feeds.
TEST(CallscanLocated, EveryLineOfRealFilesNamesItsPlace) {
  const std::vector<std::string> kFiles = {"examples/wordfreq.c",        "callscan/token_reader.cpp",
                                           "callscan/block_skimmer.cpp", "common/text_stream.cpp",
                                           "common/name_table.cpp",      "tests/callscan_e2e_test.cpp"};
  for (const std::string& file : kFiles) {
    const std::string source = e2e::read_file(std::string(SOURCE_DIR) + "/" + file);
    ASSERT_FALSE(source.empty()) << file;
    std::size_t checked = 0;  // -m finds few definitions in C++, the classic reader many
    for (const Mode& mode : kModes) {
      const std::string what = file + ", " + mode.name;
      const std::string list = scan(source, mode, true);
      checked += expect_located_in(source, list, mode.todays_c, what);
      EXPECT_EQ(scan(source, mode, true, 4093), list) << what << ", buffer of 4093 bytes";
    }
    EXPECT_GT(checked, 40u) << file;
  }
}

// The located bytes of many files, mixed modes and messages among them, on
// one thread and on four.
TEST(CallscanLocated, FourThreadsWriteTheBytesOfOne) {
  std::mt19937 random(77);
  e2e::Case c;
  c.name = "located list of many files";
  c.program = "callscan";
  c.args = {"-n"};
  for (int i = 0; i < 300; ++i) {
    const std::string name = "s" + std::to_string(i) + ".c";
    c.files.push_back({name, random_source(random, 50 + random() % 300)});
    if (i % 37 == 0) c.args.push_back(i % 2 ? "-m" : "-d");
    if (i % 71 == 0) c.args.push_back("missing.c");
    c.args.push_back(name);
  }
  e2e::Case one = c, four = c;
  one.args.push_back("-j1");
  four.args.push_back("-j4");
  const e2e::Result expected = e2e::run(one);
  const e2e::Result actual = e2e::run(four);
  EXPECT_EQ(expected.out.rfind(std::string(located_list::kHeader) + "\n*s0.c\n", 0), 0u);
  EXPECT_GT(expected.out.size(), 20000u);
  EXPECT_TRUE(expected.out == actual.out) << "standard output differs";
  EXPECT_EQ(expected.err, actual.err);
  EXPECT_EQ(expected.status, actual.status);
}

}  // namespace
