#include "common/pooled_thread.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace common {

// A thread that waits for a task, runs it, and waits to be joined.
struct PooledWorker {
  enum class State { kIdle, kGiven, kDone };

  std::mutex mutex;
  std::condition_variable changed;
  State state = State::kIdle;
  std::function<void()> task;

  void serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return state == State::kGiven; });
      std::function<void()> taken = std::move(task);
      lock.unlock();
      taken();  // a task that throws ends the program, as on a std::thread
      taken = nullptr;
      lock.lock();
      state = State::kDone;
      changed.notify_all();
    }
  }
};

namespace {

// The workers that are free. They live as long as the program and are
// never ended: each one waits for its next task until the program exits.
class Pool {
 public:
  PooledWorker* take() {
    std::lock_guard lock(mutex_);
    if (!free_.empty()) {
      PooledWorker* worker = free_.back();
      free_.pop_back();
      return worker;
    }
    free_.reserve(workers_ + 1);  // so that giving a worker back never needs memory
    auto worker = std::make_unique<PooledWorker>();
    std::thread(&PooledWorker::serve, worker.get()).detach();
    ++workers_;
    return worker.release();
  }
  void give_back(PooledWorker* worker) {
    std::lock_guard lock(mutex_);
    free_.push_back(worker);
  }

 private:
  std::mutex mutex_;
  std::vector<PooledWorker*> free_;
  std::size_t workers_ = 0;
};

Pool& pool() {
  static Pool* const the_pool = new Pool;  // never destroyed: its threads outlive main
  return *the_pool;
}

}  // namespace

PooledThread::PooledThread(std::function<void()> task) {
  PooledWorker* worker = pool().take();
  {
    std::lock_guard lock(worker->mutex);
    worker->task = std::move(task);
    worker->state = PooledWorker::State::kGiven;
  }
  worker->changed.notify_all();
  worker_ = worker;
}

PooledThread& PooledThread::operator=(PooledThread&& other) noexcept {
  if (this != &other) {
    join();
    worker_ = std::exchange(other.worker_, nullptr);
  }
  return *this;
}

void PooledThread::join() {
  if (!worker_) return;
  {
    std::unique_lock lock(worker_->mutex);
    worker_->changed.wait(lock, [this] { return worker_->state == PooledWorker::State::kDone; });
    worker_->state = PooledWorker::State::kIdle;
  }
  pool().give_back(std::exchange(worker_, nullptr));
}

}  // namespace common
