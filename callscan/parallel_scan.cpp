#include "callscan/parallel_scan.h"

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
#include <utility>
#include <vector>

#include "callscan/driver.h"
#include "callscan/jobs.h"
#include "common/thread_count.h"

namespace callscan {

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
  explicit Worker(bool main_thread) : on_main(main_thread) {}
  common::Transcript transcript;
  common::Console console{&transcript, "callscan"};
  Scanner scanner{console};
  bool on_main;  // the main thread's, used when no worker runs
  bool broken = false;  // a scan failed part way; the scanner's state is not to be trusted
  std::uint64_t job = 0;  // the slot of the file being scanned
  bool direct = false;  // the file writes straight through the real console
};

// Thrown into a scan that waits for its turn when the run is stopped.
struct Stopped {};
// Thrown into a scan that waits for its turn when the workers are to end:
// its file goes back to the queue.
struct GiveBack {};

class ParallelScan {
 public:
  // Takes all it needs before any thread starts: the window, the main
  // thread's scanner and the buffer of standard output.
  ParallelScan(common::Console& console, unsigned threads, const WriterBounds& bounds)
      : console_(console),
        bounds_(bounds),
        threads_(threads),
        helper_(make_worker(true)),
        slots_(std::size_t{threads} * kWindowPerThread) {
    console_.out().room(1);
    told_console_.out().room(1);
    helper_->console.out().room(1);
  }
  ~ParallelScan();

  void run(const CommandLine& line);
  void add_file(const std::string& name, const ScanSettings& settings);
  void queue_file(const std::string& name, const ScanSettings& settings);
  void retire_workers();

 private:
  enum class State { kFree, kQueued, kRunning, kDone };
  struct Slot {
    State state = State::kFree;
    std::string name;
    ScanSettings settings;
    common::Transcript transcript;
    std::size_t held = 0;  // of held_, the output of a finished file
    std::exception_ptr failure;
  };

  Slot& slot(std::uint64_t index) { return slots_[index % slots_.size()]; }
  std::unique_ptr<Worker> make_worker(bool main_thread);
  void write_through(Worker& worker, bool flush);
  void take_turn(Worker& worker);
  std::exception_ptr play_head(std::unique_lock<std::mutex>& lock);
  void note_wait(Wait wait) const {
    if (bounds_.on_wait) bounds_.on_wait(wait);
  }
  void wake_turn_waiters() {
    if (turn_waiters_ > 0) turn_.notify_all();
  }
  bool queued_job();
  void run_job(Worker& worker, std::unique_lock<std::mutex>& lock);
  void work();
  void start_worker();
  std::uint64_t take_slot(std::unique_lock<std::mutex>& lock);
  void queue_told();
  bool write_next(std::unique_lock<std::mutex>& lock, bool wait);
  void wait_for_writing(std::unique_lock<std::mutex>& lock);
  void write_all();

  common::Console& console_;
  const WriterBounds bounds_;
  unsigned threads_;
  // What the main thread tells while walking the command line, between files.
  common::Transcript told_;
  common::Console told_console_{&told_, "callscan"};
  // The main thread's scanner, when no worker could be started; null when
  // storage ran out while it was made again.
  std::unique_ptr<Worker> helper_;

  std::mutex mutex_;
  std::condition_variable work_ready_;  // workers wait for a queued file
  std::condition_variable job_done_;    // the main thread waits for the next one to write
  std::condition_variable turn_;        // a scan waits for the files before it to be written
  std::vector<Slot> slots_;
  std::uint64_t head_ = 0;  // the next slot to write
  std::uint64_t tail_ = 0;  // the next slot to fill
  std::atomic<std::uint64_t> queued_{0};  // tail_ after the last file queued, for watching without the lock
  std::uint64_t next_ = 0;  // no slot before it is still queued
  unsigned live_ = 0;         // workers started and not given up
  unsigned idle_ = 0;         // workers asleep until a file is queued
  unsigned waking_ = 0;       // of them, those called and not awake yet: each is called once in a burst of files
  bool writer_waits_ = false;  // the main thread waits for slot head_
  unsigned turn_waiters_ = 0;  // scans that wait for their turn
  bool writing_ = false;  // a thread plays a slot, or a file writes straight through, on the real console
  std::atomic<bool> stop_{false};
  bool retire_ = false;  // workers end after their file: storage ran short
  bool lean_ = false;  // storage ran short for the main thread alone: slots keep no room
  std::atomic<std::size_t> held_{0};  // bytes of output in finished slots not yet written
  std::vector<std::thread> workers_;
};

