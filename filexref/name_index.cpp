#include "filexref/name_index.h"

namespace filexref {

void NameIndex::add_file(std::string_view file_name) { cur_file_ = file_names_.intern(file_name); }

void NameIndex::add_name(std::string_view name, Kind kind) {
  std::uint32_t id = names_.intern(name);
  if (kind != KIND_DEF || cur_file_ < 0) return;
  std::uint32_t file = static_cast<std::uint32_t>(cur_file_);
  std::uint32_t& first = names_.payload(id);
  if (first == StringTable::kNoId) {
    first = file;
  } else if (first != file) {
    further_files_.insert(static_cast<std::uint64_t>(id) << 32 | file);
  }
}

std::vector<std::uint64_t> NameIndex::finish_reading() {
  names_.release_lookup();
  file_names_.release_lookup();
  return further_files_.take_all();
}

}  // namespace filexref
