// Everything filexref learns from its input: every name met, and for each
// name the files whose sections define it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/call_list.h"
#include "common/name_table.h"
#include "common/pair_list.h"

namespace filexref {

using common::NameId;
using common::NameTable;

using call_list::Line;

class NameIndex : public call_list::LineSink {
 public:
  // def_only: call lines are passed over (-d).
  explicit NameIndex(bool def_only = false) : def_only_(def_only) {}

  // Lines in input order. A file line makes its text the current file. A
  // definition line makes the current file one of the name's files; before
  // the first file line there is no current file, and a definition only
  // makes the name known, as a call line does.
  void add_lines(std::span<const Line> lines) override;
  // Under -d the reading thread would hash every call's name for nothing.
  std::optional<common::NameHasher> name_hasher() const override {
    return def_only_ ? std::nullopt : std::optional(names_.hasher());
  }

  bool empty() const { return names_.size() == 0; }

  // For the report, once all input has been read.
  const NameTable& names() const { return names_; }
  const NameTable& file_names() const { return file_names_; }
  // The file under which the name was first defined, or NameTable::kNoName.
  NameId first_file(NameId name) const { return first_file_[name]; }
  // Asks for what is kept for the name ahead of a walk in an order of its own.
  void prefetch_name(NameId name) const;
  // Every further (name, file) pair, repeats and all. Ends reading: the
  // lookup tables are released.
  common::PairList finish_reading();

 private:
  void add_file(std::string_view file_name);
  void add_definition(NameId name);

  // Each distinct name once, with the first file that defines it by id;
  // most names have at most one, so only the others need a pair.
  NameTable names_;
  std::vector<NameId> first_file_;
  // Each distinct file text once: file lines with equal texts are one file.
  NameTable file_names_;
  common::PairList further_files_{common::PairList::kUsualFirstCompaction};
  std::int64_t cur_file_ = -1;  // id in file_names_; -1 before the first file line
  bool def_only_;
};

}  // namespace filexref
