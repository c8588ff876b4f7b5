#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "callnest/call_graph.h"
#include "callnest/callers.h"
#include "callnest/names.h"
#include "callnest/notes.h"
#include "callnest/printer.h"
#include "common/line_piece.h"
#include "common/text_stream.h"

namespace {

using namespace callnest;

// The report for call lists and notes held in memory.
std::string report(std::vector<std::string_view> lists, ReportSettings settings, std::string_view notes_file = "") {
  NameEntries names;
  StringStore store;
  NoteTable notes(store);
  CallGraph graph(names);
  common::TextStream stream;
  stream.attach_memory(notes_file);
  notes.read_notes(stream);
  for (std::string_view list : lists) {
    stream.attach_memory(list);
    graph.read_list(stream);
  }
  graph.link_calls();
  if (settings.with_notes) notes.attach_to(names);
  std::string out;
  {
    common::Output sink(&out);
    Printer(graph, names, notes, settings, sink).print_all();
    sink.flush();
  }
  return out;
}

// The normal report (no name) or the callers' tree of the name, without
// options.
std::string tree(std::string_view list, std::string_view callers_of = {}) {
  NameEntries names;
  StringStore store;
  NoteTable notes(store);
  CallGraph graph(names);
  common::TextStream stream;
  stream.attach_memory(list);
  graph.read_list(stream);
  graph.link_calls();
  NameId name = callers_of.empty() ? kNone : names.find(callers_of);
  names.end_reading();
  std::string out;
  {
    common::Output sink(&out);
    Printer printer(graph, names, notes, {}, sink);
    if (callers_of.empty()) {
      printer.print_all();
    } else {
      CallerIndex callers(graph, names);
      printer.print_callers(name, callers);
    }
    sink.flush();
  }
  return out;
}

using Pair = std::pair<std::string, std::string>;  // caller, callee

// The (parent line, child line) pairs of a report: a line one TAB further
// in than the last line of the level above stands below it.
std::set<Pair> parent_child_pairs(const std::string& report) {
  std::set<Pair> pairs;
  std::vector<std::string> path;
  std::size_t at = 0;
  while (at < report.size()) {
    std::size_t end = report.find('\n', at);
    std::string line = report.substr(at, end - at);
    at = end + 1;
    std::size_t level = line.find_first_not_of('\t');
    path.resize(level);
    if (level > 0) pairs.insert({path[level - 1], line.substr(level)});
    path.push_back(line.substr(level));
  }
  return pairs;
}

// Where each definition's calls begin, kept only where the start changes:
// runs of definitions without calls that end just before, at and after the
// 64-definition word ends, and definitions that all have calls.
TEST(CallStarts, EveryDefinitionsCallsAcrossWordEnds) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> calls_per_def;
  };
  std::vector<Case> cases = {
      {"one definition without calls", {0}},
      {"one definition with calls", {3}},
      {"all with calls", std::vector<std::uint32_t>(200, 1)},
      {"none with calls", std::vector<std::uint32_t>(200, 0)},
  };
  for (std::size_t run : {62, 63, 64, 65, 127, 128, 129}) {
    std::vector<std::uint32_t> calls(run, 0);
    calls.push_back(2);
    calls.insert(calls.end(), run, 0);
    calls.push_back(0);
    calls.push_back(5);
    cases.push_back({"runs without calls", calls});
  }
  for (const Case& c : cases) {
    CallStarts starts;
    std::vector<std::size_t> begins;
    std::size_t total = 0;
    for (std::uint32_t count : c.calls_per_def) {
      begins.push_back(total);
      starts.push_back(static_cast<std::uint32_t>(total));
      total += count;
    }
    ASSERT_EQ(starts.size(), begins.size());
    for (std::size_t def = 0; def < begins.size(); ++def) {
      CalleeList list = starts.calls_of(def, total);
      EXPECT_EQ(list.begin, begins[def]) << c.what << ", definition " << def << " of " << begins.size();
      EXPECT_EQ(list.end, begins[def] + c.calls_per_def[def]) << c.what << ", definition " << def;
    }
  }
}

TEST(CallersTree, ShowsThePairsOnThePathsFromTheRootsToTheName) {
  // The normal tree shows every pair that some root reaches; of those, the
  // callers' tree of a name must show exactly the ones from which the name
  // can be reached, each pair turned round.
  std::mt19937 random(13);
  const std::vector<std::string> alphabet = {"a", "b", "c", "d", "e", "f", "lib"};
  auto any_name = [&] { return alphabet[random() % alphabet.size()]; };
  for (int round = 0; round < 3000; ++round) {
    std::string list;
    std::set<std::string> used;
    for (int line = 0, lines = 1 + static_cast<int>(random() % 14); line < lines; ++line) {
      std::string name = any_name();
      used.insert(name);
      list += (line > 0 && random() % 3 != 0 ? "\t" : "") + name + "\n";
    }
    std::string full = tree(list);
    if (full.size() > (1u << 20)) continue;
    std::set<Pair> shown_down = parent_child_pairs(full);
    for (const std::string& name : used) {
      // The names from which the name can be reached, over the pairs shown.
      std::set<std::string> leads_there = {name};
      for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [caller, callee] : shown_down)
          if (leads_there.count(callee) && leads_there.insert(caller).second) grew = true;
      }
      std::set<Pair> expected;
      for (const Pair& pair : shown_down)
        if (leads_there.count(pair.second)) expected.insert(pair);
      std::set<Pair> shown_up;
      for (const auto& [callee, caller] : parent_child_pairs(tree(list, name))) shown_up.insert({caller, callee});
      ASSERT_EQ(shown_up, expected) << "callers of " << name << " in\n" << list;
    }
  }
}

