// How many threads a program runs, and what each may reserve.
#pragma once

#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <thread>

#include "common/command_line.h"

namespace common {

// The most threads a program starts for one piece of work.
constexpr unsigned kMaxThreads = 1024;

// The processors this process may run on (its CPU affinity), from 1 to
// kMaxThreads: the number of threads when none is asked for.
inline unsigned available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  unsigned count = 0;
  if (sched_getaffinity(0, sizeof set, &set) == 0) count = static_cast<unsigned>(CPU_COUNT(&set));
  if (count == 0) count = std::thread::hardware_concurrency();
  if (count == 0) count = 1;
  return count < kMaxThreads ? count : kMaxThreads;
}

// The number of threads that -j sets, 1 to kMaxThreads; false for
// anything else.
inline bool parse_thread_count(std::string_view text, unsigned& threads) {
  std::uint64_t n;
  if (!parse_count(text, n) || n < 1 || n > kMaxThreads) return false;
  threads = static_cast<unsigned>(n);
  return true;
}

// Reads the -j at args[i]: its number is attached to it or else the next
// argument, whatever it is, which i is moved to. A good number is stored
// in threads; text is the number as given.
enum class ThreadCount { kGood, kMissing, kBad };
inline ThreadCount read_thread_count(std::span<char* const> args, std::size_t& i, unsigned& threads,
                                     std::string_view& text) {
  text = std::string_view(args[i]).substr(2);
  if (text.empty()) {
    if (i + 1 == args.size()) return ThreadCount::kMissing;
    text = args[++i];
  }
  return parse_thread_count(text, threads) ? ThreadCount::kGood : ThreadCount::kBad;
}

// The number of threads of a run: the one asked for, or else (0) one for
// each processor.
inline unsigned thread_count(unsigned asked) { return asked != 0 ? asked : available_processors(); }

// The stack of a thread started from now on: the work of a thread here
// never recurses with its input, and a small one leaves room under an
// address-space limit.
constexpr std::size_t kThreadStack = std::size_t{512} << 10;
// Malloc's arenas in all, the main one among them: glibc would give each
// thread one of its own, each reserving 64 MiB of address space.
constexpr int kMallocArenas = 2;

#if defined(__has_feature)
#define CALLTOOLS_HAS_FEATURE(feature) __has_feature(feature)
#else
#define CALLTOOLS_HAS_FEATURE(feature) 0
#endif

// Caps what every thread started from now on reserves: its stack and its
// share of malloc's arenas, so that under an address-space limit many
// threads take little more than one.
inline void limit_thread_reservations() {
#ifdef M_ARENA_MAX
  mallopt(M_ARENA_MAX, kMallocArenas);
#endif
#if defined(__GLIBC__)
  // ThreadSanitizer's runtime starts no thread with so small a stack
  // (pthread_create fails with EINVAL): under it the default stays, and
  // the threads run.
#if !defined(__SANITIZE_THREAD__) && !CALLTOOLS_HAS_FEATURE(thread_sanitizer)
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  if (pthread_attr_setstacksize(&attributes, kThreadStack) == 0) pthread_setattr_default_np(&attributes);
  pthread_attr_destroy(&attributes);
#endif
#endif
}

}  // namespace common