ParallelScan::~ParallelScan() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_ready_.notify_all();
  turn_.notify_all();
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
  worker.job = index;
  lock.unlock();
  std::exception_ptr failure;
  bool again = false;  // storage ran out: the file is scanned again from its start
  try {
    worker.scanner.scan_file(job.name, job.settings);
    worker.console.out().flush();
    if (worker.direct) write_through(worker, false);
  } catch (const std::bad_alloc&) {
    // Nothing of the file is out yet, and it can be read again: it goes
    // back to the queue, and this thread gives up and lets its storage go.
    again = !worker.direct && !worker.scanner.source_may_wait();
    failure = std::current_exception();
    worker.broken = true;
  } catch (const GiveBack&) {
    again = true;
    worker.broken = true;
  } catch (...) {
    failure = std::current_exception();
    worker.broken = true;
    try {
      worker.console.out().flush();  // what was written before the failure goes out before its message
    } catch (...) {
    }
  }
  if (again) common::Transcript().swap(worker.transcript);
  lock.lock();
  if (worker.direct) {
    worker.direct = false;
    writing_ = false;
  }
  // The main thread ran out with nothing left to let go (no worker, no
  // thread, no finished file before its own): that is what one thread
  // would meet.
  if (again && worker.on_main && live_ == 0 && workers_.empty() && head_ == index) again = false;
  if (again) {
    // Storage is short: the workers end after their files, those waiting
    // for their turn give theirs back, and the main thread scans the rest.
    retire_ = true;
    threads_ = 0;
    work_ready_.notify_all();
    wake_turn_waiters();
    job.state = State::kQueued;
    if (next_ > index) next_ = index;
    if (idle_ > 0) work_ready_.notify_one();
    if (writer_waits_) job_done_.notify_one();
    return;
  }
  job.transcript.swap(worker.transcript);
  job.held = job.transcript.out.size();
  held_ += job.held;
  job.failure = failure;
  job.state = State::kDone;
  if (writer_waits_ && index == head_) job_done_.notify_one();
  wake_turn_waiters();
}

// Writes what the worker's file gave so far straight through the real
// console, once the files before it are written; with flush, standard
// output goes out at once.
void ParallelScan::write_through(Worker& worker, bool flush) {
  if (!worker.direct) take_turn(worker);
  if (stop_) throw Stopped{};
  worker.console.out().flush();
  console_.play(worker.transcript);
  worker.transcript.clear();
  if (flush) console_.out().flush();
}

// Waits until the worker's file is the next to write and the console is
// free, writing the finished files before it meanwhile, and then keeps the
// console for the file until its scan ends.
void ParallelScan::take_turn(Worker& worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stop_) throw Stopped{};
    if (head_ == worker.job && !writing_) break;
    if (retire_ && !worker.on_main && !worker.scanner.source_may_wait()) throw GiveBack{};
    Slot& head = slot(head_);
    if (head_ < worker.job && head.state == State::kDone && !writing_) {
      // A failure is the main thread's to throw; the main thread's own
      // scan throws it here.
      if (!head.failure) {
        play_head(lock);
        continue;
      }
      if (worker.on_main) std::rethrow_exception(head.failure);
    }
    ++turn_waiters_;
    note_wait(Wait::kTurn);
    turn_.wait(lock);
    --turn_waiters_;
  }
  writing_ = true;
  worker.direct = true;
}

// Plays the next slot, finished, through the real console. Its failure,
// or one met while playing it, stays with the slot, which is then not let
// go, and is returned.
std::exception_ptr ParallelScan::play_head(std::unique_lock<std::mutex>& lock) {
  Slot& next = slot(head_);
  writing_ = true;
  lock.unlock();
  try {
    console_.play(next.transcript);
  } catch (...) {
    if (!next.failure) next.failure = std::current_exception();
  }
  held_ -= std::exchange(next.held, 0);
  next.transcript.clear();
  if (lean_ || next.transcript.out.capacity() > kKeptTranscript) common::Transcript().swap(next.transcript);
  lock.lock();
  writing_ = false;
  if (writer_waits_) job_done_.notify_one();
  wake_turn_waiters();
  if (next.failure) return next.failure;
  next.settings = {};
  next.state = State::kFree;
  ++head_;
  return nullptr;
}

void ParallelScan::work() {
  std::unique_ptr<Worker> worker;
  try {
    worker = make_worker(false);
  } catch (...) {
  }
  std::unique_lock<std::mutex> lock(mutex_);
  while (worker && !worker->broken && !retire_) {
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
    while (!stop_ && !retire_ && !queued_job()) {
      ++idle_;
      work_ready_.wait(lock);
      --idle_;
      if (waking_ > 0) --waking_;
    }
    if (stop_) return;
    if (retire_) break;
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
  } catch (const std::bad_alloc&) {
    threads_ = static_cast<unsigned>(workers_.size());
  }
}

