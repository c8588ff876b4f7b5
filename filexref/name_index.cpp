#include "filexref/name_index.h"

#include <algorithm>

namespace filexref {

void NameIndex::add_file(std::string_view file_name) { cur_file_ = file_names_.intern(file_name); }

void NameIndex::add_name(std::string_view name, Kind kind, std::uint64_t name_hash) {
  std::uint32_t id = names_.intern(name, name_hash);
  if (kind != KIND_DEF || cur_file_ < 0) return;
  std::uint32_t file = static_cast<std::uint32_t>(cur_file_);
  std::uint32_t& first = names_.payload(id);
  if (first == StringTable::kNoId) {
    first = file;
  } else if (first != file) {
    further_files_.insert(static_cast<std::uint64_t>(id) << 32 | file);
  }
}

void NameIndex::add_lines(std::span<const ListLine> lines) {
  for (std::size_t from = 0; from < lines.size(); from += kMaxBatch)
    add_batch(lines.subspan(from, std::min(kMaxBatch, lines.size() - from)));
}

void NameIndex::add_batch(std::span<const ListLine> batch) {
  // Memory, not arithmetic, sets the pace: a name's slot and record are
  // rarely in cache. Asking for all of them first lets the waits overlap.
  std::uint64_t hashes[kMaxBatch];
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (batch[i].type == ListLine::FILE_LINE) continue;
    hashes[i] = StringTable::hash(batch[i].text);
    names_.prefetch_slot(hashes[i]);
  }
  for (std::size_t i = 0; i < batch.size(); ++i)
    if (batch[i].type != ListLine::FILE_LINE) names_.prefetch_record(hashes[i]);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    switch (batch[i].type) {
      case ListLine::FILE_LINE: add_file(batch[i].text); break;
      case ListLine::DEF_LINE: add_name(batch[i].text, KIND_DEF, hashes[i]); break;
      case ListLine::CALL_LINE: add_name(batch[i].text, KIND_CALL, hashes[i]); break;
    }
  }
}

std::vector<std::uint64_t> NameIndex::finish_reading() {
  names_.release_lookup();
  file_names_.release_lookup();
  return further_files_.take_all();
}

}  // namespace filexref
