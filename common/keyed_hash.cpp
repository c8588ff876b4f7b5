#include "common/keyed_hash.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstring>

namespace common {

namespace {

std::uint64_t load_le(const char* p, std::size_t n) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return word;
}

std::uint64_t load_le8(const char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
  } else {
    return load_le(p, 8);
  }
}

struct SipState {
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

}  // namespace

// The message is taken as little-endian words of eight bytes; the last
// word holds the bytes left over and, in its top byte, the length modulo
// 256.
template <int kCompressionRounds, int kFinalRounds>
std::uint64_t siphash(HashKey key, std::string_view bytes) {
  SipState s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull, key.k0 ^ 0x6c7967656e657261ull,
             key.k1 ^ 0x7465646279746573ull};
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) s.absorb<kCompressionRounds>(load_le8(p));
  s.absorb<kCompressionRounds>(load_le(p, n) | std::uint64_t{bytes.size() & 0xFF} << 56);
  s.v2 ^= 0xFF;
  for (int i = 0; i < kFinalRounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

template std::uint64_t siphash<1, 3>(HashKey, std::string_view);
template std::uint64_t siphash<2, 4>(HashKey, std::string_view);

namespace {

// The secret, and how many keys have been made from it.
struct KeySource {
  HashKey secret;
  std::atomic<std::uint64_t> made{0};
};

HashKey draw_secret() {
  HashKey secret;
#ifndef CALLTOOLS_SMALL_BUFFERS
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) break;  // no getrandom: the fallback below
    got += static_cast<std::size_t>(n);
  }
  if (got == sizeof bytes) {
    std::memcpy(&secret.k0, bytes, 8);
    std::memcpy(&secret.k1, bytes + 8, 8);
    return secret;
  }
  // Without the kernel's randomness, the clock, the process and where the
  // stack and code lie are the best that is left.
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  int local = 0;
  secret.k0 = static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(now.tv_sec) << 30 ^
              reinterpret_cast<std::uintptr_t>(&local);
  secret.k1 = static_cast<std::uint64_t>(::getpid()) << 32 ^ reinterpret_cast<std::uintptr_t>(&draw_secret);
  secret.k1 = siphash13(secret, "fallback");
#else
  secret = {0x0706050403020100ull, 0x0F0E0D0C0B0A0908ull};  // fuzzing builds: runs repeat
#endif
  return secret;
}

KeySource& key_source() {
  static KeySource source{draw_secret()};
  return source;
}

}  // namespace

// Each key is the secret's pseudo-random function of a counter, so keys
// made one after the other tell nothing about each other or the secret.
HashKey fresh_hash_key() {
  KeySource& source = key_source();
  std::uint64_t n = source.made.fetch_add(1, std::memory_order_relaxed);
  char counter[16];
  std::memcpy(counter, &n, 8);
  std::memcpy(counter + 8, "key", 4);
  HashKey key;
  key.k0 = siphash13(source.secret, {counter, 12});
  counter[11] = 1;
  key.k1 = siphash13(source.secret, {counter, 12});
  return key;
}

void set_hash_secret(HashKey secret) {
  KeySource& source = key_source();
  source.secret = secret;
  source.made.store(0, std::memory_order_relaxed);
}

}  // namespace common