// Writes the next slot when it is finished; with wait, waits until it is
// (scanning queued files itself when no worker runs). False when it is not
// finished and wait is not set. A failure of the slot's scan is thrown after
// what it wrote before. While this thread waits, a file that waits for its
// turn may write the slot, and those after it, itself: that is the slot
// written too, and the head is looked up afresh after every wait.
bool ParallelScan::write_next(std::unique_lock<std::mutex>& lock, bool wait) {
  const std::uint64_t first = head_;
  for (;;) {
    if (head_ != first) return true;
    const Slot& next = slot(head_);
    if (next.state == State::kDone && !writing_) break;
    if (!wait) return false;
    // A file that a worker gave back waits at the head while the others
    // wait for it: the main thread scans it, as it scans all when no
    // worker is left.
    if (queued_job() && (live_ == 0 || next.state == State::kQueued)) {
      if (!helper_ || helper_->broken) {
        // It gave its file back: it tries again, afresh, once every
        // worker has let its storage go.
        if (live_ > 0) {
          wait_for_writing(lock);
          continue;
        }
        // The threads have ended: their stacks go, and so do the files
        // finished before this one, written, and the room that free slots
        // keep for the next.
        for (std::thread& thread : workers_) thread.join();
        std::vector<std::thread>().swap(workers_);
        if (!lean_) {
          lean_ = true;
          for (Slot& free : slots_)
            if (free.state == State::kFree) common::Transcript().swap(free.transcript);
        }
        while (head_ < next_ && slot(head_).state == State::kDone) {
          if (std::exception_ptr failure = play_head(lock)) std::rethrow_exception(failure);
        }
        helper_.reset();
        helper_ = make_worker(true);
        if (head_ != first) return true;
      }
      run_job(*helper_, lock);
    } else {
      if (idle_ > 0 && queued_job()) work_ready_.notify_all();  // what the main thread waits for is scanned
      wait_for_writing(lock);
    }
  }
  if (std::exception_ptr failure = play_head(lock)) std::rethrow_exception(failure);
  return true;
}

// The main thread waits until a file is finished or written.
void ParallelScan::wait_for_writing(std::unique_lock<std::mutex>& lock) {
  writer_waits_ = true;
  note_wait(Wait::kWriter);
  job_done_.wait(lock);
  writer_waits_ = false;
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
  wake_turn_waiters();
}

// When storage runs out while a file is queued, the workers are let go
// with theirs, and the main thread tries once more on its own.
void ParallelScan::add_file(const std::string& name, const ScanSettings& settings) {
  try {
    queue_file(name, settings);
  } catch (const std::bad_alloc&) {
    retire_workers();
    queue_file(name, settings);
  }
}

// Waits for every worker to end after its file, writing meanwhile, and lets
// their threads go; from then on the main thread scans alone.
void ParallelScan::retire_workers() {
  std::unique_lock<std::mutex> lock(mutex_);
  retire_ = true;
  threads_ = 0;
  work_ready_.notify_all();
  wake_turn_waiters();
  while (live_ > 0) {
    if (head_ < tail_ && (slot(head_).state == State::kDone || slot(head_).state == State::kQueued)) {
      write_next(lock, true);
    } else {
      wait_for_writing(lock);
    }
  }
  lock.unlock();
  for (std::thread& worker : workers_) worker.join();
  std::vector<std::thread>().swap(workers_);
}

void ParallelScan::queue_file(const std::string& name, const ScanSettings& settings) {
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

// A worker whose file, when a read of it would wait or its output grows
// past the bounds, writes what it gave so far and then straight through
// (standard input is streamed).
std::unique_ptr<Worker> ParallelScan::make_worker(bool main_thread) {
  auto worker = std::make_unique<Worker>(main_thread);
  Worker* w = worker.get();
  worker->scanner.before_waiting([this, w] { write_through(*w, true); });
  worker->console.out().watch_sink([this, w](std::size_t size) {
    if (w->direct || size > bounds_.file_bound || held_.load(std::memory_order_relaxed) + size > bounds_.held_bound)
      write_through(*w, false);
  });
  return worker;
}

void ParallelScan::run(const CommandLine& line) {
  run_jobs(
      line, told_console_, [this](const std::string& path, const ScanSettings& settings) { add_file(path, settings); },
      [this] { retire_workers(); });
  queue_told();
  write_all();
}

}  // namespace

void run_parallel(const CommandLine& line, unsigned threads, common::Console& console, const WriterBounds& bounds) {
  common::limit_thread_reservations();
  std::unique_ptr<ParallelScan> scan;
  try {
    scan = std::make_unique<ParallelScan>(console, threads, bounds);
  } catch (const std::bad_alloc&) {
    run_one_by_one(line, console);
    return;
  }
  scan->run(line);
}

}  // namespace callscan
