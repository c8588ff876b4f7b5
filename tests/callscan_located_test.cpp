// callscan -n, the located call list: every line's number is checked
// against the source itself (the line there holds the name as a word, and
// numbers never go down), buffer boundaries anywhere change nothing, the
// lines less their numbers are the plain list, and many threads write the
// bytes of one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

#include "callscan/driver.h"
#include "callscan/program.h"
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
  bool references = false;
  bool includes = false;
};

const Mode kModes[] = {
    {"classic", false, false, true},
    {"classic -d", false, true, true},
    {"-m", true, false, true},
    {"-m, plain reading", true, false, false},
    {"-m -r", true, false, true, true},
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
  if (mode.references) scanner.set_references();
  if (mode.includes) scanner.set_includes();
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

// A line of a located list: a call line (with a tab) or not, its fields,
// and the mark of a macro or a reference after them.
struct ListLine {
  bool call;
  bool macro = false;
  bool reference = false;
  located_list::Fields fields;
};

ListLine split_line(std::string_view line) {
  ListLine split{!line.empty() && line[0] == '\t'};
  if (split.call) line.remove_prefix(1);
  if (line.ends_with(" macro")) {
    split.macro = true;
    line.remove_suffix(6);
  } else if (line.ends_with(" ref")) {
    split.reference = true;
    line.remove_suffix(4);
  }
  split.fields = located_list::split_fields(line, !split.call && !split.macro && !split.reference);
  return split;
}

// Checks every line of a located list against the source; returns the
// number of lines checked. A call line never stands before the line above
// it; nor does a definition line, but under -m, where a later branch of a
// conditional group may write the definition of a name before the group
// once more, and a macro defined inside a body comes after the body.
std::size_t expect_located_in(std::string_view source, const std::string& list, bool todays_c,
                              const std::string& what) {
  const std::vector<std::string> lines = source_lines(source);
  located_list::LineNumber last = 0;
  std::size_t checked = 0;
  for (std::string_view line : lines_of(list)) {
    const ListLine split = split_line(line);
    const bool call = split.call;
    const located_list::Fields fields = split.fields;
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
// marks taken off, and the macros with their calls, and references, left
// out, as plain lists have none.
std::string unlocated(const std::string& list) {
  std::string plain;
  bool in_macro = false;
  for (std::string_view line : lines_of(list)) {
    const ListLine split = split_line(line);
    if (!split.call) in_macro = split.macro;
    if (split.macro || split.reference || in_macro) continue;
    if (split.call) plain += '\t';
    plain += split.fields.name;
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

// A located list of -m -n (with -r when references) written by hand, for
// a source: the same at every refill size, skimmed and read plainly.
struct LocatedFixture {
  const char* description;
  std::string source;
  std::string list;  // without the header and the file line
};

void expect_located_fixture(const LocatedFixture& f, bool references) {
  for (bool skim : {true, false}) {
    const Mode mode{"-m", true, false, skim, references};
    for (std::size_t refill_size : kRefillSizes) {
      EXPECT_EQ(scan(f.source, mode, true, refill_size), f.list)
          << f.description << (skim ? "" : ", plain reading") << ", refill size " << refill_size;
    }
  }
}

const std::vector<LocatedFixture> kMacroRules = {
    {"a function-like macro and the calls of its body", "#define new0(t, n) ((t *) util_malloc0(sizeof(t) * (n)))\n",
     "new0 1 macro\n\tutil_malloc0 1\n"},
    {"a function-like macro that calls nothing is a macro", "#define MAX(a, b) ((a) > (b) ? (a) : (b))\n",
     "MAX 1 macro\n"},
    {"an object-like macro that calls", "#define current get_current()\n", "current 1 macro\n\tget_current 1\n"},
    {"an object-like macro that calls nothing gives nothing", "#define LIMIT (10)\n#define EMPTY\n", ""},
    {"a blank before ( makes an object-like macro", "#define P (a)(b)\n#define Q (g)(1) + h(2)\n",
     "Q 2 macro\n\th 2\n"},
    {"calls of parameters are left out", "#define CALL(fn, x) fn(x) + helper(x)\n", "CALL 1 macro\n\thelper 1\n"},
    {"__VA_ARGS__ is a parameter", "#define V(...) __VA_ARGS__(1) + w(__VA_ARGS__)\n", "V 1 macro\n\tw 1\n"},
    {"names pasted or turned into strings are no calls",
     "#define D(n) n ## _init(1) + pre_ ## n(2) + #n(3) + post(4)\n", "D 1 macro\n\tpost 1\n"},
    {"continuation lines and comments", "#define DBG(fmt, ...) \\\n\tdo { /* x(1) */ \\\n\t\tlog(fmt); \\\n\t} while (0)\n",
     "DBG 1 macro\n\tlog 3\n"},
    {"a comment runs the line on", "#define R(a) /* \n */ r(a)\nint f(void) { g(); }\n",
     "R 1 macro\n\tr 2\nf 3\n\tg 3\n"},
    {"keywords, members and declarators in a body", "#define K(p) if (p) p->m(1); while (0) sizeof(x); int d(void)\n",
     "K 1 macro\n"},
    {"the groups of attribute words hold no calls", "#define A(x) __attribute__((f(x))) typeof(g(x)) y = h(x)\n",
     "A 1 macro\n\th 1\n"},
    {"a quote ends at the line's end", "#define S(x) s(\"(\"); t('\n#define U u(1)\n",
     "S 1 macro\n\ts 1\n\tt 1\nU 2 macro\n\tu 2\n"},
    {"a macro inside a body is written after the body",
     "int f(void) {\n\tg();\n#define IN(a) in(a)\n\th();\n}\nint k(void) { }\n",
     "f 1\n\tg 2\n\th 4\nIN 3 macro\n\tin 3\nk 6\n"},
    {"a macro in a skipped branch gives nothing", "#if 0\n#define Z(a) z(a)\n#endif\n#define Y(a) y(a)\n",
     "Y 4 macro\n\ty 4\n"},
    {"other directives give nothing", "#undef X\n#include <x(y).h>\n#pragma p(1)\n#define\n#define 1 f(x)\n", ""},
    {"the macro's name is its line's", "#define \\\n  L(a) \\\n  l(a)\n", "L 2 macro\n\tl 3\n"},
    {"a define parts nothing around it, as other directives",
     "int f(void) { x\n#define D(a) d(a)\n g(); }\n", "f 1\nD 2 macro\n\td 2\n"},
    {"a macro waits for the group that may go back into a body",
     "int f(void) {\n#ifdef A\n}\n#define M(a) m(a)\n#else\n g();\n}\n#endif\n", "f 1\n\tg 6\nM 4 macro\n\tm 4\n"},
    {"a backslash passes over the byte after it", "#define B(a) \\\"{\" b(a) /* \nint f(void) { g(); }\n",
     "B 1 macro\nf 2\n\tg 2\n"},
    {"a name glued to a backslash is no call", "#define G(a) get_cu\\rrent() + g(a)\n", "G 1 macro\n\tg 1\n"},
    {"a quote after a number's digits ends the line", "#define Q(a) 1'0 /* q(1)\nint f(void) { g(); }\n",
     "Q 1 macro\nf 2\n\tg 2\n"},
};

TEST(CallscanLocated, MacrosEachRule) {
  for (const LocatedFixture& f : kMacroRules) expect_located_fixture(f, false);
}

TEST(CallscanLocated, PlainListsHaveNoMacros) {
  const Mode mode{"-m", true, false, true};
  for (const LocatedFixture& f : kMacroRules) {
    EXPECT_EQ(scan(f.source, mode, false), unlocated(f.list)) << f.description;
  }
}

const std::vector<LocatedFixture> kReferenceRules = {
    {"a whole argument of a call", "int f(void) { g_idle_add(timeout_cb, data); g(1, h); }",
     "f 1\n\tg_idle_add 1\n\ttimeout_cb 1 ref\n\tdata 1 ref\n\tg 1\n\th 1 ref\n"},
    {"the whole right side of an assignment", "int f(void) {\n ops->probe = foo_probe;\n x = y, z = w;\n}",
     "f 1\n\tfoo_probe 2 ref\n\ty 3 ref\n\tw 3 ref\n"},
    {"& before the name", "int f(void) { g(&cb); x = &other; }", "f 1\n\tg 1\n\tcb 1 ref\n\tother 1 ref\n"},
    {"initialisers in a body", "int f(void) {\n struct ops o = { .open = my_open, my_close };\n}",
     "f 1\n\tmy_open 2 ref\n\tmy_close 2 ref\n"},
    {"parts of expressions are no references",
     "int f(void) { g(a + b, c[1], d.e, p->q, (t)u + 1, (a) - b, h(v)); x = y + 1; z = &a & b; if (m) n(); w += k;"
     " r = s == t; }",
     "f 1\n\tg 1\n\th 1\n\tv 1 ref\n\tn 1\n"},
    {"after a cast",
     "int f(void) {\n g_io_add_watch(io, c, (GIOFunc) watch_cb, s);\n ops->cb = (void *) &done_cb;\n"
     " m((u_long (*)(const char *, char **, int))strtol_r, (t)u);\n h(((fn_t) inner), (a + b), (long) k(1));\n}\n"
     "static struct ops o = { .open = (op_fn) my_open, (void *) my_close };\n",
     "f 1\n\tg_io_add_watch 2\n\tio 2 ref\n\tc 2 ref\n\twatch_cb 2 ref\n\ts 2 ref\n\tdone_cb 3 ref\n\tm 4\n"
     "\tstrtol_r 4 ref\n\tu 4 ref\n\th 5\n\tk 5\nmy_open 7 ref\nmy_close 7 ref\n"},
    {"members, keywords and strings are no references", "int f(void) { x = s.m; y = NULL; g(sizeof n, \"s\", 'c'); }",
     "f 1\n\tNULL 1 ref\n\tg 1\n"},
    {"comparisons and compound assignments are no assignments",
     "int f(void) { if (a <= b) x |= y; if (c != d) g(e >= h); }", "f 1\n\tg 1\n"},
    {"parameters and locals are no references",
     "int f(int n, void (*cb)(void)) {\n int local = 1;\n struct s q;\n x = n;\n y = cb;\n z = local;\n g(q, handler);\n}",
     "f 1\n\tg 7\n\thandler 7 ref\n"},
    {"pointers and the later declarators of a declaration are locals",
     "int f(void) {\n char *p, **q;\n int a = g(x, y), b, *c;\n h(a, b, c, p, q, y);\n}",
     "f 1\n\tg 3\n\tx 3 ref\n\ty 3 ref\n\th 4\n\ty 4 ref\n"},
    {"the argument of a call through a pointer", "int f(void) { (*fp)(handler); ops->run(job); }",
     "f 1\n\thandler 1 ref\n\tjob 1 ref\n"},
    {"the groups of conditions are no calls", "int f(void) { if (a) return; while (b) ; switch (c) { } return (d); }",
     "f 1\n"},
    {"file-scope initialisers", "static struct ops o = {\n .probe = foo_probe,\n .remove = &foo_remove,\n .n = 3,\n};\n"
     "void (*hook)(void) = my_hook;\nint table[] = { a, b }, c = d;\nint e(int), f = g(h);\n",
     "foo_probe 2 ref\nfoo_remove 3 ref\nmy_hook 6 ref\na 7 ref\nb 7 ref\nd 7 ref\nh 8 ref\n"},
    {"file-scope declarations without = give none", "enum e { A, B };\nstruct s { int a, b; };\nint x, y;\n", ""},
    {"references in the body of a macro", "#define REG(n) register_ops(n, &n ## _ops, default_ops)\n",
     "REG 1 macro\n\tregister_ops 1\n\tdefault_ops 1 ref\n"},
    {"a reference keeps its line across a define", "int x = f\n#define D(a) d(a)\n;\n",
     "D 2 macro\n\td 2\nf 1 ref\n"},
    {"the references of a macro without calls go with it", "#define OPS { .probe = foo_probe }\n", ""},
};

TEST(CallscanLocated, ReferencesEachRule) {
  for (const LocatedFixture& f : kReferenceRules) expect_located_fixture(f, true);
}

TEST(CallscanLocated, NoReferencesWithoutTheirOption) {
  const Mode mode{"-m", true, false, true};
  for (const LocatedFixture& f : kReferenceRules) {
    std::string without;
    for (std::string_view line : lines_of(f.list))
      if (!split_line(line).reference) (without += line) += '\n';
    EXPECT_EQ(scan(f.source, mode, true), without) << f.description;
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
      "#define N(x) \\\n p(x, &q)\n", "#define O t(u)\n", " = f;", "g(&h, k)", ".p = v,",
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

// A located list numbers lines in 32 bits, as its readers take them: a
// source whose definitions lie past that is refused with a message, not
// written with numbers that the readers would take for part of the name.
// The source streams through a pipe: 2^32 line feeds, then a function.
TEST(CallscanLocated, LinesPastThirtyTwoBitsAreRefused) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  std::thread feeder([write_end = pipe_ends[1]] {
    const std::string feeds(std::size_t{1} << 20, '\n');
    bool open = true;
    for (std::uint64_t left = std::uint64_t{1} << 32; left > 0 && open; left -= feeds.size())
      open = write(write_end, feeds.data(), feeds.size()) == static_cast<ssize_t>(feeds.size());
    const std::string_view function = "int f(void) { g(); }\n";
    if (open) open = write(write_end, function.data(), function.size()) == static_cast<ssize_t>(function.size());
    close(write_end);
  });
  const std::string path = "/dev/fd/" + std::to_string(pipe_ends[0]);
  std::vector<char*> argv = {const_cast<char*>("callscan"), const_cast<char*>("-n"), const_cast<char*>(path.c_str())};
  common::Transcript transcript;
  common::Console console(&transcript, "callscan");
  const int status = callscan::callscan_main(static_cast<int>(argv.size()), argv.data(), console);
  console.out().flush();
  close(pipe_ends[0]);
  feeder.join();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(transcript.out, std::string(located_list::kHeader) + "\n*" + path + "\n");
  EXPECT_EQ(transcript.err, "callscan: " + path + " has more lines than a located list can number\n");
}

// The reader hands on a name of any length whole (the name table then
// tells whether it can hold it); none is cut to its length modulo 2^32.
TEST(CallscanLocated, ALineHoldsANamePastFourGibibytes) {
  const std::size_t length = (std::size_t{1} << 32) + 3;
  const char first = 'x';
  const located_list::Line line{located_list::Line::kDefinition, false, false, 7, length, &first, 0};
  EXPECT_EQ(line.text().size(), length);
}

// Include lines under -l: each "#include" with a quoted or bracketed path,
// in its place or after the body it stands in; none for a macro's path, an
// unclosed one or a skipped branch; the same at every refill size and in
// either reading, with references or without.
TEST(CallscanLocated, IncludeLinesAtEveryBufferBoundary) {
  const std::string source =
      "#include \"a/b.h\"\n"
      "  #  include <sys/x.h> // why\n"
      "#include NAME_H\n"
      "#include \"open\n"
      "#if 0\n"
      "#include \"dead.h\"\n"
      "#endif\n"
      "#include_next <n.h>\n"
      "int f(void) {\n"
      "#include \"t.def\"\n"
      "  return g();\n"
      "}\n"
      "#include \\\n"
      "\"cont.h\"\n"
      "#include <a/* a comment\n"
      "h(); */ b.h>\n"
      "#include <c\\\n"
      "i(); d.h>\n"
      "#include \"e\\\"f.h\"\n";
  const std::string want =
      "#include \"a/b.h\" 1\n"
      "#include <sys/x.h> 2\n"
      "f 9\n"
      "\tg 11\n"
      "#include \"t.def\" 10\n"
      "#include \"cont.h\" 13\n";
  for (bool skim : {true, false}) {
    for (bool references : {false, true}) {
      const Mode mode{"-m -l", true, false, skim, references, true};
      for (std::size_t refill_size : kRefillSizes)
        EXPECT_EQ(scan(source, mode, true, refill_size), want)
            << (skim ? "skimmed" : "plain") << (references ? ", -r" : "") << ", refill size " << refill_size;
    }
  }
  const Mode without{"-m", true, false, true};
  EXPECT_EQ(scan(source, without, true), "f 9\n\tg 11\n");
}

}  // namespace
