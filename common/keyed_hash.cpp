#include "common/keyed_hash.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace common {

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
