#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "calldot/driver.h"
#include "calledby/driver.h"
#include "callnest/driver.h"
#include "callscan/driver.h"
#include "callscan/jobs.h"
#include "callsites/driver.h"
#include "callview/driver.h"
#include "common/located_list.h"
#include "common/option_table.h"
#include "e2e.h"
#include "filexref/driver.h"

namespace {

using common::OptionRow;
using common::ProgramOptions;

// A program left out of this list gets neither of the ManualPage tests.
const ProgramOptions* const kTables[] = {
    &callscan::option_table(), &callnest::option_table(), &filexref::option_table(), &calledby::option_table(),
    &calldot::option_table(),  &callview::option_table(), &callsites::option_table(),
};

// A word in roff, where "-" is a hyphen and "\-" the minus of an option.
std::string roff(std::string_view word) {
  std::string text;
  for (char c : word) text += c == '-' ? std::string("\\-") : std::string(1, c);
  return text;
}

// A placeholder as a manual page writes it, in italics: "NOTES" is "notes".
std::string placeholder(std::string_view value) {
  std::string text(value);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// One operand of the usage: NAME, FILE... or [CALL-LIST]...
std::string operand_lines(std::string_view operand) {
  if (operand.starts_with('[')) {
    // For "[FILE]..." close is 5, so substr(1, 4) gives FILE and the dots land after the bracket:
    // ".RI [ file ]...". The closing bracket must come before the next blank, since synopsis
    // splits the operands at blanks.
    std::size_t close = operand.find(']');
    return ".RI [ " + placeholder(operand.substr(1, close - 1)) + " ]" + std::string(operand.substr(close + 1)) + "\n";
  }
  if (operand.ends_with("...")) return ".IR " + placeholder(operand.substr(0, operand.size() - 3)) + " ...\n";
  return ".I " + placeholder(operand) + "\n";
}

// The SYNOPSIS section that the table gives, line by line.
std::string synopsis(const ProgramOptions& table) {
  const std::string program(table.program);
  std::string text = ".B " + program + "\n";
  for (const OptionRow& row : table.rows) {
    common::for_each_word(row, [&](std::string_view word) {
      if (row.value.empty()) {
        text += ".RB [ " + roff(word) + " ]\n";
      } else {
        // The bracket opened on the .RB line closes on the .IR line. After the dots, \& is a
        // character of no width that keeps roff from taking them for the end of a sentence.
        text += ".RB [ " + roff(word) + "\n.IR " + placeholder(row.value) + (row.repeatable ? " ]...\\&\n" : " ]\n");
      }
    });
  }
  std::string_view operands = table.operands;
  while (!operands.empty()) {
    std::size_t blank = operands.find(' ');
    text += operand_lines(operands.substr(0, blank));
    // With no blank left, substr(0, npos) has taken the rest and the empty view ends the loop;
    // npos + 1 would wrap to 0 and give the same operand for ever.
    operands = blank == std::string_view::npos ? std::string_view() : operands.substr(blank + 1);
  }
  return text + ".br\n.B " + program + "\n.RB ( \\-\\-help \" | \" \\-\\-version )\n";
}

// The head of the item of a row under OPTIONS: ".B \-x", ".BI \-r " name"",
// or ".BR \-s ", " \-c" for synonyms.
std::string item_head(const OptionRow& row) {
  std::vector<std::string> words;
  common::for_each_word(row, [&](std::string_view word) { words.push_back(roff(word)); });
  // Further words of a row with a value do not enter the head. Taking words[0] requires that a row
  // has at least one word.
  if (!row.value.empty()) return ".BI " + words[0] + " \" " + placeholder(row.value) + "\"";
  if (words.size() == 1) return ".B " + words[0];
  std::string head = ".BR";
  // .BR alternates bold and roman, so the quoted comma between two words is set in roman.
  for (std::size_t i = 0; i < words.size(); ++i) head += (i ? " \", \" " : " ") + words[i];
  return head;
}

// A last line without its line feed still counts, and a line feed at the very end adds no empty
// line: "a\nb" and "a\nb\n" both give a and b.
std::vector<std::string> page_lines(std::string_view program) {
  std::string page = e2e::read_file(std::string(SOURCE_DIR) + "/docs/man/" + std::string(program) + ".1");
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < page.size()) {
    std::size_t end = page.find('\n', start);
    if (end == std::string::npos) end = page.size();
    lines.push_back(page.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The lines of the section NAME, without its .SH line.
std::vector<std::string> section(const std::vector<std::string>& lines, std::string_view name) {
  auto begin = std::find(lines.begin(), lines.end(), ".SH " + std::string(name));
  if (begin == lines.end()) return {};
  // The last section has no .SH after it and runs to the end of the page.
  auto end = std::find_if(begin + 1, lines.end(), [](const std::string& line) { return line.starts_with(".SH "); });
  return {begin + 1, end};
}

class ManualPage : public ::testing::TestWithParam<const ProgramOptions*> {};

// The section is compared as one text, order and blank lines included. A missing section gives an
// empty text, which fails because synopsis gives at least the program's name.
TEST_P(ManualPage, SynopsisIsTheTables) {
  const ProgramOptions& table = *GetParam();
  std::string text;
  for (const std::string& line : section(page_lines(table.program), "SYNOPSIS")) text += line + "\n";
  EXPECT_EQ(text, synopsis(table));
}

// Every row has its item under OPTIONS, and no other option has one.
TEST_P(ManualPage, OptionsAreTheTables) {
  const ProgramOptions& table = *GetParam();
  std::vector<std::string> wanted;
  for (const OptionRow& row : table.rows) wanted.push_back(item_head(row));
  // The standard rows are kept apart from the tables, but a page must have items for them too.
  for (const OptionRow& row : common::kStandardRows) wanted.push_back(item_head(row));
  std::vector<std::string> items;
  const std::vector<std::string> options = section(page_lines(table.program), "OPTIONS");
  // Written as i + 1 < size() because size() - 1 would wrap on an empty section.
  for (std::size_t i = 0; i + 1 < options.size(); ++i) {
    const std::string& head = options[i + 1];
    bool option = head.starts_with(".B \\-") || head.starts_with(".BI \\-") || head.starts_with(".BR \\-");
    // A .TP item whose head is not an escaped minus is passed over, and so is a bold option in
    // running text with no .TP before it.
    if (options[i] == ".TP" && option) items.push_back(head);
  }
  // Sorting leaves the order of the items free, while an item given twice still fails.
  std::sort(wanted.begin(), wanted.end());
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, wanted);
}

// The program's name becomes the end of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(, ManualPage, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<const ProgramOptions*>& info) {
                           return std::string(info.param->program);
                         });

// The help text puts every row's help in one column, after the widest head.
TEST(OptionTable, HelpTextOfATable) {
  // The widest head is "--version" with 9 characters, so the help starts after 2 + 9 + 2 = 13
  // columns.
  const OptionRow rows[] = {
      {.words = "-s -c", .help = "short"},
      {.words = "-r", .value = "NAME", .help = "a root", .repeatable = true},
  };
  const ProgramOptions table{.program = "prog", .operands = "[FILE]...", .about = "Does it.\n", .rows = rows};
  EXPECT_EQ(common::help_text(table),
            "usage: prog [-s] [-c] [-r NAME]... [FILE]...\n"
            "Does it.\n"
            "  -s, -c     short\n"
            "  -r NAME    a root\n"
            "  --help     print this help and exit\n"
            "  --version  print the version and exit\n");
}

// read_options: grouped letters, attached and separate values, the ends of
// the options, and the refusals with their reasons.
TEST(OptionTable, ReadsTheUsualForm) {
  const OptionRow rows[] = {
      {.words = "-x", .help = "x"},
      {.words = "-r", .value = "NAME", .help = "r"},
  };
  const ProgramOptions table{.program = "prog", .rows = rows};
  struct Run {
    std::vector<std::string_view> args;
    std::string seen;    // letter=value; for each option taken
    int first_operand;   // -1: refused
    std::string reason;
  };
  // In the first run "-xrmain" gives x, then r with the rest of the word; the next r takes "-x" as
  // its value, and the operand f has index 4. A lone "-" is itself an operand, while "--" is
  // skipped. Letters ahead of a refused one have already been handed over, as "-xq" shows.
  const Run runs[] = {
      {{"-xrmain", "-r", "-x", "-x", "f"}, "x=;r=main;r=-x;x=;", 4, ""},
      {{"-x", "--", "-x"}, "x=;", 2, ""},
      {{"-", "-x"}, "", 0, ""},
      {{"-xq"}, "x=;", -1, "prog: unknown option -q\n"},
      {{"--verbose", "-x"}, "", -1, "prog: unknown option --verbose\n"},
      {{"-x", "-r"}, "x=;", -1, "prog: option -r needs a value\n"},
  };
  for (const Run& run : runs) {
    std::string seen;
    std::string reason;
    auto first = common::read_options(run.args, table, reason, [&](char letter, std::string_view value) {
      seen += std::string(1, letter) + "=" + std::string(value) + ";";
      return true;
    });
    EXPECT_EQ(seen, run.seen) << run.args.front();
    // A refusal gives no index, which is turned into -1 to match the table.
    EXPECT_EQ(first ? static_cast<int>(*first) : -1, run.first_operand) << run.args.front();
    EXPECT_EQ(reason, run.reason) << run.args.front();
  }
}

// The letters of a table's options, in byte order: "-s -c" gives "cs".
std::string letters_of(const ProgramOptions& table) {
  std::string letters;
  for (const OptionRow& row : table.rows) {
    common::for_each_word(row, [&](std::string_view word) {
      if (word.size() == 2) letters += word[1];
    });
  }
  std::sort(letters.begin(), letters.end());
  return letters;
}

// The letters A-Z and a-z, in byte order, that takes(letter) holds for.
template <typename Takes>
std::string letters_taken(Takes takes) {
  std::string letters;
  for (char letter = 'A'; letter <= 'z'; ++letter) {
    if (std::isalpha(static_cast<unsigned char>(letter)) && takes(letter)) letters += letter;
  }
  return letters;
}

// callscan, callnest and filexref read their command lines by hand, not
// through read_options: each must take exactly the letters of its table,
// as the result of its reading shows.

// callscan tells every option it does not know, and goes on.
TEST(HandWrittenOptions, CallscanTakesTheLettersOfItsTable) {
  auto takes = [](char letter) {
    std::string option = {'-', letter}, value = "2", file = "f.c";
    char* args[] = {option.data(), value.data(), file.data()};
    for (const callscan::Job& job : callscan::read_command_line(args).jobs) {
      if (job.kind == callscan::Job::Kind::kMessage && job.text.starts_with("Unknown option ")) return false;
    }
    return true;
  };
  EXPECT_EQ(letters_taken(takes), letters_of(callscan::option_table()));
}

// filexref reads the letters of its first argument; only -d counts.
TEST(HandWrittenOptions, FilexrefTakesTheLettersOfItsTable) {
  auto takes = [](char letter) { return filexref::parse_arguments({std::string{'-', letter}}).def_only; };
  EXPECT_EQ(letters_taken(takes), letters_of(filexref::option_table()));
}

// callnest passes over an option it does not know: "-r main -x b a" runs
// as "-r main b a". Each of its own changes that run: -s, -c and -a how
// main's tree repeats f, and -e, -r, -u and -d take b as their value; or,
// as -p, the run of a located list whose main calls through a field.
TEST(HandWrittenOptions, CallnestTakesTheLettersOfItsTable) {
  const std::vector<e2e::File> lists = {
      {"b", "main\n\tf\n\tf\n\th\n"},
      {"a", "main\n\tf\n\tf\nf\n\tg\n"},
      {"l", std::string(located_list::kHeader) + "\n*l.c\nf 1\n=ops.run f 2\nmain 3\n\t>ops.run 4\n"}};
  auto run = [&](std::vector<std::string> options, std::vector<std::string> files) {
    options.insert(options.end(), files.begin(), files.end());
    e2e::Result result = e2e::run({.program = "callnest", .args = options, .files = lists});
    return result.out + "\n--\n" + result.err + "\n--\n" + std::to_string(result.status);
  };
  const std::string plain_run = run({"-r", "main"}, {"b", "a"});
  const std::string located_run = run({"-r", "main"}, {"l"});
  ASSERT_NE(plain_run.find("f*"), std::string::npos) << plain_run;
  auto takes = [&](char letter) {
    const std::string option{'-', letter};
    return run({"-r", "main", option}, {"b", "a"}) != plain_run || run({"-r", "main", option}, {"l"}) != located_run;
  };
  EXPECT_EQ(letters_taken(takes), letters_of(callnest::option_table()));
}

// Every test of this binary, by the full name that ctest shows, fits in
// its lines; names of cases are cut to fit (e2e::case_name).
TEST(TestNames, FitCtestLines) {
  const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
  // The total counts include tests that a filter leaves out, so running this test alone still
  // checks all names.
  for (int i = 0; i < tests.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *tests.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      std::string name = std::string(suite.name()) + "." + suite.GetTestInfo(j)->name();
      EXPECT_LE(name.size(), e2e::kLongestTestName) << name;
    }
  }
}

// The two texts differ only near their ends, so plain cutting could make them equal, and test
// names within a suite must be unique.
TEST(TestNames, CutNamesStayApart) {
  const std::string text = "a description of a case that needs more room than the name of a test has";
  const std::string a = e2e::case_name(text + ", on one thread", "Suite", "Runs");
  const std::string b = e2e::case_name(text + ", on two threads", "Suite", "Runs");
  // The suite, the dot, the test and the slash take 11 characters of the full name, which leaves
  // the rest for the case.
  EXPECT_LE(a.size(), e2e::kLongestTestName - std::string("Suite.Runs/").size());
  EXPECT_TRUE(a.starts_with("a_description_of_a_case_that_needs")) << a;
  EXPECT_NE(a, b);
  // A run of other characters becomes one underscore, and none is put at the start.
  EXPECT_EQ(e2e::case_name("-n -m: a (short) one", "Suite", "Runs"), "n_m_a_short_one");
}

}  // namespace
