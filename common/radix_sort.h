// Sorting of many 64-bit keys in a few linear passes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace common {

// Sorts keys ascending; every key must be below 2^key_bits. Takes a second
// buffer of the same size for the time of the sort.
void radix_sort(std::vector<std::uint64_t>& keys, unsigned key_bits);

// Sorts the keys that lie in pieces, every one below 2^key_bits, into one
// ascending vector. released(i) is called once piece i has been read, so
// that its storage can go before the sort is done; it may be called on
// other threads. Beside the pieces and the result, takes little room.
std::vector<std::uint64_t> radix_sort_pieces(std::span<const std::span<const std::uint64_t>> pieces, unsigned key_bits,
                                             const std::function<void(std::size_t)>& released);

}  // namespace common
