// filexref's reader, index and report on arbitrary bytes, with and without
// -d. The index must be walked in ascending byte order of names, each name
// once, with its files in ascending byte order, each once; the report must be
// the one worked out the plain way, the same for the same input, with
// nothing on standard error and status 0.
#include <cstdint>
#include <string>
#include <string_view>

#include "../filexref_reference.h"
#include "common/name_order.h"
#include "filexref/driver.h"
#include "filexref/report.h"
#include "fuzz_checks.h"

namespace {

using fuzz_checks::expect;

struct Run {
  std::string out, err;
  int status = -1;
  bool operator==(const Run&) const = default;
};

Run index_and_report(bool def_only, std::string_view list) {
  Run run;
  common::Console console(&run.out, &run.err);
  common::Fatal out_of_memory(1, {"filexref: out of memory\n"});
  run.status = common::run_guarded(console, out_of_memory, [&] {
    common::TextStream in;
    in.attach_memory(list);
    filexref::Options options;
    options.def_only = def_only;
    return filexref::run(options, in, console);
  });
  return run;
}

// Walks the index itself: names and files may hold tabs and blanks, so the
// report's text cannot tell where one ends.
void check_index_order(bool def_only, std::string_view list) {
  filexref::NameIndex index(def_only);
  common::TextStream in;
  in.attach_memory(list);
  filexref::read_list(in, index);
  filexref::ReportWalk walk(index);
  std::string previous_name;
  std::string_view name, file;
  for (bool first_name = true; walk.next_name(name); first_name = false) {
    expect(first_name || common::compare_names(previous_name, name) < 0, "names not ascending or repeated:",
           previous_name + " then " + std::string(name));
    previous_name = name;
    std::string previous_file;
    for (bool first_file = true; walk.next_file(file); first_file = false) {
      expect(first_file || common::compare_names(previous_file, file) < 0, "files not ascending or repeated:",
             previous_file + " then " + std::string(file));
      previous_file = file;
    }
  }
}

}  // namespace

// Layout of the input: a flags byte (bit 0: -d), then the call list.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_checks::InputFields input(data, size);
  bool def_only = input.byte() & 1;
  std::string_view list = input.rest();
  bool located = fuzz_checks::may_be_located(list);
  if (!located) check_index_order(def_only, list);
  Run run = index_and_report(def_only, list);
  expect(run.status == 0, "exit status not 0");
  expect(run.err.empty(), "unexpected message:", run.err);
  expect(located || run.out == filexref_reference::report(std::string(list), def_only),
         "report differs from the reference");
  expect(index_and_report(def_only, list) == run, "same input gave different bytes");
  return 0;
}
