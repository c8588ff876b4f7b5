// A keyed hash for every table that input fills: SipHash-1-3, a
// pseudo-random function of its 128-bit key, so that input which does not
// know the key cannot choose names that share a hash.
//
// The keys of one run all come from one secret drawn from the kernel
// (getrandom) when the first key is asked for; fuzzing builds fix it, so
// that a run can be repeated.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace common {

struct HashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

namespace siphash_detail {

inline std::uint64_t load_le8(const char* p) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, p, 8);
  } else {
    for (int i = 0; i < 8; ++i) word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  }
  return word;
}

// The n < 8 bytes at p, the last of a message of total bytes, as a
// little-endian word: read with loads of a fixed size, which need no loop.
inline std::uint64_t load_tail(const char* p, std::size_t n, std::size_t total) {
  if constexpr (std::endian::native == std::endian::little) {
    if (n == 0) return 0;
    if (total >= 8) return load_le8(p + n - 8) >> (64 - 8 * n);  // the word that ends with the message
    if (n >= 4) {
      std::uint32_t low, high;
      std::memcpy(&low, p, 4);
      std::memcpy(&high, p + n - 4, 4);
      return std::uint64_t{low} | std::uint64_t{high} << (8 * (n - 4));
    }
    auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
    return byte(0) | byte(n / 2) | byte(n - 1);
  } else {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    return word;
  }
}

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  template <int kRounds>
  void absorb(std::uint64_t word) {
    v3 ^= word;
    for (int i = 0; i < kRounds; ++i) round();
    v0 ^= word;
  }
};

}  // namespace siphash_detail

// SipHash with the given numbers of compression and finalisation rounds.
// The message is taken as little-endian words of eight bytes; the last word
// holds the bytes left over and, in its top byte, the length modulo 256.
// Inline: it runs once for every name read.
template <int kCompressionRounds, int kFinalRounds>
std::uint64_t siphash(HashKey key, std::string_view bytes) {
  siphash_detail::State s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull,
                          key.k0 ^ 0x6c7967656e657261ull, key.k1 ^ 0x7465646279746573ull};
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) s.absorb<kCompressionRounds>(siphash_detail::load_le8(p));
  s.absorb<kCompressionRounds>(siphash_detail::load_tail(p, n, bytes.size()) | std::uint64_t{bytes.size() & 0xFF}
                                                                                  << 56);
  s.v2 ^= 0xFF;
  for (int i = 0; i < kFinalRounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

inline std::uint64_t siphash13(HashKey key, std::string_view bytes) { return siphash<1, 3>(key, bytes); }

// A key not handed out before in this run, unknown outside it.
HashKey fresh_hash_key();

// The hasher of a table keyed by numbers that input can choose (pairs of
// the ids that names and files get in order): SipHash-1-3 of the eight
// bytes, under a fresh key.
struct KeyedNumberHash {
  HashKey key = fresh_hash_key();
  std::size_t operator()(std::uint64_t number) const {
    char bytes[sizeof number];
    std::memcpy(bytes, &number, sizeof number);
    return siphash13(key, std::string_view(bytes, sizeof bytes));
  }
};

// Makes the keys that follow come from this secret instead: tests use it
// to run the same input under different keys.
void set_hash_secret(HashKey secret);

}  // namespace common
