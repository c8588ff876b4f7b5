// Everything filexref learns from its input: every name met, and for each
// name the files whose sections define it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "callscan/call_list.h"
#include "common/name_table.h"
#include "filexref/key_set.h"

namespace filexref {

using common::NameId;
using common::NameTable;

using ListLine = call_list::Line;

class NameIndex {
 public:
  // Lines are looked up this many at a time.
  static constexpr std::size_t kMaxBatch = NameTable::kLookupBatch;

  // A file line: its text becomes the current file.
  void add_file(std::string_view file_name);
  // Lines in input order. A definition line makes the current file one of
  // the name's files; before the first file line there is no current file,
  // and a definition only makes the name known, as a call line does.
  void add_lines(std::span<const ListLine> lines);

  bool empty() const { return names_.size() == 0; }

  // For the report, once all input has been read.
  const NameTable& names() const { return names_; }
  const NameTable& file_names() const { return file_names_; }
  // The file under which the name was first defined, or NameTable::kNoName.
  NameId first_file(NameId name) const { return first_file_[name]; }
  // Asks for what is kept for the name ahead of a walk in an order of its own.
  void prefetch_name(NameId name) const;
  // Every further (name, file) pair, as name << 32 | file, in no particular
  // order. Ends reading: the lookup tables are released.
  std::vector<std::uint64_t> finish_reading();

 private:
  void add_batch(std::span<const ListLine> batch);  // at most kMaxBatch lines
  void add_definition(NameId name);

  // Each distinct name once, with the first file that defines it by id;
  // most names have at most one, so only the others need a pair.
  NameTable names_;
  std::vector<NameId> first_file_;
  // Each distinct file text once: file lines with equal texts are one file.
  NameTable file_names_;
  KeySet further_files_;
  std::int64_t cur_file_ = -1;  // id in file_names_; -1 before the first file line
};

}  // namespace filexref
