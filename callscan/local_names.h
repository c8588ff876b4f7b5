// The parameters and local variables of the function whose body is being
// read: a call of one of them is a call through a pointer, not of a
// function of that name. A small open-addressing set, emptied for each body
// by a new generation, so that its room is kept from body to body and
// nothing is allocated per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace callscan {

class LocalNames {
 public:
  LocalNames() : slots_(kFirstSize) { text_.reserve(1024); }

  void clear() {
    if (count_ == 0) return;
    count_ = 0;
    sieve_ = 0;
    text_.clear();
    if (++generation_ == 0) {  // wrapped: no stamp may look current
      for (Slot& slot : slots_) slot.generation = 0;
      generation_ = 1;
    }
  }

  bool empty() const { return count_ == 0; }

  void add(std::string_view name) {
    if (name.empty() || count_ == kMaxNames) return;
    if ((count_ + 1) * 2 > slots_.size()) grow();
    Slot* slot = find(name, hash(name));
    if (slot->generation == generation_) return;
    *slot = Slot{static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(name.size()), generation_};
    text_.append(name);
    ++count_;
    sieve_ |= sieve_bit(name);
  }

  bool contains(std::string_view name) const {
    if (name.empty() || !(sieve_ & sieve_bit(name))) return false;
    return find(name, hash(name))->generation == generation_;
  }

 private:
  struct Slot {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t generation = 0;  // current when it equals generation_
  };
  static constexpr std::size_t kFirstSize = 64;  // a power of two
  // A body with more names than this keeps the first ones: memory stays
  // bounded whatever the input.
  static constexpr std::size_t kMaxNames = 1 << 16;

  // Most names asked for are no local: a bit for the length and the last
  // byte turns them away before any hashing.
  static std::uint64_t sieve_bit(std::string_view name) {
    return std::uint64_t{1} << ((name.size() * 7 + static_cast<unsigned char>(name.back())) & 63);
  }

  // The first and the last eight bytes (or all of a shorter name), mixed.
  static std::size_t hash(std::string_view name) {
    std::uint64_t head = 0, tail = name.size();
    if (name.size() >= 8) {
      std::memcpy(&head, name.data(), 8);
      std::memcpy(&tail, name.data() + name.size() - 8, 8);
    } else {
      std::memcpy(&head, name.data(), name.size());
    }
    std::uint64_t h = head * 0x9E3779B97F4A7C15u ^ (tail + name.size()) * 0xC2B2AE3D27D4EB4Fu;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }

  // The slot of the name, or the empty slot where it would go.
  Slot* find(std::string_view name, std::size_t h) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.generation != generation_) return const_cast<Slot*>(&slot);
      if (slot.length == name.size() && std::memcmp(text_.data() + slot.offset, name.data(), name.size()) == 0)
        return const_cast<Slot*>(&slot);
    }
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.generation != generation_) continue;
      const std::string_view name(text_.data() + slot.offset, slot.length);
      *find(name, hash(name)) = slot;
    }
  }

  std::vector<Slot> slots_;
  std::string text_;
  std::size_t count_ = 0;
  std::uint64_t sieve_ = 0;
  std::uint32_t generation_ = 1;
};

}  // namespace callscan
