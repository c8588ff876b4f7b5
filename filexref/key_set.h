// A set of 64-bit keys other than UINT64_MAX.
#pragma once

#include <cstdint>
#include <vector>

namespace filexref {

class KeySet {
 public:
  // False when the key was already there.
  bool insert(std::uint64_t key);
  std::size_t size() const { return count_; }
  // Hands over every key, in no particular order, and empties the set.
  std::vector<std::uint64_t> take_all();

 private:
  static constexpr std::uint64_t kEmptySlot = UINT64_MAX;
  void grow();

  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace filexref
