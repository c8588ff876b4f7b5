// Threads that are started once and then run one task after another: a
// program that splits many small pieces of work into parts pays for
// starting a thread only the first time it needs one.
#pragma once

#include <functional>

namespace common {

struct PooledWorker;

// A task run on a thread of its own, like std::thread: the thread is one
// that ended its last task, or a new one when none is free. Once joined,
// the thread waits for its next task.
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
