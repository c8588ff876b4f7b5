// The scanner driver: walks the command line, loads ignore files, scans
// each source file and writes its call list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "callscan/c_lexer.h"
#include "callscan/condition.h"
#include "callscan/function_finder.h"
#include "callscan/token_reader.h"
#include "common/option_table.h"
#include "common/output.h"
#include "common/text_stream.h"

namespace callscan {

// The names of ignore files, in slots that later files overwrite from the
// first on. The filter consults the slots up to the first empty name.
// A list is aligned to a cache line of its own: the threads' scanners read
// one copy for every name while the main thread counts its users, and
// make_shared puts that count right before it.
class alignas(64) IgnoreList {
 public:
  static constexpr std::size_t kSlots = 512;

  IgnoreList() = default;
  // A copy consults its own names: the parallel scanner hands each file the
  // list in force as an unchanging copy.
  IgnoreList(const IgnoreList& other) : slots_(other.slots_) { index_consulted_slots(); }
  IgnoreList& operator=(const IgnoreList&) = delete;

  // Loads a file; false when it cannot be opened (the list stays as it was).
  bool load(const char* path, common::TextStream& in, common::Console& console);
  // Loads the names of a stream that is already open.
  void load_stream(common::TextStream& in, common::Console& console);
  // A binary search: at most 10 comparisons, whatever the names are.
  bool ignores(std::string_view name) const { return std::binary_search(consulted_.begin(), consulted_.end(), name); }

 private:
  void index_consulted_slots();

  std::vector<std::string> slots_;  // slots ever filled; the rest are empty
  std::vector<std::string_view> consulted_;  // the consulted slots, sorted
};

// What the options before a file name give that file: -d, -m, -r, the
// ignore list in force (none when null) and the configuration of -c (none
// when null); and -n, which counts for the whole run.
struct ScanSettings {
  bool define_switch = false;
  bool todays_c = false;
  bool located = false;
  bool references = false;
  std::shared_ptr<const IgnoreList> ignores;
  std::shared_ptr<const Configuration> configuration;
};

// Takes the files of a command line, in order, to scan them elsewhere.
class FileQueue {
 public:
  virtual void add_file(const std::string& name, const ScanSettings& settings) = 0;

 protected:
  ~FileQueue() = default;
};

class Scanner final : private LineSink, private NameSink {
 public:
  explicit Scanner(common::Console& console) : console_(console), reader_(console), lexer_(console) {
    stream_.report_read_errors(console);
  }

  // Runs the whole command line (without the program's name), read in
  // place so that no memory grows with the number of files; returns the
  // exit status.
  int run(std::span<char* const> args);

  // Scans one source stream that is already open and writes its lines;
  // file_name names it in messages of the -m scanner.
  void scan_stream(common::TextStream& in, std::string_view file_name = {});
  // What the options -d, -m and -i do, for streams held in memory.
  void set_define_switch() { define_switch_ = true; }
  void set_todays_c() { todays_c_ = true; }
  // What -n does: every line gets the line number of its name.
  void set_located() { located_ = true; }
  // What -r does: located lists get references.
  void set_references() { references_ = true; }
  // What -c does: the configuration decides conditions under -m.
  void set_configuration(std::shared_ptr<const Configuration> config) { configuration_ = std::move(config); }
  // Tests compare the -m scanner's skimming of blocks with its plain reading.
  void set_skim_blocks(bool on) { finder_.set_skim_blocks(on); }
  void load_ignore_stream(common::TextStream& in) {
    snapshot_.reset();
    ignore_list_.load_stream(in, console_);
  }

  // From now on run() hands each file with its settings to the queue
  // instead of scanning it; everything else it does as before.
  void hand_files_to(FileQueue* queue) { queue_ = queue; }
  // Scans a file (or tells that it cannot be opened) under given settings.
  void scan_file(const std::string& name, const ScanSettings& settings);

 private:
  void load_ignore_file(const std::string& name);
  void scan_argument(const std::string& name);
  void scan_file(const std::string& name);
  void take_settings(const ScanSettings& settings);
  // Writes the file line, then the lines of the open stream, and closes it.
  void scan_section(const std::string& name);
  ScanSettings settings();
  void pass_thread_count(std::span<char* const> args, std::size_t& i);
  bool keep_name(std::string_view name) const;
  void write_line(bool call, std::string_view name);
  void write_located_line(bool call, std::string_view name, std::uint64_t line, bool is_static,
                          std::string_view mark = {});
  bool definition(std::string_view name, std::uint64_t line, bool is_static) override;
  void call(std::string_view name, std::uint64_t line) override;
  bool macro(std::string_view name, std::uint64_t line) override;
  void reference(std::string_view name, std::uint64_t line, bool in_body) override;
  void load_configuration(const std::string& name);
  void name_token(const TokenReader& reader, std::int64_t depth) override;

  common::Console& console_;
  TokenReader reader_;
  common::TextStream stream_;
  common::TextStream* scanned_ = &stream_;  // the stream being scanned
  CLexer lexer_;
  FunctionFinder finder_;
  IgnoreList ignore_list_;
  const IgnoreList* ignores_ = &ignore_list_;  // the list in force
  std::shared_ptr<const IgnoreList> snapshot_;  // a copy of ignore_list_, made when a file needs it
  FileQueue* queue_ = nullptr;
  bool define_switch_ = false;
  bool todays_c_ = false;  // -m
  bool located_ = false;  // -n
  bool references_ = false;  // -r
  std::shared_ptr<const Configuration> configuration_;  // -c
  bool told_configuration_needs_m_ = false;
  bool walk_directories_ = false;  // -R
};

// The number of threads that -j sets (1 to kMaxThreads); false for
// anything else.
constexpr unsigned kMaxThreads = 1024;
bool parse_thread_count(std::string_view text, unsigned& threads);
// Reads the -j at args[i]: its number is attached to it or else the next
// argument, which i is moved to. A good number is stored in threads; text
// is the number as given.
enum class ThreadCount { kGood, kMissing, kBad };
ThreadCount read_thread_count(std::span<char* const> args, std::size_t& i, unsigned& threads, std::string_view& text);
// What the options that count for the whole run ask for, wherever they
// stand: the number of threads, that of the last good -j (0 without one:
// then one for each processor the program may run on), and whether -n is
// given.
struct RunOptions {
  unsigned threads = 0;
  bool located = false;
};
RunOptions run_options(std::span<char* const> args);

// The options, as --help and the completion show them.
const common::ProgramOptions& option_table();

// The program: arguments as given to main.
int callscan_main(int argc, char** argv, common::Console& console);

}  // namespace callscan
