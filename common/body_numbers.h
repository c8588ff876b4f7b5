// Numbers for the bodies of a run's call lists, one more for each
// definition line, so that a reader can mark a name with the body that last
// called it and tell a repeated call in the same body by one comparison.
#pragma once

#include <cstdint>

namespace common {

class BodyNumbers {
 public:
#ifdef CALLTOOLS_SMALL_BUFFERS
  static constexpr std::uint32_t kLast = 7;  // fuzzing builds: the numbers run out often
#else
  static constexpr std::uint32_t kLast = UINT32_MAX;
#endif

  // The current body's number; 0 before the first definition line, a mark
  // that no body has.
  std::uint32_t current() const { return body_; }

  // Starts the next body. When the numbers have run out, every mark is
  // cleared (no later call can belong to an earlier body) and they start
  // over: each state of states has a member body.
  template <typename States>
  void start(States& states) {
    if (body_ == kLast) {
      for (auto& state : states) state.body = 0;
      body_ = 0;
    }
    ++body_;
  }

 private:
  std::uint32_t body_ = 0;
};

}  // namespace common
