// A keyed hash for every table that input fills: SipHash-1-3, a
// pseudo-random function of its 128-bit key, so that input which does not
// know the key cannot choose names that share a hash.
//
// The keys of one run all come from one secret drawn from the kernel
// (getrandom) when the first key is asked for; fuzzing builds fix it, so
// that a run can be repeated.
#pragma once

#include <cstdint>
#include <string_view>

namespace common {

struct HashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// SipHash with the given numbers of compression and finalisation rounds.
template <int kCompressionRounds, int kFinalRounds>
std::uint64_t siphash(HashKey key, std::string_view bytes);

inline std::uint64_t siphash13(HashKey key, std::string_view bytes) { return siphash<1, 3>(key, bytes); }

// A key not handed out before in this run, unknown outside it.
HashKey fresh_hash_key();

// Makes the keys that follow come from this secret instead: tests use it
// to run the same input under different keys.
void set_hash_secret(HashKey secret);

}  // namespace common
