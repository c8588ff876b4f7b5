#include "callscan/jobs.h"

#include <memory>

#include "callscan/source_tree.h"
#include "common/line_piece.h"
#include "common/located_list.h"
#include "common/regular_file.h"
#include "common/thread_count.h"

namespace callscan {

namespace {

// A file line ends at a line feed, and a reader drops every carriage
// return and stops at a byte 0x1A: a path with one of them cannot be told.
bool fits_in_call_list(std::string_view path) { return path.find_first_of("\n\r\x1a") == std::string_view::npos; }

// The path for a message, with those bytes, and the backslash, escaped as
// in C, so that the message stays on one line and means one path.
std::string escaped_path(std::string_view path) {
  std::string shown;
  for (char c : path) {
    switch (c) {
      case '\n': shown += "\\n"; break;
      case '\r': shown += "\\r"; break;
      case '\x1a': shown += "\\x1a"; break;
      case '\\': shown += "\\\\"; break;
      default: shown += c;
    }
  }
  return shown;
}

// Whether the file line of the path, its line feed with it, is longer
// than the shortest piece a reader of plain lists takes (callnest's): the
// rest would be read as a line of its own, even a line feed alone.
bool too_long_for_pieces(const std::string& path) { return 1 + path.size() + 1 > common::kShortPieceLength; }

Job message(std::string text) { return {Job::Kind::kMessage, std::move(text)}; }

// Walks the arguments once. Only the byte after the "-" selects an option.
class Reader {
 public:
  explicit Reader(std::span<char* const> args) : args_(args) {}

  CommandLine read() {
    for (std::size_t i = 0; i < args_.size(); ++i) {
      std::string_view arg(args_[i]);
      if (arg.empty() || arg[0] != '-') {
        source(arg);
      } else if (arg.size() < 2) {
        unknown(arg);
      } else if (!option(arg, i)) {
        break;
      }
    }
    tell_options_after_last_file();
    return std::move(line_);
  }

 private:
  void source(std::string_view name) {
    line_.jobs.push_back({Job::Kind::kSource, std::string(name), define_switch_, todays_c_, references_, walk_,
                          fields_, excludes_, includes_});
    own_options_.clear();
  }

  void unknown(std::string_view arg) { line_.jobs.push_back(message("Unknown option " + std::string(arg.substr(1)) + "\n")); }

  // An option of this program's own that applies to the files after it:
  // noted, so that it can be told when none comes.
  void own_option(std::string_view arg) {
    own_options_.emplace_back(line_.jobs.size(), arg);
    line_.jobs.push_back(message(""));
  }

  // False when the walk ends here.
  bool option(std::string_view arg, std::size_t& i) {
    switch (arg[1]) {
      case 'd': define_switch_ = true; break;
      case 'm':
        todays_c_ = true;
        own_option(arg);
        break;
      case 'R':
        walk_ = true;
        own_option(arg);
        break;
      case 'r':
        references_ = true;
        own_option(arg);
        break;
      case 'l':
        includes_ = true;
        own_option(arg);
        break;
      case 'f':
        fields_ = true;
        own_option(arg);
        break;
      case 'c':
        if (i + 1 == args_.size()) {
          line_.jobs.push_back(message("Missing configuration file name after -c\n"));
          return false;
        }
        own_option(arg);
        line_.jobs.push_back({Job::Kind::kConfiguration, args_[++i]});
        break;
      case 'X':
        if (i + 1 == args_.size()) {
          line_.jobs.push_back(message("Missing pattern after -X\n"));
          return false;
        }
        own_option(arg);
        excludes_.emplace_back(args_[++i]);
        break;
      case 'n': line_.located = true; break;
      case 'i':
        if (i + 1 == args_.size()) {
          line_.jobs.push_back(message("Missing ignore file name after -i\n"));
          return false;
        }
        line_.jobs.push_back({Job::Kind::kIgnoreFile, args_[++i]});
        break;
      case 'j': thread_count(i); break;
      default: unknown(arg);
    }
    return true;
  }

  void thread_count(std::size_t& i) {
    std::string_view text;
    switch (common::read_thread_count(args_, i, line_.threads, text)) {
      case common::ThreadCount::kGood: break;
      case common::ThreadCount::kMissing: line_.jobs.push_back(message("Missing thread count after -j\n")); break;
      case common::ThreadCount::kBad:
        line_.jobs.push_back(message("Bad thread count after -j: " + std::string(text) + "\n"));
        break;
    }
  }

  void tell_options_after_last_file() {
    for (const auto& [at, arg] : own_options_)
      line_.jobs[at].text = "callscan: " + std::string(arg) + " after the last file has no effect\n";
  }

  std::span<char* const> args_;
  CommandLine line_;
  bool define_switch_ = false;
  bool todays_c_ = false;
  bool references_ = false;
  bool includes_ = false;
  bool fields_ = false;
  bool walk_ = false;
  std::vector<std::string> excludes_;
  std::vector<std::pair<std::size_t, std::string_view>> own_options_;  // since the last file: job, argument
};

// Runs the jobs through one stream for the ignore files and the ignore
// list in force, which the files that have it share.
class Runner {
 public:
  Runner(const CommandLine& line, common::Console& console, const ScanFile& scan,
         const std::function<void()>& short_of_storage)
      : line_(line), console_(console), scan_(scan), short_of_storage_(short_of_storage) {
    ignore_stream_.report_read_errors(console);
  }

