// callsites on arbitrary bytes read as a located list: every line it
// writes must be FILE:LINE: text with a line number from the list, in
// order of file and line, and the same input must give the same bytes.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "callsites/driver.h"
#include "common/located_list.h"
#include "common/name_order.h"
#include "common/text_stream.h"
#include "fuzz_checks.h"

namespace {

using fuzz_checks::expect;

struct Run {
  std::string out, err;
  int status = -1;
  bool operator==(const Run&) const = default;
};

// The run, and the files of the graph it read.
Run jump_list(std::string_view list, const callsites::Options& options, std::set<std::string>* files = nullptr) {
  Run run;
  common::Console console(&run.out, &run.err);
  common::Fatal out_of_memory(1, {"callsites: out of memory\n"});
  run.status = common::run_guarded(console, out_of_memory, [&] {
    common::TextStream in;
    in.attach_memory(list);
    function_graph::Builder builder;
    located_list::read(in, builder);
    const function_graph::Graph graph = builder.build();
    if (files)
      for (function_graph::FileId file = 0; file < graph.file_count(); ++file)
        files->emplace(graph.file_text(file));
    return callsites::write_jump_list(graph, options, console) ? 0 : 1;
  });
  return run;
}

struct Place {
  std::string_view file;
  std::uint64_t line = 0;
};

bool before(const Place& a, const Place& b) {
  int order = common::compare_names(a.file, b.file);
  return order < 0 || (order == 0 && a.line < b.line);
}

// Every way to read a line as FILE, ":", a line number from 1 on, ": " and
// the text, with FILE one of the files: file names and texts may both hold
// ":DIGITS: ". In order of file and line.
std::vector<Place> places_of(std::string_view line, const std::set<std::string>& files) {
  std::vector<Place> places;
  for (std::size_t colon = line.find(':'); colon != std::string_view::npos; colon = line.find(':', colon + 1)) {
    auto file = files.find(std::string(line.substr(0, colon)));
    if (file == files.end()) continue;
    std::size_t at = colon + 1;
    std::uint64_t number = 0;
    bool fits = true;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
      fits = fits && number <= (UINT64_MAX - 9) / 10;
      number = number * 10 + static_cast<std::uint64_t>(line[at] - '0');
    }
    if (at > colon + 1 && fits && number != 0 && line.substr(at, 2) == ": ") places.push_back({*file, number});
  }
  std::sort(places.begin(), places.end(), before);
  return places;
}

// Each line must be some file's place, and the places in order: each line
// takes the first of its readings that does not go back.
void check_lines(std::string_view out, const std::set<std::string>& files) {
  std::optional<Place> previous;
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    expect(end != std::string::npos, "the last line has no line feed");
    std::string_view line = out.substr(at, end - at);
    std::vector<Place> places = places_of(line, files);
    expect(!places.empty(), "a line without FILE:LINE: (LINE from 1 on)", std::string(line));
    auto next = std::find_if(places.begin(), places.end(), [&](const Place& p) { return !previous || !before(p, *previous); });
    expect(next != places.end(), "lines out of order:", std::string(line));
    previous = *next;
    at = end + 1;
  }
}

}  // namespace

// Layout of the input: a flags byte (bit 0: -d), the name as a field, then
// the call list.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_checks::InputFields input(data, size);
  callsites::Options options;
  options.definitions = input.byte() & 1;
  options.name = std::string(input.field());
  std::string_view list = input.rest();

  std::set<std::string> files;
  Run run = jump_list(list, options, &files);
  // An unknown "name (file)" also tells the files that define the name.
  const std::string unknown = "Unknown name " + options.name + "\n";
  const std::string_view after = std::string_view(run.err).substr(std::min(unknown.size(), run.err.size()));
  expect(run.status == 0 || (run.err.starts_with(unknown) &&
                             (after.empty() || (after.find(" is defined in ") != std::string_view::npos &&
                                                after.find('\n') == after.size() - 1))),
         "unexpected message:", run.err);
  expect(run.status == 0 || run.out.empty(), "lines written for an unknown name");
  check_lines(run.out, files);
  expect(jump_list(list, options) == run, "same input gave different bytes");
  return 0;
}
