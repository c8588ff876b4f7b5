#include "filexref/name_index.h"

#include <algorithm>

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
    further_files_.insert(static_cast<std::uint64_t>(name) << 32 | file);
  }
}

void NameIndex::add_lines(std::span<const ListLine> lines) {
  for (std::size_t from = 0; from < lines.size(); from += kMaxBatch)
    add_batch(lines.subspan(from, std::min(kMaxBatch, lines.size() - from)));
}

void NameIndex::add_batch(std::span<const ListLine> batch) {
  // The names of the batch are looked up together; file names go to a
  // table of their own, so they can wait for their turn.
  std::string_view names[kMaxBatch];
  NameId ids[kMaxBatch];
  std::size_t count = 0;
  for (const ListLine& line : batch)
    if (line.kind != ListLine::kFile) names[count++] = line.text;
  names_.intern_all({names, count}, ids);
  first_file_.resize(names_.size(), NameTable::kNoName);
  const NameId* next_id = ids;
  for (const ListLine& line : batch) {
    switch (line.kind) {
      case ListLine::kFile: add_file(line.text); break;
      case ListLine::kDefinition: add_definition(*next_id++); break;
      case ListLine::kCall: ++next_id; break;
    }
  }
}

void NameIndex::prefetch_name(NameId name) const {
  names_.prefetch_id(name);
  common::prefetch(&first_file_[name]);
}

std::vector<std::uint64_t> NameIndex::finish_reading() {
  names_.release_index();
  file_names_.release_index();
  return further_files_.take_all();
}

}  // namespace filexref
