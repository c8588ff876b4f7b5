// The scanner on several threads, with the bytes of one.
//
// The main thread runs the jobs of the command line as the sequential
// scanner does: it loads the ignore lists and tells the options' messages,
// but instead of scanning a file it queues it with the settings in force
// (the unchanging ignore list among them). Workers, each with a scanner of its
// own, scan queued files into transcripts of their standard output and
// messages. The main thread plays finished transcripts, and what it told
// itself between two files, through the real console in the order of the
// command line, so that output, messages and their interleaving are those
// of one thread. At most a window of files is queued, running or finished
// and waiting for its turn, so memory does not grow with the output. The
// main thread scans nothing itself (unless no worker could be started), so
// that it is always ready to queue and write.
#pragma once

#include <cstddef>
#include <functional>

#include "callscan/jobs.h"
#include "common/output.h"

namespace callscan {

// Files queued, running or finished but not yet written, for each thread:
// enough that a large file holds up the others seldom.
constexpr unsigned kWindowPerThread = 64;

// Where a thread of the scan starts to wait for another.
enum class Wait {
  kTurn,    // a file that writes straight through waits for the files before it
  kWriter,  // the main thread waits for the next file to write
};

// How much output the scan holds in memory. A file whose output passes
// file_bound, or would take the output held by finished files waiting for
// their turn past held_bound, waits for its turn and then writes straight
// through: memory does not grow with the output of one file, nor with that
// of the files waiting.
struct WriterBounds {
  std::size_t file_bound = std::size_t{512} << 10;
  std::size_t held_bound = std::size_t{64} << 20;
  // Called under the scan's lock each time a thread starts to wait, so that
  // a test can order the threads; it must not block.
  std::function<void(Wait)> on_wait;
};

// Runs the jobs of a command line with the given number of scanning
// threads besides the main one. A failure
// (a write error, exhausted storage) is thrown where one thread would throw
// it, after the workers have been stopped. Storage that runs out for a
// worker, or for the main thread while it queues, leaves the files to the
// others and in the end to the main thread alone; a thread that cannot be
// started is done without; and when the scan cannot be set up at all, the
// sequential scanner runs the command line.
void run_parallel(const CommandLine& line, unsigned threads, common::Console& console,
                  const WriterBounds& bounds = {});

}  // namespace callscan
