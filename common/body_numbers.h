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

  // Numbers up to last, for marks kept in fewer bits.
  explicit constexpr BodyNumbers(std::uint32_t last = kLast) : last_(last < kLast ? last : kLast) {}

  // The current body's number; 0 before the first definition line, a mark
  // that no body has.
  std::uint32_t current() const { return body_; }

  // Starts the next body. When the numbers have run out, forget_all()
  // clears every mark (no later call can belong to an earlier body) and
  // they start over.
  template <typename ForgetAll>
  void start(ForgetAll forget_all) {
    if (body_ == last_) {
      forget_all();
      body_ = 0;
    }
    ++body_;
  }

 private:
  std::uint32_t last_;
  std::uint32_t body_ = 0;
};

}  // namespace common
