#include "callscan/parallel_scan.h"

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "callscan/driver.h"

namespace callscan {

unsigned available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  unsigned count = 0;
  if (sched_getaffinity(0, sizeof set, &set) == 0) count = static_cast<unsigned>(CPU_COUNT(&set));
  if (count == 0) count = std::thread::hardware_concurrency();
  if (count == 0) count = 1;
  return count < kMaxThreads ? count : kMaxThreads;
}

namespace {

// A transcript that grew larger than this is given back after its turn
// instead of being kept for the next file in its slot.
constexpr std::size_t kKeptTranscript = std::size_t{16} << 10;

// How long an idle worker watches for the next file before it sleeps. It
// yields the processor meanwhile, so that on a busy machine the thread
// whose file is to be written next gets it.
constexpr std::chrono::microseconds kWatch{100};

// A scanner with its own reader state, writing into a transcript.
struct Worker {
  common::Transcript transcript;
  common::Console console{&transcript, "callscan"};
  Scanner scanner{console};
  bool broken = false;  // a scan failed part way; the scanner's state is not to be trusted
};

class ParallelScan final : public FileQueue {
 public:
  ParallelScan(common::Console& console, unsigned threads)
      : console_(console), threads_(threads), slots_(std::size_t{threads} * kWindowPerThread) {}
  ~ParallelScan();

  int run(std::span<char* const> args);
  void add_file(const std::string& name, const ScanSettings& settings) override;

 private:
  enum class State { kFree, kQueued, kRunning, kDone };
  struct Slot {
    State state = State::kFree;
    std::string name;
    ScanSettings settings;
    common::Transcript transcript;
    std::exception_ptr failure;
  };

  Slot& slot(std::uint64_t index) { return slots_[index % slots_.size()]; }
  bool queued_job();
  void run_job(Worker& worker, std::unique_lock<std::mutex>& lock);
  void work();
  void start_worker();
  std::uint64_t take_slot(std::unique_lock<std::mutex>& lock);
  void queue_told();
  bool write_next(std::unique_lock<std::mutex>& lock, bool wait);
  void write_all();

  common::Console& console_;
  unsigned threads_;
  // What the main thread tells while walking the command line, between files.
  common::Transcript told_;
  common::Console told_console_{&told_, "callscan"};
  Scanner walker_{told_console_};
  std::unique_ptr<Worker> helper_;  // the main thread's scanner, when no worker could be started

  std::mutex mutex_;
  std::condition_variable work_ready_;  // workers wait for a queued file
  std::condition_variable job_done_;    // the main thread waits for the next one to write
  std::vector<Slot> slots_;
  std::uint64_t head_ = 0;  // the next slot to write
  std::uint64_t tail_ = 0;  // the next slot to fill
  std::atomic<std::uint64_t> queued_{0};  // tail_ after the last file queued, for watching without the lock
  std::uint64_t next_ = 0;  // no slot before it is still queued
  unsigned live_ = 0;         // workers started and not given up
  unsigned idle_ = 0;         // workers asleep until a file is queued
  unsigned waking_ = 0;       // of them, those called and not awake yet: each is called once in a burst of files
  bool writer_waits_ = false;  // the main thread waits for slot head_
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

ParallelScan::~ParallelScan() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_)
    if (worker.joinable()) worker.join();
}

// Whether a slot is queued; moves next_ up to the first one. Files are taken
// in the order of the command line. Called with the lock held.
bool ParallelScan::queued_job() {
  if (next_ < head_) next_ = head_;  // slots written already (messages between files) are passed
  while (next_ < tail_ && slot(next_).state != State::kQueued) ++next_;
  return next_ < tail_;
}

// Scans the first queued file, without the lock; called with a queued slot.
void ParallelScan::run_job(Worker& worker, std::unique_lock<std::mutex>& lock) {
  const std::uint64_t index = next_++;
  Slot& job = slot(index);
  job.state = State::kRunning;
  lock.unlock();
  std::exception_ptr failure;
  try {
    worker.scanner.scan_file(job.name, job.settings);
    worker.console.out().flush();
  } catch (...) {
    failure = std::current_exception();
    worker.broken = true;
    try {
      worker.console.out().flush();  // what was written before the failure goes out before its message
    } catch (...) {
    }
  }
  lock.lock();
  job.transcript.swap(worker.transcript);
  job.failure = failure;
  job.state = State::kDone;
  if (writer_waits_ && index == head_) job_done_.notify_one();
}

