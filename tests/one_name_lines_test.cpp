// A question about one name: the graph of the lines that OneNameLines
// keeps gives callsites the same bytes as the graph of every line, for
// every name of a table of lists and of random ones, in every mode.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "callsites/driver.h"
#include "common/call_list.h"
#include "common/function_graph.h"
#include "common/one_name_lines.h"
#include "common/report_inputs.h"
#include "common/text_stream.h"

namespace {

using function_graph::OneNameLines;

// Answers each query twice, from a graph of all lines and from a graph of the lines that
// OneNameLines lets through, and demands equal results. The function answer builds one graph and
// runs callsites on it; expect_same_answers compares the two ways in three modes, and again with
// input that arrives in small pieces. Written fixtures and random lists supply the input. No
// expected text is stored: the answer of the whole graph is the expectation.
struct IgnoredLines final : call_list::LineSink {
  void add_lines(std::span<const call_list::Line>) override {}
};

// Everything callsites gives back for one query, so that a filtered graph must agree in its
// messages and its result as well as in its output.
struct Answer {
  std::string out;
  std::string err;
  bool known = false;
  bool operator==(const Answer&) const = default;
};

// What callsites answers on the graph of the input, built from every line
// or from the lines that OneNameLines keeps.
Answer answer(const std::string& input, const callsites::Options& options, bool filtered,
              std::size_t refill_size = 0) {
  common::TextStream in;
  // A refill size of 7 is shorter than any header line, so lines arrive cut across refills. The
  // stream reads from the caller's input, which outlives it.
  in.attach_memory(input, refill_size);
  Answer result;
  common::Console console(&result.out, &result.err);
  IgnoredLines ignored;
  function_graph::Builder builder;
  using Question = OneNameLines::Question;
  // Follows the mode of the options: mode 1 asks for definitions, mode 2 for callees, mode 0 for
  // call sites. The filter writes to the same builder that the unfiltered run fills directly.
  OneNameLines lines(builder, options.name,
                     options.definitions ? Question::kDefinitions
                     : options.callees   ? Question::kCallees
                                         : Question::kCallSites);
  // The cast gives both branches one type, the base class; the two classes have no common type
  // otherwise.
  located_list::LineSink& sink = filtered ? static_cast<located_list::LineSink&>(lines) : builder;
  common::InputsResult read = common::read_inputs(
      {}, in, console, {.program = "callsites"}, [&](common::TextStream& s) { call_list::read(s, {.piece_length = 511}, ignored); },
      sink);
  // Lines read as a plain list would end in the ignoring sink, and two empty graphs would then
  // compare equal.
  EXPECT_EQ(read.read, common::InputsRead::kLocated);
  // Must come after the last line and before build, which makes the graph from what the builder
  // has received by then.
  if (filtered) lines.finish();
  result.known = callsites::write_jump_list(builder.build(), options, console);
  // The strings are compared after the return, so output still held in the console has to reach
  // them first.
  console.out().flush();
  return result;
}

// Compares both paths for the query in every mode.
void expect_same_answers(const std::string& input, const std::string& query) {
  for (int mode = 0; mode < 3; ++mode) {
    callsites::Options options{.definitions = mode == 1, .callees = mode == 2, .name = query};
    // Made once per mode, without the filter and with the default refill size, as the measure for
    // both filtered runs.
    Answer whole = answer(input, options, false);
    EXPECT_EQ(answer(input, options, true), whole) << "query \"" << query << "\" mode " << mode << " in\n" << input;
    EXPECT_EQ(answer(input, options, true, 7), whole) << "in small refills: query \"" << query << "\" mode " << mode;
  }
}

// Defined before kFixtures, whose inputs are put together from it at start-up.
const std::string kHeader = "#calltools located call list 1\n";

struct Fixture {
  const char* what;
  std::string input;
  // Each is asked in all three modes. Some name a file by its last part only, such as info (two.c)
  // for y/two.c, and some match nothing in the list.
  std::vector<std::string> queries;
};

const std::vector<Fixture> kFixtures = {
    {"a static function called from another file gets a library name, and is shown with its file",
     kHeader + "*a.c\nhelper 3 static\n\tlog 4\nrun 8\n\thelper 9\n*b.c\nmain 2\n\thelper 3\n\tlog 4\n",
     {"log", "helper", "helper (a.c)", "run", "main", "nothing"}},
    {"a name defined in two files, calls ambiguous between them",
     kHeader + "*x/one.c\ninfo 1\n*y/two.c\ninfo 1\n*z.c\nmain 1\n\tinfo 2\n\tinfo 3\n*x/use.c\nuse 1\n\tinfo 2\n",
     {"info", "info (x/one.c)", "info (two.c)", "info (nowhere.c)", "main", "use"}},
    {"macros that call the name, in a header and in a file",
     kHeader + "*inc/mem.h\nnew0 3 macro\n\tzalloc 3\n*src/dev.c\nZ 5 macro\n\tzalloc 5\ndev 10\n\tnew0 12\n\tZ 13\n"
               "*src/main.c\ntick 10\n\tnew0 13\n\tZ 14\nzalloc 20 static\n",
     {"zalloc", "new0", "Z", "Z (src/dev.c)", "tick", "dev"}},
    {"references in bodies and at file scope, one ending a body",
     kHeader + "*ops.c\nopen 2 static\n\tcheck 3\n\tlog 3 ref\nops 10 ref\nclose 11 ref\n\tcheck 12\n"
               "close 20\n\topen 21 ref\n\tcheck 22\n*other.c\nuse 1\n\tclose 2 ref\n\topen 3\n",
     {"check", "open", "close", "log", "ops", "use"}},
    {"calls and definitions before the first file line, and a file named twice",
     kHeader + "\tearly 1\nlone 2 static\n\tearly 3\n*a.c\nf 1\n\tlone 2\n\tearly 3\n*b.c\nearly 1\n*a.c\ng 9\n\tearly 10\n",
     {"early", "lone", "f", "g", "early (b.c)"}},
    {"file names and plain names that hold \" (\"",
     kHeader + "*my (old) src/a.c\nf 1\n\tg 2\ng 3 static\n*b.c\nh 1\n\tg 2\n\tf 3\nf (x) 4\n\tg 5\n",
     {"g", "g (my (old) src/a.c)", "g (a.c)", "f (x)", "f (x) (b.c)", "f", "g (b.c)"}},
    {"plain lines before and after a located list",
     "*old.c\nold\n\tinfo\n\thelper\n" + kHeader + "*new.c\nhelper 2 static\n\tinfo 3\nmain 5\n\thelper 6\n"
         "*plain.c\nlate\n\tinfo\n\thelper\n",
     {"info", "helper", "helper (new.c)", "old", "late", "main"}},
    {"calls through fields, to static functions stored from another file",
     kHeader + "*ops.h\n{ops.open - 1\n{ops.close - 1\n{dev.ops ops 2\n*disk.c\ndisk_open 1 static\n\tspin 1\n"
               "disk_close 2 static\n=ops.open disk_open 3\n=ops.close disk_close 3\n*core.c\nstart 1\n"
               "\t>dev.ops.open 2\n\tlookup 3\n\t>?.close 3\nmain 5\n\tstart 5\n\tdisk_open 6\n",
     {"disk_open", "disk_close", "start", "spin", "lookup"}},
    {"the asked name calls itself and is called from a file that cannot see it",
     kHeader + "*a.c\nloop 1 static\n\tloop 2\n\tother 3\nother 5 static\n*b.c\nb 1\n\tloop 2\n\tother 3\n",
     {"loop", "other", "b"}},
};

TEST(OneNameLines, AnswersAsTheWholeGraphOnTheTable) {
  for (const Fixture& fixture : kFixtures) {
    SCOPED_TRACE(fixture.what);
    for (const std::string& query : fixture.queries) expect_same_answers(fixture.input, query);
  }
}

// A random located list over few names and files, so that names are
// defined in several files, static or not, macros, called from everywhere
// and referenced.
std::string random_list(std::mt19937& random) {
  const char* const files[] = {"a.c", "d/b.c", "d/c.c", "e/d.h", "e/f/g.c"};
  const char* const names[] = {"f", "g", "h", "k", "m"};
  // Takes the remainder instead of a library distribution, because the numbers of mt19937 are
  // fixed by the standard and those of the distributions are not: one seed gives the same lists
  // everywhere.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string list = kHeader;
  int count = 1 + pick(40);
  for (int i = 0; i < count; ++i) {
    std::string name = names[pick(5)];
    std::string line = std::to_string(1 + pick(30));
    // Of nine draws, four (5 to 8) add a call and one each adds a file line, a definition, the two
    // kinds of reference and a plain line. A definition is static in half the cases, plain in a
    // third and a macro in a sixth. Nothing forces a file line first, so calls and definitions may
    // precede it.
    switch (pick(9)) {
      case 0: list += std::string("*") + files[pick(5)] + "\n"; break;
      case 1: list += name + " " + line + (pick(2) ? " static\n" : pick(3) ? "\n" : " macro\n"); break;
      case 2: list += name + " " + line + " ref\n"; break;
      case 3: list += "\t" + name + " " + line + " ref\n"; break;
      case 4: list += name + "\n"; break;  // a plain line
      default: list += "\t" + name + " " + line + "\n"; break;
    }
  }
  return list;
}

TEST(OneNameLines, AnswersAsTheWholeGraphOnRandomLists) {
  std::mt19937 random(20270103);
  for (int round = 0; round < 100; ++round) {
    std::string list = random_list(random);
    // The last two name d/c.c and e/f/g.c by their last part; the other three with a file give its
    // full path.
    for (const char* query : {"f", "g", "h", "k", "m", "f (a.c)", "g (d/b.c)", "h (e/d.h)", "k (c.c)", "m (g.c)"})
      expect_same_answers(list, query);
    // Stops after the first list that fails, once all its queries have been reported, so that
    // later rounds do not bury it.
    if (HasFailure()) return;
  }
}

}  // namespace
