// What every fuzz target checks besides the sanitizers.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_checks {

[[noreturn]] inline void fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
  std::abort();
}

inline void expect(bool holds, const char* what, const std::string& detail = "") {
  if (!holds) fail(what, detail);
}

}  // namespace fuzz_checks