TEST(SplitNote, FieldsAtTheFirstTab) {
  struct {
    std::string_view line, name, text;
  } cases[] = {
      {"work\tdoes the work", "work", "does the work"},
      {"a\tb\tc", "a", "b\tc"},
      {"\tonly text", "", "only text"},
      {"name\t", "name", ""},
      {"no tab at all", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    std::string_view name = "x", text = "x";
    split_note(c.line, name, text);
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(text, c.text) << c.line;
  }
}

TEST(Printer, RootsStartWithAnEmptyPath) {
  // Each root expands shared again: nothing of one root's path is left
  // for the next root.
  EXPECT_EQ(report({"one\n\tshared\n", "two\n\tshared\nshared\n\tleaf\n"}, {}),
            "one\n\tshared\n\t\tleaf\ntwo\n\tshared\n\t\tleaf\n");
}

TEST(Printer, ShortModeKeepsALatticeLinear) {
  // Thirty levels of two functions that both call both of the next level:
  // without short mode 2^31 paths, in short mode each name expands once.
  std::string list = "top\n\ta0\n\tb0\n";
  for (int level = 0; level < 30; ++level) {
    for (const char* stem : {"a", "b"}) {
      list += stem + std::to_string(level) + "\n";
      list += "\ta" + std::to_string(level + 1) + "\n\tb" + std::to_string(level + 1) + "\n";
    }
  }
  std::string expected = "top\n";
  std::string tabs = "\t";
  for (int level = 0; level <= 30; ++level, tabs += '\t') expected += tabs + "a" + std::to_string(level) + "\n";
  // Back up from the bottom: at each level b follows, its callees repeated.
  std::string tail;
  for (int level = 30; level >= 0; --level) {
    tabs.pop_back();
    tail += tabs + "b" + std::to_string(level) + "\n";
    if (level < 30) {
      tail += tabs + "\ta" + std::to_string(level + 1) + "*\n";
      tail += tabs + "\tb" + std::to_string(level + 1) + "*\n";
    }
  }
  ReportSettings short_mode;
  short_mode.short_mode = true;
  EXPECT_EQ(report({list}, short_mode), expected + tail);
}

TEST(Printer, NotesOnlyWhenTurnedOn) {
  ReportSettings plain, with_notes;
  with_notes.with_notes = true;
  EXPECT_EQ(report({"main\n\tf\n"}, plain, "f\tnote\n"), "main\n\tf\n");
  EXPECT_EQ(report({"main\n\tf\n"}, with_notes, "f\tnote\n"), "main\n\tf\t# note\n");
}

TEST(Printer, LongLinesAndDeepLevelsComeOutWhole) {
  // A chain deep enough, with notes long enough, that some lines are put
  // together at once and others are written piece by piece; repeats
  // fall on both kinds.
  std::string list, notes, expected;
  const std::string note(150, 'n');
  const int depth = 1200;
  for (int i = 0; i < depth; ++i) {
    list += "f" + std::to_string(i) + "\n\tf" + std::to_string(i + 1) + "\n\tf0\n";
    if (i % 3 == 0) notes += "f" + std::to_string(i) + "\t" + note + "\n";
  }
  list = "top\n\tf0\n" + list;
  auto noted = [&](int i) { return i % 3 == 0 && i < depth ? "\t# " + note : std::string(); };
  expected = "top\n";
  for (int i = 0; i <= depth; ++i) {
    std::string tabs(static_cast<std::size_t>(i + 1), '\t');
    expected += tabs + "f" + std::to_string(i) + noted(i) + "\n";
  }
  std::string tail;
  for (int i = depth - 1; i >= 0; --i) tail += std::string(static_cast<std::size_t>(i + 2), '\t') + "f0" + noted(0) + "*\n";
  ReportSettings settings;
  settings.short_mode = true;
  settings.with_notes = true;
  EXPECT_EQ(report({list}, settings, notes), expected + tail);
}

TEST(Printer, ManyNotesEachOnItsOwnName) {
  // Enough notes that their table grows several times; a later line for a
  // name replaces its note, and names without a line get none.
  std::string list = "main\n", notes, expected = "main\n";
  for (int i = 0; i < 5000; ++i) {
    std::string name = "f" + std::to_string(i);
    list += "\t" + name + "\n";
    if (i % 5 != 4) notes += name + "\told\n";
    expected += "\t" + name + (i % 5 == 4 ? "" : i % 2 ? "\t# old" : "\t# new " + name) + "\n";
  }
  for (int i = 0; i < 5000; i += 2)
    if (i % 5 != 4) notes += "f" + std::to_string(i) + "\tnew f" + std::to_string(i) + "\n";
  ReportSettings with_notes;
  with_notes.with_notes = true;
  EXPECT_EQ(report({list}, with_notes, notes), expected);
}

}  // namespace
