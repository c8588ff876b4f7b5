#include "callnest/notes.h"

#include <new>

namespace callnest {

void NoteTable::read_notes(common::TextStream& in) {
  common::read_note_lines(in, pieces_, [this](std::string_view name, std::string_view text) { add_note(name, text); });
}

void NoteTable::add_note(std::string_view name, std::string_view text) {
  std::uint64_t hash = names_.hash(name);
  std::uint32_t note = names_.find(name, hash);
  if (note != kNone) {
    texts_[note] = store_.copy(text);
    return;
  }
  // The note's storage is taken first, then its two fields are copied: with
  // room for one more name reserved, the table takes only the name's copy.
  try {
    texts_.emplace_back();
    names_.reserve(names_.size() + 1);
  } catch (const std::bad_alloc&) {
    throw out_of_memory();
  }
  try {
    names_.intern(name, hash);
  } catch (const std::bad_alloc&) {
    throw string_copy_failure();
  }
  texts_.back() = store_.copy(text);
}

void NoteTable::attach_to(NameEntries& names) const {
  if (texts_.empty()) return;
  for (NameId id = 0; id < names.size(); ++id) names[id].note = find(names.name(id));
}

}  // namespace callnest
