// A sequence that grows in blocks of fixed size: growing never copies what
// is there, so the storage at its peak is the elements and at most one
// block beside them, and references to elements stay valid.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace common {

template <typename T>
class BlockVector {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void push_back(const T& value) {
    if ((size_ & kMask) == 0 && (size_ >> kShift) == blocks_.size()) blocks_.push_back(std::make_unique<T[]>(kBlock));
    blocks_[size_ >> kShift][size_ & kMask] = value;
    ++size_;
  }
  T& back() { return (*this)[size_ - 1]; }
  // Calls take(element) for every element in order, freeing each block
  // once it has been taken; the sequence is empty afterwards.
  template <typename Take>
  void drain(Take take) {
    for (std::size_t i = 0; i < size_; ++i) {
      take(std::move((*this)[i]));
      if ((i & kMask) == kMask) blocks_[i >> kShift].reset();
    }
    blocks_.clear();
    size_ = 0;
  }
  T& operator[](std::size_t i) { return blocks_[i >> kShift][i & kMask]; }
  const T& operator[](std::size_t i) const { return blocks_[i >> kShift][i & kMask]; }

 private:
#ifdef CALLTOOLS_SMALL_BUFFERS
  static constexpr unsigned kShift = 2;  // fuzzing builds: blocks end often
#else
  static constexpr unsigned kShift = 14;
#endif
  static constexpr std::size_t kBlock = std::size_t{1} << kShift;
  static constexpr std::size_t kMask = kBlock - 1;

  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace common
