// Every distinct name of a run, stored once. Each name is kept in an arena
// of large blocks that never move, as a record of its length and its bytes;
// a hash index maps a name to its number. Numbers are handed out densely
// from 0 in the order names are first seen.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace calledby {

using NameId = std::uint32_t;

class NameArena {
 public:
  // Keeps a record of the bytes and returns where it lives.
  const char* store_record(std::string_view bytes);
  static std::string_view record_text(const char* record) {
    std::uint32_t length;
    std::memcpy(&length, record, sizeof length);
    return {record + sizeof length, length};
  }

 private:
  void start_block(std::size_t at_least);

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t room_ = 0;
};

class NameTable {
 public:
  // The number of name, which is added if it is new. A name holds fewer than
  // 2^32 bytes.
  NameId intern(std::string_view name);
  // The numbers of several names, as if each were interned in turn. The
  // table memory they need is fetched ahead for all of them at once.
  void intern_all(const std::string_view* names, std::size_t count, NameId* ids);
  std::string_view name(NameId id) const { return NameArena::record_text(records_[id]); }
  // Where the name lives: NameArena::record_text gives it.
  const char* record(NameId id) const { return records_[id]; }
  std::size_t size() const { return records_.size(); }

  // Releases the hash index: names can still be read, but no more added.
  void drop_lookup() { std::vector<Slot>().swap(slots_); }

  // The largest number of names a table holds.
  static constexpr std::size_t kMaxNames = 0xFFFFFFF0u;

 private:
  // A slot is small, so that the index costs little beside the names; a
  // lookup goes from it through records_ to the record, which holds the
  // length right before the bytes.
  struct Slot {
    std::uint32_t tag;        // the upper half of the name's hash
    std::uint32_t id_or_end;  // the name's number plus one; 0 marks a free slot
  };

  void grow();
  NameId intern_tagged(std::string_view name, std::uint32_t tag);

  std::vector<const char*> records_;  // by number
  std::vector<Slot> slots_;           // a power of two in size, at most half full
  NameArena arena_;
};

}  // namespace calledby
