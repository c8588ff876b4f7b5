#include "common/report_inputs.h"

#include "common/located_list.h"

namespace common {

namespace {

constexpr std::string_view kLocatedAfterPlain = " holds a located call list after plain lines";
constexpr std::string_view kPlainBeforeLocated = " holds plain lines before a located call list";

// Reads a stream with the plain reader; once a located list is met, the
// rest of it with the located one. false when plain lines came before it.
bool read_stream(TextStream& in, bool run_located, const std::function<void(TextStream&)>& read_plain,
                 located_list::LineSink& located, bool& turned_located) {
  turned_located = false;
  if (run_located) {
    located_list::read(in, located);
    return true;
  }
  try {
    read_plain(in);
    return true;
  } catch (const located_list::HeaderMet& met) {
    turned_located = true;
    if (!met.at_start) return false;
  }
  return true;
}

// Tells that the plain lines of `name` cannot go to the located list that
// comes after them, as `name` cannot be read again.
void refuse_unreadable_again(Console& console, const InputRules& rules, std::string_view name,
                             std::string_view what) {
  console.message({rules.program, ": ", name, what,
                   ", and cannot be read again: name the lists as files, or put the located list first\n"});
}

}  // namespace

InputsResult read_inputs(const std::vector<std::string>& files, TextStream& standard_input, Console& console,
                       const InputRules& rules, const std::function<void(TextStream&)>& read_plain,
                       located_list::LineSink& located) {
  bool turned = false;
  if (files.empty()) {
    bool whole = read_stream(standard_input, false, read_plain, located, turned);
    if (!turned) return {InputsRead::kPlain, true};
    if (!whole && !standard_input.rewind()) {
      refuse_unreadable_again(console, rules, "standard input", kLocatedAfterPlain);
      return {InputsRead::kRefused, true};
    }
    located_list::read(standard_input, located);
    return {InputsRead::kLocated, true};
  }
  TextStream stream;
  stream.report_read_errors(console);
  bool run_located = false;
  bool all_opened = true;
  // What the first reading of each file met, so that the second tells
  // only what is new.
  // An input that gave no byte has nothing to read again.
  enum class First : char { kUnopened, kRead, kReadFailed, kReadOnce, kEmpty };
  std::vector<First> first(files.size(), First::kUnopened);
  // Opens file i into in, or tells that it cannot.
  auto open = [&](TextStream& in, std::size_t i) {
    if (in.open_file(files[i].c_str())) return true;
    console.message({rules.cannot_open, files[i], "\n"});
    all_opened = false;
    return false;
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!open(stream, i)) {
      if (rules.stop_at_unopenable) return {InputsRead::kStopped, false};
      continue;
    }
    bool whole = read_stream(stream, run_located, read_plain, located, turned);
    if (turned) {
      run_located = true;
      // What the plain reader took goes to the graph: the files before, then
      // this one, from its start when plain lines came before the header.
      // A file that could not be opened the first time is passed over; one
      // that fails only now is told now.
      // A pipe cannot give its plain lines again: refused before anything
      // is read twice.
      for (std::size_t j = 0; j < i; ++j) {
        if (first[j] != First::kReadOnce) continue;
        refuse_unreadable_again(console, rules, files[j], kPlainBeforeLocated);
        return {InputsRead::kRefused, all_opened};
      }
      if (!whole && !stream.rewind()) {
        refuse_unreadable_again(console, rules, files[i], kLocatedAfterPlain);
        return {InputsRead::kRefused, all_opened};
      }
      for (std::size_t j = 0; j < i; ++j) {
        if (first[j] == First::kUnopened || first[j] == First::kEmpty) continue;
        TextStream again;
        if (first[j] == First::kRead) again.report_read_errors(console);
        if (open(again, j)) {
          located_list::read(again, located);
        } else if (rules.stop_at_unopenable) {
          return {InputsRead::kStopped, false};
        }
      }
      located_list::read(stream, located);
    }
    if (!stream.can_read_again()) {
      first[i] = stream.gave_bytes() ? First::kReadOnce : First::kEmpty;
    } else {
      first[i] = stream.read_error_met() ? First::kReadFailed : First::kRead;
    }
    stream.close();
  }
  return {run_located ? InputsRead::kLocated : InputsRead::kPlain, all_opened};
}

}  // namespace common
