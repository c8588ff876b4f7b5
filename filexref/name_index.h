// Everything filexref learns from its input: every name met, and for each
// name the files whose sections define it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "filexref/string_table.h"

namespace filexref {

enum Kind {
  KIND_DEF = 1,   // the current file defines the name
  KIND_CALL = 2,  // the name is called: it only becomes known
};

class NameIndex {
 public:
  // A file line: its text becomes the current file.
  void add_file(std::string_view file_name);
  // A definition or call line. Before the first file line there is no
  // current file, and a definition only makes the name known.
  void add_name(std::string_view name, Kind kind);

  bool empty() const { return names_.size() == 0; }

  // For the report, once all input has been read.
  const StringTable& names() const { return names_; }
  const StringTable& file_names() const { return file_names_; }
  // The file under which the name was first defined, or StringTable::kNoId.
  std::uint32_t first_file(std::uint32_t name) const { return names_.payload(name); }
  // Every further (name, file) pair, as name << 32 | file, in no particular
  // order. Ends reading: the lookup tables are released.
  std::vector<std::uint64_t> finish_reading();

 private:
  // Each distinct name once. Its payload is the first file that defines
  // it; most names have at most one, so only the others need a pair.
  StringTable names_;
  // Each distinct file text once: file lines with equal texts are one file.
  StringTable file_names_;
  KeySet further_files_;
  std::int64_t cur_file_ = -1;  // id in file_names_; -1 before the first file line
};

}  // namespace filexref
