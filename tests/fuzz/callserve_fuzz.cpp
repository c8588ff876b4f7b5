// callserve on arbitrary bytes read as the client's messages: every
// message is framed and handled (no workspace folder is scanned), and
// every reply the server writes must be a JSON-RPC response with an id and
// either a result or an error.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "callserve/server.h"
#include "callserve/transport.h"
#include "fuzz_checks.h"

namespace {

using fuzz_checks::expect;

void check_reply(const std::string& body) {
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  expect(reply.is_object(), "a reply is a JSON object");
  expect(reply.contains("id") && reply.contains("jsonrpc"), "a reply has an id");
  expect(reply.contains("result") != reply.contains("error"), "a reply has a result or an error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  callserve::MessageReader reader(
      [&](char* into, std::size_t room) -> long {
        // Pieces of a few bytes, so that every boundary of the buffer is met.
        const std::size_t n = std::min({room, std::size_t{7}, input.size() - at});
        input.copy(into, n, at);
        at += n;
        return static_cast<long>(n);
      },
      [](std::string_view) {}, 1 << 16);
  callserve::Server server({.threads = 1}, check_reply, [](std::string_view) {});
  std::string body;
  while (!server.exit_status() && reader.next(body)) server.handle(body);
  return 0;
}
