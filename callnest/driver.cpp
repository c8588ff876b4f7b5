#include "callnest/driver.h"

#include <string>
#include <string_view>
#include <vector>

#include "callnest/call_graph.h"
#include "callnest/names.h"
#include "callnest/notes.h"
#include "callnest/printer.h"
#include "common/text_stream.h"

namespace callnest {

namespace {

class Driver {
 public:
  explicit Driver(common::Console& console) : console_(console) { stream_.report_read_errors(console); }

  int run(const std::vector<std::string_view>& args);

 private:
  int read_options(const std::vector<std::string_view>& args, std::size_t& at);
  void read_call_lists(const std::vector<std::string_view>& files);

  common::Console& console_;
  common::TextStream stream_;
  NameEntries names_;
  StringStore note_texts_;
  NoteTable notes_{note_texts_};
  CallGraph graph_{names_};
  ReportSettings settings_;
};

// Reads the options from the front of the command line; at is left on the
// first file name. Returns 0, or the exit status when the run must end.
int Driver::read_options(const std::vector<std::string_view>& args, std::size_t& at) {
  for (; at < args.size() && !args[at].empty() && args[at][0] == '-'; ++at) {
    char letter = args[at].size() > 1 ? args[at][1] : '\0';  // the rest is not looked at
    if (letter == 's' || letter == 'c') {
      settings_.short_mode = true;
    } else if (letter == 'e') {
      settings_.with_notes = true;
      if (at + 1 == args.size()) {
        console_.message({"Missing notes file name after -e\n"});
        return 1;
      }
      std::string name(args[++at]);
      if (!stream_.open_file(name.c_str())) {
        console_.message({"Cannot open ", name, "\n"});
        return 1;
      }
      notes_.read_notes(stream_);
      stream_.close();
    }
    // Any other letter, or a lone hyphen, is ignored.
  }
  return 0;
}

void Driver::read_call_lists(const std::vector<std::string_view>& files) {
  if (files.empty()) {
    stream_.attach_fd(0);
    graph_.read_list(stream_);
    stream_.close();
    return;
  }
  for (std::string_view file : files) {
    std::string name(file);
    if (!stream_.open_file(name.c_str())) {
      console_.message({"cannot open ", name, "\n"});
      continue;
    }
    graph_.read_list(stream_);
    stream_.close();
  }
}

int Driver::run(const std::vector<std::string_view>& args) {
  std::size_t at = 0;
  if (int status = read_options(args, at)) return status;
  read_call_lists({args.begin() + static_cast<std::ptrdiff_t>(at), args.end()});
  graph_.link_calls();
  names_.end_reading();
  if (settings_.with_notes) notes_.attach_to(names_);
  Printer(graph_, names_, notes_, settings_, console_.out()).print_all();
  return 0;
}

}  // namespace

int callnest_main(int argc, char** argv, common::Console& console) {
  return common::run_guarded(console, out_of_memory(), [&] {
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    Driver driver(console);
    return driver.run(args);
  });
}

}  // namespace callnest
