// Threads that are started once and then run one task after another: a
// program that splits many small pieces of work into parts pays for
// starting a thread only the first time it needs one.
#pragma once

#include <atomic>
#include <functional>

namespace common {

struct PooledWorker;

// A task run on a thread of its own, like std::thread: the thread is one
// that ended its last task, or a new one when none is free. Once joined,
// the thread waits for its next task.
// Whether work that may go to other threads does so this time. Fuzzing
// builds hand work over from a few items on, so that every way through
// the threaded code is reached, but waking a thread costs far more than
// such work: one time in kThreadedTurns takes the threads, the others run
// the same steps on this thread, as where no thread can be had.
#ifdef CALLTOOLS_SMALL_BUFFERS
inline bool take_a_thread() {
  constexpr unsigned kThreadedTurns = 8;
  static std::atomic<unsigned> turns{0};
  return turns.fetch_add(1, std::memory_order_relaxed) % kThreadedTurns == 0;
}
#else
constexpr bool take_a_thread() { return true; }
#endif

class PooledThread {
 public:
  PooledThread() = default;
  // Throws std::system_error when no thread is free and none can be started.
  explicit PooledThread(std::function<void()> task);
  PooledThread(PooledThread&& other) noexcept : worker_(other.worker_) { other.worker_ = nullptr; }
  PooledThread& operator=(PooledThread&& other) noexcept;
  ~PooledThread() { join(); }

  // Waits until the task has ended; then the thread is free again.
  void join();

 private:
  PooledWorker* worker_ = nullptr;
};

}  // namespace common