  void run() {
    if (line_.located) {
      console_.out().write(located_list::kHeader);
      console_.out().put('\n');
    }
    for (const Job& job : line_.jobs) {
      switch (job.kind) {
        case Job::Kind::kMessage:
          if (!job.text.empty()) console_.message({job.text});
          break;
        case Job::Kind::kIgnoreFile: load_ignore_file(job.text); break;
        case Job::Kind::kConfiguration: load_configuration(job.text); break;
        case Job::Kind::kSource: source(job); break;
      }
    }
  }

 private:
  // first(); when storage runs out in it, what can be let go is, and then
  // again() runs, once.
  template <typename First, typename Again>
  auto again_if_short(First first, Again again) {
    try {
      return first();
    } catch (const std::bad_alloc&) {
      if (!short_of_storage_) throw;
      short_of_storage_();
      return again();
    }
  }

  void load_ignore_file(const std::string& name) {
    if (!ignore_stream_.open_file(name.c_str())) {
      console_.message({"Cannot open ignore file ", name, "\n"});
      return;
    }
    auto load = [&] { return load_ignore_list(ignores_, ignore_stream_, console_); };
    ignores_ = again_if_short(load, [&] {
      if (!ignore_stream_.rewind()) throw;  // what was read of a pipe is gone
      return load();
    });
    ignore_stream_.close();
  }

  // A configuration file replaces the one in force; one that cannot be read
  // leaves it. Only a regular file is read, up to its size when opened: a
  // link to /dev/zero or a pipe would never end.
  void load_configuration(const std::string& name) {
    std::string bytes;
    int error = 0;
    common::FileRead read = common::read_regular_file(name, bytes, error);
    if (read == common::FileRead::kCannotOpen || read == common::FileRead::kNotRegular) {
      console_.message({"Cannot open configuration file ", name, "\n"});
      return;
    }
    if (read == common::FileRead::kReadFailed) console_.read_error(name, error);
    ignore_stream_.attach_memory(bytes);
    auto configuration = std::make_shared<Configuration>();
    configuration->load(ignore_stream_);
    ignore_stream_.close();
    configuration_ = std::move(configuration);
  }

  // Under -R a directory is walked; anything else is opened as a file, so a
  // directory named without -R gives "Cannot open" as a file that is missing.
  void source(const Job& job) {
    if (configuration_ && !job.todays_c && !told_configuration_needs_m_) {
      console_.message({"Configuration ignored without -m\n"});
      told_configuration_needs_m_ = true;
    }
    ScanSettings settings{job.define_switch, job.todays_c, line_.located, job.references, ignores_,
                          configuration_};
    settings.fields = job.fields;
    settings.includes = job.includes;
    if (!job.walk || !is_directory(job.text)) {
      file(job.text, settings);
      return;
    }
    // The folders that cannot be read are told once the listing is whole,
    // so that a listing made again tells them once; none of its files is
    // scanned before.
    std::vector<std::string> unopened;
    std::vector<std::pair<std::string, int>> cut_short;
    const FolderTrouble trouble{
        [&](const std::string& folder) { unopened.push_back(folder); },
        [&](const std::string& folder, int error) { cut_short.emplace_back(folder, error); }};
    auto list = [&] {
      unopened.clear();
      cut_short.clear();
      return source_files(job.text, job.excludes, trouble);
    };
    const std::vector<std::string> files = again_if_short(list, list);
    for (const std::string& folder : unopened) console_.message({"Cannot open ", folder, "\n"});
    for (const auto& [folder, error] : cut_short) console_.read_error(folder, error);
    for (const std::string& path : files) {
      if (!line_.located && !warned_long_path_ && too_long_for_pieces(path)) warn_long_path(path);
      file(path, settings);
    }
  }

  void file(const std::string& path, const ScanSettings& settings) {
    if (!fits_in_call_list(path)) {
      console_.message({"callscan: cannot write the name of ", escaped_path(path), " in a call list\n"});
      console_.mark_failed();
      return;
    }
    scan_(path, settings);
  }

  void warn_long_path(const std::string& path) {
    warned_long_path_ = true;
    console_.message({"callscan: the path ", path,
                      " is too long for the readers of a plain call list, which take a line in pieces "
                      "(callnest 199 bytes, the others 511); -n writes a located list, whose lines they take whole\n"});
  }

  const CommandLine& line_;
  common::Console& console_;
  const ScanFile& scan_;
  const std::function<void()>& short_of_storage_;
  common::TextStream ignore_stream_;  // also for configurations
  std::shared_ptr<const IgnoreList> ignores_ = std::make_shared<const IgnoreList>();
  std::shared_ptr<const Configuration> configuration_;  // -c
  bool told_configuration_needs_m_ = false;
  bool warned_long_path_ = false;  // once a run
};

}  // namespace

CommandLine read_command_line(std::span<char* const> args) { return Reader(args).read(); }

void run_jobs(const CommandLine& line, common::Console& console, const ScanFile& scan,
              const std::function<void()>& short_of_storage) {
  Runner(line, console, scan, short_of_storage).run();
}

void run_one_by_one(const CommandLine& line, common::Console& console) {
  Scanner scanner(console);
  run_jobs(line, console, [&](const std::string& path, const ScanSettings& settings) { scanner.scan_file(path, settings); });
}

}  // namespace callscan
