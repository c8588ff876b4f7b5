#include "callnest/notes.h"

#include <new>

namespace callnest {

void split_note(std::string_view line, std::string_view& name, std::string_view& text) {
  std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) {
    name = text = {};
    return;
  }
  name = line.substr(0, tab);
  text = line.substr(tab + 1);  // later TABs belong to the text
}

void NoteTable::read_notes(common::TextStream& in) {
  std::string_view line;
  while (pieces_.next(in, line)) {
    std::string_view name, text;
    split_note(line, name, text);
    add_note(name, text);
  }
}

std::uint32_t NoteTable::find(std::string_view name) const {
  std::uint32_t id;
  return index_.find(name, hash_name(name), &id) ? id : kNone;
}

void NoteTable::add_note(std::string_view name, std::string_view text) {
  std::uint32_t hash = hash_name(name);
  std::uint32_t id;
  if (Note* found = index_.find(name, hash, &id)) {
    found->text = store_.copy(text);
    return;
  }
  // The note's storage is taken first, then its two fields are copied.
  if (notes_.size() >= kNone) throw out_of_memory();
  try {
    notes_.push_back({});
  } catch (const std::bad_alloc&) {
    throw out_of_memory();
  }
  Note& note = notes_.back();
  note.key = store_.copy(name);
  note.text = store_.copy(text);
  try {
    index_.insert(&note, static_cast<std::uint32_t>(notes_.size() - 1), hash);
  } catch (const std::bad_alloc&) {
    throw out_of_memory();
  }
}

void NoteTable::attach_to(NameTable& names) const {
  if (notes_.empty()) return;
  for (std::size_t id = 0; id < names.size(); ++id) {
    NameEntry& entry = names[static_cast<NameId>(id)];
    entry.note = find(entry.name());
  }
}

}  // namespace callnest
