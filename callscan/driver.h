// The scanner: the ignore list, and the scan of each source file into its
// call list. The command line is read and run in jobs.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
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
#include "common/thread_count.h"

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
  // A copy consults its own names: a later file loads into a copy of the
  // list in force, which the files before it keep unchanged.
  IgnoreList(const IgnoreList& other) : slots_(other.slots_) { index_consulted_slots(); }
  IgnoreList& operator=(const IgnoreList&) = delete;
  // The same slots: the same list in force, now and after any later load.
  bool operator==(const IgnoreList& other) const { return slots_ == other.slots_; }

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
// ignore list in force (none when null), which the files that share it
// share in one copy, and the configuration of -c (none when null); and -n,
// which counts for the whole run.
struct ScanSettings {
  bool define_switch = false;
  bool todays_c = false;
  bool located = false;
  bool references = false;
  std::shared_ptr<const IgnoreList> ignores;
  std::shared_ptr<const Configuration> configuration;
  bool fields = false;  // -f
  bool includes = false;  // -l
};

// The list in force after an ignore file is read from an open stream: a
// new one, or the one in force when the file gives the same slots again.
std::shared_ptr<const IgnoreList> load_ignore_list(const std::shared_ptr<const IgnoreList>& in_force,
                                                   common::TextStream& in, common::Console& console);

// Scans source files and writes their call lists; the command line is
// read and run elsewhere (jobs.h).
class Scanner final : private LineSink, private NameSink, private FieldRecordSink {
 public:
  explicit Scanner(common::Console& console) : console_(console), reader_(console), lexer_(console) {
    stream_.report_read_errors(console);
    before_waiting([this] { console_.out().flush(); });
  }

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
  // What -l does: located lists get include lines.
  void set_includes() { includes_ = true; }
  // What -f does: located lists get field records (field_records.h).
  void set_fields() { fields_ = true; }
  // What -c does: the configuration decides conditions under -m.
  void set_configuration(std::shared_ptr<const Configuration> config) { configuration_ = std::move(config); }
  // Tests compare the -m scanner's skimming of blocks with its plain reading.
  void set_skim_blocks(bool on) { finder_.set_skim_blocks(on); }
  void load_ignore_stream(common::TextStream& in);

  // What is done before a read of a source that would wait for its input:
  // by default the lines so far are flushed, so that they go out as they
  // are found.
  void before_waiting(std::function<void()> hook) { stream_.before_waiting(std::move(hook)); }
  // Whether the source being scanned (or the last one) is not a regular
  // file: what was read of it is gone.
  bool source_may_wait() const { return stream_.may_wait(); }
  // Scans a file (or tells that it cannot be opened) under given settings.
  void scan_file(const std::string& name, const ScanSettings& settings);

 private:
  void take_settings(const ScanSettings& settings);
  // Writes the file line, then the lines of the open stream, and closes it.
  void scan_section(const std::string& name);
  bool keep_name(std::string_view name) const;
  void write_line(bool call, std::string_view name);
  void write_located_line(bool call, std::string_view name, std::uint64_t line, bool is_static,
                          std::string_view mark = {});
  bool definition(std::string_view name, std::uint64_t line, bool is_static) override;
  void call(std::string_view name, std::uint64_t line) override;
  bool macro(std::string_view name, std::uint64_t line) override;
  void reference(std::string_view name, std::uint64_t line, bool in_body) override;
  void include(std::string_view path, std::uint64_t line) override;
  void name_token(const TokenReader& reader, std::int64_t depth) override;
  void field_record(std::string_view text, std::uint64_t line, bool call) override;

  common::Console& console_;
  TokenReader reader_;
  common::TextStream stream_;
  common::TextStream* scanned_ = &stream_;  // the stream being scanned
  std::string_view scanned_name_;           // its name for messages
  CLexer lexer_;
  FunctionFinder finder_;
  // The list of load_ignore_stream, for streams held in memory.
  std::shared_ptr<const IgnoreList> ignore_list_ = std::make_shared<const IgnoreList>();
  const IgnoreList* ignores_ = ignore_list_.get();  // the list in force for the file being scanned
  bool define_switch_ = false;
  bool todays_c_ = false;  // -m
  bool located_ = false;  // -n
  bool references_ = false;  // -r
  bool includes_ = false;    // -l
  bool fields_ = false;  // -f
  std::shared_ptr<const Configuration> configuration_;  // -c
};

// The options, as --help and the completion show them.
const common::ProgramOptions& option_table();

}  // namespace callscan
