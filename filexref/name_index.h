// Everything filexref learns from its input: every name met, and for each
// name the files whose sections define it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "filexref/string_table.h"

namespace filexref {

enum Kind {
  KIND_DEF = 1,   // the current file defines the name
  KIND_CALL = 2,  // the name is called: it only becomes known
};

// One line of a call list as the reader told it apart.
struct ListLine {
  enum Type { FILE_LINE, DEF_LINE, CALL_LINE } type;
  std::string_view text;  // the file name or the name
};

class NameIndex {
 public:
  // Lines are looked up this many at a time.
  static constexpr std::size_t kMaxBatch = 32;

  // A file line: its text becomes the current file.
  void add_file(std::string_view file_name);
  // A definition or call line. Before the first file line there is no
  // current file, and a definition only makes the name known.
  void add_name(std::string_view name, Kind kind) { add_name(name, kind, StringTable::hash(name)); }
  // Lines in input order, the same as one call each, but faster: the
  // lookups of a whole batch are started before the first is made.
  void add_lines(std::span<const ListLine> lines);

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
  void add_name(std::string_view name, Kind kind, std::uint64_t name_hash);
  void add_batch(std::span<const ListLine> batch);  // at most kMaxBatch lines

  // Each distinct name once. Its payload is the first file that defines
  // it; most names have at most one, so only the others need a pair.
  StringTable names_;
  // Each distinct file text once: file lines with equal texts are one file.
  StringTable file_names_;
  KeySet further_files_;
  std::int64_t cur_file_ = -1;  // id in file_names_; -1 before the first file line
};

}  // namespace filexref
