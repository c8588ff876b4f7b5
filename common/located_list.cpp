#include "common/located_list.h"

#include <cstring>
#include <string>

#include "common/text_stream.h"

namespace located_list {

namespace {

void take_line(std::string_view text, LineSink& sink) {
  // As in a plain list, a line ends at a NUL byte.
  if (const void* nul = std::memchr(text.data(), '\0', text.size()))
    text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
  if (text.empty()) {
    sink.definition_line(Fields{});
  } else if (text[0] == '\t') {
    sink.call_line(split_fields(text.substr(1), false));
  } else if (text[0] == '*') {
    sink.file_line(text.substr(1));
  } else if (text != kHeader) {
    sink.definition_line(split_fields(text, true));
  }
}

}  // namespace

void read(common::TextStream& in, LineSink& sink) {
  std::string carried;  // the start of a line that runs past the buffer
  for (;;) {
    if (in.available() == 0 && !in.refill()) break;
    const char* begin = in.data();
    const char* end = begin + in.available();
    while (begin != end) {
      const char* newline = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
      if (!newline) {
        carried.append(begin, end);
        break;
      }
      if (carried.empty()) {
        take_line({begin, static_cast<std::size_t>(newline - begin)}, sink);
      } else {
        carried.append(begin, newline);
        take_line(carried, sink);
        carried.clear();
      }
      begin = newline + 1;
    }
    in.consume(in.available());
  }
  if (!carried.empty()) take_line(carried, sink);
}

}  // namespace located_list
