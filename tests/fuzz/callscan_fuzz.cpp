// The token reader with the driver, on arbitrary bytes: with and without the
// define switch, with and without an ignore list. The call list written must
// be well-formed and the same for the same input.
#include <cstdint>
#include <string>
#include <string_view>

#include "callscan/scanner.h"
#include "fuzz_checks.h"

namespace {

using fuzz_checks::expect;

bool is_identifier(std::string_view name) {
  if (name.empty() || name.size() > call_list::kMaxNameLength) return false;
  auto start = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!start(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name)
    if (!start(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

bool is_keyword(std::string_view name) {
  for (std::string_view keyword : {"exit", "for", "if", "return", "sizeof", "switch", "while"})
    if (name == keyword) return true;
  return false;
}

void check_call_list(const std::string& list) {
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find('\n', at);
    expect(end != std::string::npos, "last line has no line feed");
    std::string_view line(list.data() + at, end - at);
    if (!line.empty() && line[0] == '\t') line.remove_prefix(1);
    expect(is_identifier(line), "not a C identifier of at most 199 bytes:", std::string(line));
    expect(!is_keyword(line), "keyword written:", std::string(line));
    at = end + 1;
  }
}

struct Run {
  std::string out, err;
};

Run scan(bool define_switch, std::string_view ignore, std::string_view source) {
  Run run;
  common::Console console(&run.out, &run.err);
  common::Fatal out_of_memory(1, {"callscan: out of memory\n"});
  common::run_guarded(console, out_of_memory, [&] {
    callscan::Scanner scanner(console);
    common::TextStream in;
    if (define_switch) scanner.set_define_switch();
    if (!ignore.empty()) {
      in.attach_memory(ignore);
      scanner.load_ignore_stream(in);
    }
    in.attach_memory(source);
    scanner.scan_stream(in);
    return 0;
  });
  return run;
}

}  // namespace

// Layout of the input: a flags byte (bit 0: define switch, bit 1: an ignore
// list follows), then for an ignore list its length byte and its bytes, then
// the source.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.empty()) return 0;
  unsigned flags = static_cast<unsigned char>(bytes[0]);
  bytes.remove_prefix(1);
  std::string_view ignore;
  if ((flags & 2) && !bytes.empty()) {
    std::size_t length = static_cast<unsigned char>(bytes[0]);
    bytes.remove_prefix(1);
    ignore = bytes.substr(0, length);
    bytes.remove_prefix(ignore.size());
  }
  Run first = scan(flags & 1, ignore, bytes);
  check_call_list(first.out);
  for (std::size_t at = 0; at < first.err.size(); at += 16)
    expect(first.err.compare(at, 16, "Unexpected EOF!\n") == 0, "unexpected message:", first.err);
  Run second = scan(flags & 1, ignore, bytes);
  expect(first.out == second.out && first.err == second.err, "same input gave different bytes");
  return 0;
}
