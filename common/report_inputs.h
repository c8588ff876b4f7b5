// The reading of a report program's inputs, plain and located call lists
// alike: the named files in order, or standard input when none is named.
// Each input is read with the program's own reader for plain lists until
// a located list shows up; from then on the run is located, and every
// input, also the plain ones before it, goes to the function graph.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/located_list.h"
#include "common/output.h"
#include "common/text_stream.h"

namespace common {

struct InputRules {
  std::string_view program;                      // for messages
  std::string_view cannot_open = "Cannot open ";  // told with the name of a file that cannot be opened
  bool stop_at_unopenable = false;               // a file that cannot be opened ends the reading
};

enum class InputsRead {
  kPlain,    // every input was plain: the program's own reader has them all
  kLocated,  // the graph builder has them all
  kStopped,  // at a file that cannot be opened, under stop_at_unopenable
  kRefused,  // a located list after plain lines that cannot be read again (a pipe); told
};

struct InputsResult {
  InputsRead read;
  bool all_opened;  // every named file could be opened
};

// Reads the inputs. The plain reader throws located_list::HeaderMet where
// a located list begins. Inputs read again once the run turns located are
// those that could be opened the first time; one that cannot be opened or
// read now is told as the first time.
InputsResult read_inputs(const std::vector<std::string>& files, TextStream& standard_input, Console& console,
                       const InputRules& rules, const std::function<void(TextStream&)>& read_plain,
                       located_list::LineSink& located);

}  // namespace common
