// Sorting of many 64-bit keys in a few linear passes.
#pragma once

#include <cstdint>
#include <vector>

namespace common {

// Sorts keys ascending; every key must be below 2^key_bits. Takes a second
// buffer of the same size for the time of the sort.
void radix_sort(std::vector<std::uint64_t>& keys, unsigned key_bits);

}  // namespace common
