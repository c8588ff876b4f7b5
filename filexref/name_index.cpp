#include "filexref/name_index.h"

#include "common/prefetch.h"

namespace filexref {

void NameIndex::add_file(std::string_view file_name) { cur_file_ = file_names_.intern(file_name); }

void NameIndex::add_definition(NameId name) {
  if (cur_file_ < 0) return;
  NameId file = static_cast<NameId>(cur_file_);
  NameId& first = first_file_[name];
  if (first == NameTable::kNoName) {
    first = file;
  } else if (first != file) {
    further_files_.add(name, file);
  }
}

// The names are looked up in batches; file names go to a table of their
// own, so they can wait for their turn.
void NameIndex::add_lines(std::span<const Line> lines) {
  auto wanted = [this](const Line& line) {
    return line.kind == Line::kDefinition || (line.kind == Line::kCall && !def_only_);
  };
  call_list::intern_names(names_, lines, wanted, [this](const Line& line, NameId id) {
    if (first_file_.size() < names_.size()) first_file_.resize(names_.size(), NameTable::kNoName);
    if (line.kind == Line::kFile) add_file(line.text());
    if (line.kind == Line::kDefinition) add_definition(id);
  });
}

void NameIndex::prefetch_name(NameId name) const {
  names_.prefetch_id(name);
  common::prefetch(&first_file_[name]);
}

common::PairList NameIndex::finish_reading() {
  names_.release_index();
  file_names_.release_index();
  return std::move(further_files_);
}

}  // namespace filexref