void ParallelScan::work() {
  std::unique_ptr<Worker> worker;
  try {
    worker = std::make_unique<Worker>();
  } catch (...) {
  }
  std::unique_lock<std::mutex> lock(mutex_);
  while (worker && !worker->broken) {
    if (!stop_ && !queued_job()) {
      // The next file is usually queued a moment later: watching for it a
      // while spares the main thread a wake-up call for every file.
      const auto give_up = std::chrono::steady_clock::now() + kWatch;
      bool watching = true;
      do {
        const std::uint64_t seen = queued_.load(std::memory_order_relaxed);
        lock.unlock();
        while (queued_.load(std::memory_order_relaxed) == seen && watching) {
          std::this_thread::yield();
          watching = std::chrono::steady_clock::now() < give_up;
        }
        lock.lock();
      } while (watching && !stop_ && !queued_job());  // another worker may have taken the file
    }
    while (!stop_ && !queued_job()) {
      ++idle_;
      work_ready_.wait(lock);
      --idle_;
      if (waking_ > 0) --waking_;
    }
    if (stop_) return;
    run_job(*worker, lock);
  }
  // The others do the work, or the main thread when there are none left.
  --live_;
  if (live_ == 0) job_done_.notify_one();
}

// Another worker, while there are fewer than the thread count; every thread
// scans but the main one, which walks the command line and writes.
void ParallelScan::start_worker() {
  if (workers_.size() >= threads_) return;
  try {
    workers_.emplace_back([this] { work(); });
    ++live_;
  } catch (const std::system_error&) {
    threads_ = static_cast<unsigned>(workers_.size());  // as many as the system gives
  }
}

// Writes the next slot when it is finished; with wait, waits until it is
// (scanning queued files itself when no worker runs). False when it is not
// finished and wait is not set. A failure of the slot's scan is thrown after
// what it wrote before.
bool ParallelScan::write_next(std::unique_lock<std::mutex>& lock, bool wait) {
  Slot& next = slot(head_);
  while (next.state != State::kDone) {
    if (!wait) return false;
    if (live_ == 0 && !helper_->broken && queued_job()) {
      run_job(*helper_, lock);
    } else {
      if (idle_ > 0 && queued_job()) work_ready_.notify_all();  // what the main thread waits for is scanned
      writer_waits_ = true;
      job_done_.wait(lock);
      writer_waits_ = false;
    }
  }
  lock.unlock();
  console_.play(next.transcript);
  if (next.failure) std::rethrow_exception(next.failure);
  next.transcript.clear();
  if (next.transcript.out.capacity() > kKeptTranscript) common::Transcript().swap(next.transcript);
  next.settings = {};
  lock.lock();
  next.state = State::kFree;
  ++head_;
  return true;
}

void ParallelScan::write_all() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (head_ < tail_) write_next(lock, true);
}

// A free slot at the tail, writing finished ones to make room.
std::uint64_t ParallelScan::take_slot(std::unique_lock<std::mutex>& lock) {
  while (tail_ - head_ == slots_.size()) write_next(lock, true);
  return tail_;
}

// What the main thread told since the last file, as a finished slot.
void ParallelScan::queue_told() {
  told_console_.out().flush();
  if (told_.out.empty() && told_.marks.empty()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  Slot& told = slot(take_slot(lock));
  told.transcript.swap(told_);
  told_.clear();
  told.state = State::kDone;
  ++tail_;
}

void ParallelScan::add_file(const std::string& name, const ScanSettings& settings) {
  queue_told();
  std::unique_lock<std::mutex> lock(mutex_);
  Slot& job = slot(take_slot(lock));
  job.name = name;
  job.settings = settings;
  job.state = State::kQueued;
  ++tail_;
  queued_.store(tail_, std::memory_order_relaxed);
  if (idle_ > waking_) {
    ++waking_;
    work_ready_.notify_one();
  } else {
    start_worker();
  }
  while (head_ < tail_ && write_next(lock, false)) {
  }
}

int ParallelScan::run(std::span<char* const> args) {
  helper_ = std::make_unique<Worker>();
  walker_.hand_files_to(this);
  int status = walker_.run(args);
  queue_told();
  write_all();
  return status;
}

}  // namespace

int run_parallel(std::span<char* const> args, unsigned threads, common::Console& console) {
  auto scan = std::make_unique<ParallelScan>(console, threads);
  return scan->run(args);
}

}  // namespace callscan
