// calledby's reader, index and report on arbitrary bytes, read as one stream
// or as two. The index must give its pairs in ascending byte order of the
// called name and then of the caller, each pair once; the report must be the
// one worked out the plain way, the same for the same input, with nothing on
// standard error and status 0.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "calledby/driver.h"
#include "common/name_order.h"
#include "fuzz_checks.h"

namespace {

using fuzz_checks::expect;

// The report the plain way. The current caller carries over from one stream
// to the next; calls before the first definition of the run have no caller
// and are left out.
std::string reference_report(const std::vector<std::string_view>& streams) {
  std::map<std::string, std::set<std::string>> callers;  // std::string orders by unsigned bytes
  std::optional<std::string> caller;
  for (std::string_view stream : streams) {
    std::string text = fuzz_checks::as_text(stream);
    std::string line;
    for (std::size_t at = 0; fuzz_checks::next_piece(text, at, 512, line);) {
      if (!line.empty() && line[0] == '\t') {
        if (caller) callers[line.substr(1)].insert(*caller);
      } else if (line.empty() || line[0] != '*') {
        caller = line;
      }
    }
  }
  std::string report;
  for (const auto& [callee, names] : callers) {
    report += callee + "\n";
    for (const std::string& name : names) report += "\t" + name + "\n";
  }
  return report;
}

struct Run {
  std::string out, err;
  int status = -1;
  bool operator==(const Run&) const = default;
};

// The program on standard input alone.
Run run_on_standard_input(std::string_view list) {
  Run run;
  common::Console console(&run.out, &run.err);
  common::Fatal out_of_memory(1, {"calledby: out of memory\n"});
  run.status = common::run_guarded(console, out_of_memory, [&] {
    common::TextStream in;
    in.attach_memory(list);
    return calledby::run({}, in, console);
  });
  return run;
}

// Reads the streams into one index and walks its pairs, checking their
// order on the names themselves (a report's text cannot tell where a name
// with tabs in it ends), and gives the report that the pairs make.
std::string walk_index(const std::vector<std::string_view>& streams) {
  calledby::CalleeIndex index;
  common::TextStream in;
  for (std::string_view stream : streams) {
    in.attach_memory(stream);
    calledby::read_list(in, index);
  }
  calledby::PairWalk walk = index.take_pairs();
  std::string report, previous_callee, previous_caller;
  std::string_view callee, caller;
  bool new_callee;
  for (bool first = true; walk.next(callee, caller, new_callee); first = false) {
    if (first) {
      expect(new_callee, "the first called name not told");
    } else {
      int order = common::compare_names(previous_callee, callee);
      expect(order <= 0, "called names not ascending:", previous_callee + " then " + std::string(callee));
      expect(new_callee == (order != 0), "a new called name not told, or told twice");
      expect(new_callee || common::compare_names(previous_caller, caller) < 0, "callers not ascending or repeated:",
             previous_caller + " then " + std::string(caller));
    }
    if (new_callee) report += std::string(callee) + "\n";
    report += "\t" + std::string(caller) + "\n";
    previous_callee = callee;
    previous_caller = caller;
  }
  return report;
}

}  // namespace

// Layout of the input: a byte that tells where the bytes are cut in two
// streams (0: one stream), then the call list.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_checks::InputFields input(data, size);
  std::size_t cut = input.byte();
  std::string_view list = input.rest();
  std::vector<std::string_view> streams = {list};
  if (cut != 0 && cut <= list.size()) streams = {list.substr(0, cut), list.substr(cut)};

  if (fuzz_checks::may_be_located(list)) {
    Run run = run_on_standard_input(list);
    expect(run.status == 0, "exit status not 0");
    expect(run.err.empty(), "unexpected message:", run.err);
    expect(run_on_standard_input(list) == run, "same input gave different bytes");
    return 0;
  }
  std::string expected = reference_report(streams);
  expect(walk_index(streams) == expected, "index walk differs from the reference");
  Run run = run_on_standard_input(list);
  expect(run.status == 0, "exit status not 0");
  expect(run.err.empty(), "unexpected message:", run.err);
  expect(run.out == reference_report({list}), "report differs from the reference");
  expect(run_on_standard_input(list) == run, "same input gave different bytes");
  return 0;
}
