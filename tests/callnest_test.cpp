#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "callnest/call_graph.h"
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
