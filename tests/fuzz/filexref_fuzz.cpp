// filexref's reader, index and report on arbitrary bytes, with and without
// -d. The report must be the one worked out the plain way, with nothing on
// standard error and status 0.
#include <cstdint>
#include <string>
#include <string_view>

#include "../filexref_reference.h"
#include "filexref/filexref.h"
#include "fuzz_checks.h"

namespace {

using fuzz_checks::expect;

struct Run {
  std::string out, err;
  int status = -1;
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

}  // namespace

// Layout of the input: a flags byte (bit 0: -d), then the call list.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.empty()) return 0;
  bool def_only = static_cast<unsigned char>(bytes[0]) & 1;
  bytes.remove_prefix(1);
  Run run = index_and_report(def_only, bytes);
  expect(run.status == 0, "exit status not 0");
  expect(run.err.empty(), "unexpected message:", run.err);
  expect(run.out == filexref_reference::report(std::string(bytes), def_only), "report differs from the reference");
  return 0;
}
