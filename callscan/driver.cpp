#include "callscan/driver.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "callscan/source_tree.h"
#include "callscan/parallel_scan.h"
#include "common/call_list.h"
#include "common/command_line.h"
#include "common/line_piece.h"
#include "common/located_list.h"
#include "common/option_table.h"

namespace callscan {

namespace {

// The options as --help and the completion show them; the scanner reads
// them in its own way (run and run_options).
constexpr common::OptionRow kRows[] = {
    {.words = "-d", .help = "skip #define lines (classic mode)"},
    {.words = "-m", .help = "read today's C (// comments, preprocessor lines, #if branches)"},
    {.words = "-n", .help = "add the line number of each name, and macros under -m (a located list)"},
    {.words = "-r", .help = "with -m -n, add the names used as values (references)"},
    {.words = "-R", .help = "scan the .c and .h files below each directory named"},
    {.words = "-j", .value = "THREADS", .help = "scan on THREADS threads (default: one per processor)",
     .completion = common::ValueCompletion::kNothing},
    {.words = "-i", .value = "IGNOREFILE", .help = "give no lines for the names listed in IGNOREFILE"},
    {.words = "-c", .value = "CONFIG", .help = "with -m, decide #if conditions by the macros of header CONFIG"},
};

constexpr common::ProgramOptions kOptions{
    .program = "callscan",
    .operands = "FILE...",
    .about = "Write the call list of C source files: the functions each defines and calls.\n"
             "Options apply to the files named after them.\n",
    .rows = kRows,
};

// The words exit, for, if, return, sizeof, switch and while: only those of
// the name's length are compared.
bool is_keyword(std::string_view name) {
  switch (name.size()) {
    case 2: return name == "if";
    case 3: return name == "for";
    case 4: return name == "exit";
    case 5: return name == "while";
    case 6: return name == "return" || name == "sizeof" || name == "switch";
    default: return false;
  }
}

}  // namespace

const common::ProgramOptions& option_table() { return kOptions; }

bool IgnoreList::load(const char* path, common::TextStream& in, common::Console& console) {
  if (!in.open_file(path)) return false;
  load_stream(in, console);
  in.close();
  return true;
}

void IgnoreList::load_stream(common::TextStream& in, common::Console& console) {
  std::size_t stored = 0;
  char piece[common::kPieceLength + 1];
  while (stored < kSlots) {
    std::size_t n = in.read_piece(piece, sizeof piece);
    if (n == 0) break;
    if (piece[n - 1] == '\n') --n;  // only the line feed is cut off
    std::string name(piece, n);
    if (stored < slots_.size()) {
      slots_[stored] = std::move(name);
    } else {
      slots_.push_back(std::move(name));
    }
    ++stored;
  }
  if (stored == kSlots) console.message({"Ignore list too large.  Extras ignored.\n"});
  index_consulted_slots();
}

void IgnoreList::index_consulted_slots() {
  consulted_.clear();
  for (const std::string& slot : slots_) {
    // A C string ends at its first NUL: that is where the comparison stops.
    std::string_view name(slot.c_str());
    if (name.empty()) break;
    consulted_.push_back(name);
  }
  std::sort(consulted_.begin(), consulted_.end());
}

bool Scanner::keep_name(std::string_view name) const { return !is_keyword(name) && !ignores_->ignores(name); }

void Scanner::load_ignore_file(const std::string& name) {
  if (ignore_list_.load(name.c_str(), stream_, console_)) {
    snapshot_.reset();  // the list changed: the next queued file takes a new copy
  } else {
    console_.message({"Cannot open ignore file ", name, "\n"});
  }
}

ScanSettings Scanner::settings() {
  if (!snapshot_) snapshot_ = std::make_shared<const IgnoreList>(ignore_list_);
  return {define_switch_, todays_c_, located_, references_, snapshot_, configuration_};
}

void Scanner::take_settings(const ScanSettings& settings) {
  define_switch_ = settings.define_switch;
  todays_c_ = settings.todays_c;
  located_ = settings.located;
  references_ = settings.references;
  ignores_ = settings.ignores ? settings.ignores.get() : &ignore_list_;
  configuration_ = settings.configuration;
}

// A configuration file replaces the one in force; one that cannot be read
// leaves it.
void Scanner::load_configuration(const std::string& name) {
  if (!stream_.open_file(name.c_str())) {
    console_.message({"Cannot open configuration file ", name, "\n"});
    return;
  }
  auto config = std::make_shared<Configuration>();
  config->load(stream_);
  stream_.close();
  configuration_ = std::move(config);
}

void Scanner::scan_file(const std::string& name, const ScanSettings& settings) {
  take_settings(settings);
  scan_file(name);
}

void Scanner::scan_file(const std::string& name) {
  if (queue_) {
    queue_->add_file(name, settings());
    return;
  }
  if (!stream_.open_file(name.c_str())) {
    console_.message({"Cannot open ", name, "\n"});
    return;
  }
  scan_section(name);
}

void Scanner::scan_section(const std::string& name) {
  common::Output& out = console_.out();
  out.put(call_list::kFileMark);
  out.write(name);
  out.put('\n');
  scan_stream(stream_, name);
  stream_.close();
}

// Under -R a directory is walked; anything else is opened as a file, so a
// directory named without -R gives "Cannot open" as a file that is missing.
void Scanner::scan_argument(const std::string& name) {
  if (configuration_ && !todays_c_ && !told_configuration_needs_m_) {
    console_.message({"Configuration ignored without -m\n"});
    told_configuration_needs_m_ = true;
  }
  if (!walk_directories_ || !is_directory(name)) {
    scan_file(name);
    return;
  }
  auto cannot_open = [&](const std::string& folder) { console_.message({"Cannot open ", folder, "\n"}); };
  for (const std::string& path : source_files(name, cannot_open)) scan_file(path);
}

void Scanner::write_line(bool call, std::string_view name) {
  common::Output& out = console_.out();
  if (call) out.put(call_list::kCallMark);
  out.write(name);
  out.put('\n');
}

namespace {

// Copies a name of at most 199 bytes: one of 8 to 32 bytes, as most are,
// in two fixed-size copies that overlap, which need no call.
[[gnu::always_inline]] inline void copy_name(char* to, std::string_view name) {
  const std::size_t n = name.size();
  if (n >= 16 && n <= 32) {
    std::memcpy(to, name.data(), 16);
    std::memcpy(to + n - 16, name.data() + n - 16, 16);
  } else if (n >= 8 && n < 16) {
    std::memcpy(to, name.data(), 8);
    std::memcpy(to + n - 8, name.data() + n - 8, 8);
  } else {
    std::memcpy(to, name.data(), n);
  }
}

}  // namespace

namespace {

// The marks after the fields of a macro's definition line and of a
// reference.
constexpr std::string_view kMacroMark = " macro";
constexpr std::string_view kReferenceMark = " ref";

}  // namespace

bool Scanner::macro(std::string_view name, std::uint64_t line) {
  if (!keep_name(name)) return false;
  write_located_line(false, name, line, false, kMacroMark);
  return true;
}

void Scanner::reference(std::string_view name, std::uint64_t line, bool in_body) {
  if (keep_name(name)) write_located_line(in_body, name, line, false, kReferenceMark);
}

// A mark after the fields takes the room of the static mark, which a
// marked line never has.
void Scanner::write_located_line(bool call, std::string_view name, std::uint64_t line, bool is_static,
                                 std::string_view mark) {
  common::Output& out = console_.out();
  char* const start = out.room(1 + name.size() + located_list::kMaxFieldsLength + 1);
  char* p = start;
  if (call) *p++ = call_list::kCallMark;
  copy_name(p, name);
  p = located_list::write_fields(p + name.size(), line, is_static);
  if (!mark.empty()) {
    std::memcpy(p, mark.data(), mark.size());
    p += mark.size();
  }
  *p++ = '\n';
  out.commit(static_cast<std::size_t>(p - start));
}

// Under -m the finder has left out the words of C already: only the ignore
// list applies, not the classic scanner's words (exit is a function).
bool Scanner::definition(std::string_view name, std::uint64_t line, bool is_static) {
  if (ignores_->ignores(name)) return false;
  if (located_) {
    write_located_line(false, name, line, is_static);
  } else {
    write_line(false, name);
  }
  return true;
}

void Scanner::call(std::string_view name, std::uint64_t line) {
  if (ignores_->ignores(name)) return;
  if (located_) {
    write_located_line(true, name, line, false);
  } else {
    write_line(true, name);
  }
}

// The depth may go below 0; nothing checks the balance. The classic scanner
// knows nothing of static.
void Scanner::name_token(const TokenReader& reader, std::int64_t depth) {
  if (!keep_name(reader.name())) return;
  if (located_) {
    write_located_line(depth > 0, reader.name(), scanned_->marked_line(), false);
  } else {
    console_.out().write(reader.line(depth > 0));
  }
}

void Scanner::scan_stream(common::TextStream& in, std::string_view file_name) {
  in.count_lines(located_);
  finder_.set_locate(located_);
  scanned_ = &in;
  if (todays_c_) {
    // Macros and references are for located lists only.
    lexer_.set_read_defines(located_);
    lexer_.set_configuration(configuration_.get());
    finder_.set_macros(located_);
    finder_.set_references(located_ && references_);
    lexer_.start(in, file_name);
    finder_.scan(lexer_, *this);
    return;
  }
  reader_.scan_names(in, define_switch_, *this);
}

int Scanner::run(std::span<char* const> args) {
  if (run_options(args).located) {
    located_ = true;
    console_.out().write(located_list::kHeader);
    console_.out().put('\n');
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg(args[i]);
    if (arg.empty() || arg[0] != '-') {
      scan_argument(arg);
    } else if (arg.size() > 1 && arg[1] == 'R') {
      walk_directories_ = true;
    } else if (arg.size() > 1 && arg[1] == 'i') {
      if (i + 1 == args.size()) {
        console_.message({"Missing ignore file name after -i\n"});
        break;
      }
      load_ignore_file(std::string(args[++i]));
    } else if (arg.size() > 1 && arg[1] == 'c') {
      if (i + 1 == args.size()) {
        console_.message({"Missing configuration file name after -c\n"});
        break;
      }
      load_configuration(std::string(args[++i]));
    } else if (arg.size() > 1 && arg[1] == 'r') {
      references_ = true;
    } else if (arg.size() > 1 && arg[1] == 'j') {
      pass_thread_count(args, i);
    } else if (arg.size() > 1 && arg[1] == 'n') {
      // -n counts for the whole run and was read before it (run_options).
    } else if (arg.size() > 1 && arg[1] == 'd') {
      define_switch_ = true;
    } else if (arg.size() > 1 && arg[1] == 'm') {
      todays_c_ = true;
    } else {
      console_.message({"Unknown option ", std::string_view(arg).substr(1), "\n"});
    }
  }
  return 0;
}

// -j counts for the whole run and was read before it (thread_count): here
// its number is only passed over, and told when it is no good.
void Scanner::pass_thread_count(std::span<char* const> args, std::size_t& i) {
  unsigned threads;
  std::string_view count;
  switch (read_thread_count(args, i, threads, count)) {
    case ThreadCount::kGood: break;
    case ThreadCount::kMissing: console_.message({"Missing thread count after -j\n"}); break;
    case ThreadCount::kBad: console_.message({"Bad thread count after -j: ", count, "\n"}); break;
  }
}

bool parse_thread_count(std::string_view text, unsigned& threads) {
  std::uint64_t n;
  if (!common::parse_count(text, n) || n < 1 || n > kMaxThreads) return false;
  threads = static_cast<unsigned>(n);
  return true;
}

ThreadCount read_thread_count(std::span<char* const> args, std::size_t& i, unsigned& threads, std::string_view& text) {
  text = std::string_view(args[i]).substr(2);
  if (text.empty()) {
    if (i + 1 == args.size()) return ThreadCount::kMissing;
    text = args[++i];
  }
  return parse_thread_count(text, threads) ? ThreadCount::kGood : ThreadCount::kBad;
}

// Walks the arguments as run() does: -i and -c take the next one whatever it is,
// and -j its number as pass_thread_count reads it.
RunOptions run_options(std::span<char* const> args) {
  RunOptions options;
  unsigned threads = 0;  // none given
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg(args[i]);
    if (arg.size() < 2 || arg[0] != '-') continue;
    std::string_view count;
    if (arg[1] == 'i' || arg[1] == 'c') {
      ++i;
    } else if (arg[1] == 'j') {
      read_thread_count(args, i, threads, count);
    } else if (arg[1] == 'n') {
      options.located = true;
    }
  }
  options.threads = threads;
  return options;
}

int callscan_main(int argc, char** argv, common::Console& console) {
  common::Fatal out_of_memory(1, {"callscan: out of memory\n"});
  return common::run_guarded(console, out_of_memory, [&] {
    if (auto status = common::answer_help_or_version(argc, argv, kOptions, console)) return *status;
    auto args = std::span<char* const>(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0);
    const unsigned asked = run_options(args).threads;
    const unsigned threads = asked != 0 ? asked : available_processors();
    if (threads > 1) return run_parallel(args, threads, console);
    Scanner scanner(console);
    return scanner.run(args);
  });
}

}  // namespace callscan
