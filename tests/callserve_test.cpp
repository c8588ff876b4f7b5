// callserve driven in memory: the framing of messages, the protocol's
// rules, and the answers over a small tree, reply by reply.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "callserve/document.h"
#include "callserve/server.h"
#include "callserve/transport.h"
#include "e2e.h"

namespace {

using callserve::MessageReader;

// The bodies and log lines that a reader gives for some bytes, handed out
// `piece` bytes per read.
struct Read {
  std::vector<std::string> bodies;
  std::vector<std::string> log;
};

Read read_all(const std::string& bytes, std::size_t piece, std::size_t max_body) {
  Read read;
  std::size_t at = 0;
  MessageReader reader(
      [&](char* into, std::size_t room) -> long {
        const std::size_t n = std::min({room, piece, bytes.size() - at});
        std::copy_n(bytes.data() + at, n, into);
        at += n;
        return static_cast<long>(n);
      },
      [&](std::string_view line) { read.log.emplace_back(line); }, max_body);
  std::string body;
  while (reader.next(body)) read.bodies.push_back(body);
  return read;
}

struct FramingCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> bodies;
  std::vector<std::string> log = {};
};

const std::string kNoLength = "dropped a message header without a valid Content-Length";

const FramingCase kFramingCases[] = {
    {"two messages", "Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]", {"{}", "[1]"}},
    {"other headers and any case", "Content-Type: application/vscode-jsonrpc\r\ncontent-length:  2 \r\n\r\n{}", {"{}"}},
    {"no length", "Content-Type: x\r\n\r\nContent-Length: 2\r\n\r\n{}", {"{}"}, {kNoLength}},
    {"a negative length", "Content-Length: -2\r\n\r\nContent-Length: 2\r\n\r\n{}", {"{}"}, {kNoLength}},
    {"a length that is no number", "Content-Length: 2x\r\n\r\nContent-Length: 2\r\n\r\n{}", {"{}"}, {kNoLength}},
    {"a length beyond 64 bits", "Content-Length: 99999999999999999999999\r\n\r\n", {}, {kNoLength}},
    // A short length cuts the body; the rest is taken as a header until
    // the next good one.
    {"a length too short", "Content-Length: 1\r\n\r\n{}Content-Length: 2\r\n\r\n[]", {"{", "[]"},
     {"passed over 1 stray bytes before a message header"}},
    {"a length too long", "Content-Length: 9\r\n\r\n{}", {},
     {"the input ended inside a message: its Content-Length was 9, 2 bytes came"}},
    {"a body beyond the bound", "Content-Length: 17\r\n\r\n[\"0123456789abc\"]Content-Length: 2\r\n\r\n{}", {"{}"},
     {"refused a message of 17 bytes: the most taken is 16"}},
    {"a header cut by the end", "Content-Len", {}, {"the input ended inside a message header"}},
    {"a header of 70000 bytes", std::string(70000, 'x') + "\r\n\r\nContent-Length: 2\r\n\r\n{}", {"{}"}, {"dropped a message header longer than 64 KiB"}},
    {"nothing", "", {}},
};

class CallserveFraming : public testing::TestWithParam<FramingCase> {};

TEST_P(CallserveFraming, GivesTheBodiesWhateverTheReadSizes) {
  const FramingCase& c = GetParam();
  for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 20}) {
    const Read read = read_all(c.bytes, piece, 16);
    EXPECT_EQ(read.bodies, c.bodies) << "pieces of " << piece;
    EXPECT_EQ(read.log, c.log) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(, CallserveFraming, testing::ValuesIn(kFramingCases), [](const auto& info) {
  return e2e::case_name(info.param.name, "CallserveFraming", "GivesTheBodiesWhateverTheReadSizes");
});

// A server driven message by message, its replies and log kept.
struct Session {
  std::vector<std::string> replies;
  std::vector<std::string> log;
  callserve::Server server{{.threads = 2},
                           [this](const std::string& body) { replies.push_back(body); },
                           [this](std::string_view line) { log.emplace_back(line); }};

  // The replies to one message.
  std::vector<std::string> send(const std::string& body) {
    replies.clear();
    server.handle(body);
    return replies;
  }
};

std::string request(int id, const std::string& method, const std::string& params = "{}") {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":)" + params + "}";
}

std::string notification(const std::string& method, const std::string& params = "{}") {
  return R"({"jsonrpc":"2.0","method":")" + method + R"(","params":)" + params + "}";
}

std::string error(const std::string& id, int code, const std::string& message) {
  return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":")" + message + R"("},"id":)" + id +
         R"(,"jsonrpc":"2.0"})";
}

std::string result(int id, const std::string& value) {
  return R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":)" + value + "}";
}

const std::string kCapabilities =
    R"({"capabilities":{"callHierarchyProvider":true,"definitionProvider":true,"documentSymbolProvider":true,)"
    R"("hoverProvider":true,"positionEncoding":"utf-16","referencesProvider":true,)"
    R"("textDocumentSync":{"change":2,"openClose":true},"workspaceSymbolProvider":true},)"
    R"("serverInfo":{"name":"callserve","version":")" CALLTOOLS_VERSION R"("}})";

// One message and the replies it must draw, in a session's order.
struct Step {
  std::string message;
  std::vector<std::string> replies;
};

struct ProtocolCase {
  std::string name;
  std::vector<Step> steps;
  std::optional<int> exit_status = std::nullopt;
};

const std::string kInitialize = request(1, "initialize", R"({"capabilities":{}})");

const ProtocolCase kProtocolCases[] = {
    {"a request before initialize",
     {{request(7, "textDocument/hover"), {error("7", -32002, "Server not initialized")}},
      {notification("textDocument/didOpen"), {}},
      {kInitialize, {result(1, kCapabilities)}}}},
    {"initialize twice",
     {{kInitialize, {result(1, kCapabilities)}},
      {request(2, "initialize"), {error("2", -32600, "Invalid request: the server is already initialized")}}}},
    {"utf-8 where the client offers it",
     {{request(1, "initialize", R"({"capabilities":{"general":{"positionEncodings":["utf-16","utf-8"]}}})"),
       {result(1, std::string(kCapabilities).replace(kCapabilities.find("utf-16"), 6, "utf-8"))}}}},
    {"an unknown method",
     {{kInitialize, {result(1, kCapabilities)}},
      {request(2, "textDocument/rename"), {error("2", -32601, "Method not found: textDocument/rename")}},
      {notification("$/setTrace"), {}},
      {notification("workspace/unknown"), {}}}},
    {"not JSON",
     {{"{\"jsonrpc\":", {error("null", -32700, "Parse error: not JSON (or not UTF-8)")}},
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xff\xfe\"}",
       {error("null", -32700, "Parse error: not JSON (or not UTF-8)")}},
      {std::string(1000000, '[') + std::string(1000000, ']'),
       {error("null", -32700, "Parse error: nested deeper than 256")}},
      {"\"just a string\"", {error("null", -32600, "Invalid request: no method")}},
      {R"({"jsonrpc":"2.0","id":[1],"method":"shutdown"})",
       {error("null", -32600, "Invalid request: the id is neither a number nor a string")}},
      {R"({"jsonrpc":"2.0","id":5,"result":null})", {}}}},
    {"brackets inside strings are no nesting",
     {{request(1, "initialize", R"({"capabilities":{},"x":")" + std::string(1000, '[') + R"(\""})"),
       {result(1, kCapabilities)}}}},
    {"shutdown then exit",
     {{kInitialize, {result(1, kCapabilities)}},
      {request(2, "shutdown"), {result(2, "null")}},
      {request(3, "textDocument/hover"), {error("3", -32600, "Invalid request: the server was shut down")}},
      {notification("exit"), {}}},
     0},
    {"exit alone", {{kInitialize, {result(1, kCapabilities)}}, {notification("exit"), {}}}, 1},
    {"exit before initialize", {{notification("exit"), {}}}, 1},
    {"params that are not what the method takes",
     {{kInitialize, {result(1, kCapabilities)}},
      {request(2, "textDocument/hover", "[]"), {error("2", -32602, "uri is not a string")}},
      {request(3, "textDocument/hover", R"({"textDocument":{"uri":"http://x/a.c"},"position":{"line":0,"character":0}})"),
       {error("3", -32602, "not a file: URI: http://x/a.c")}},
      {request(4, "textDocument/hover", R"({"textDocument":{"uri":"file:///nowhere/a.c"},"position":{"line":-1,"character":0}})"),
       {error("4", -32602, "line is not a count")}},
      {request(5, "callHierarchy/incomingCalls", R"({"item":1})"),
       {error("5", -32602, "item is not a call hierarchy item")}},
      {request(6, "workspace/symbol", R"({"query":3})"), {error("6", -32602, "query is not a string")}}}},
};

class CallserveProtocol : public testing::TestWithParam<ProtocolCase> {};

TEST_P(CallserveProtocol, RepliesAsTheProtocolSays) {
  Session session;
  for (const Step& step : GetParam().steps) EXPECT_EQ(session.send(step.message), step.replies) << step.message.substr(0, 200);
  EXPECT_EQ(session.server.exit_status(), GetParam().exit_status);
}

INSTANTIATE_TEST_SUITE_P(, CallserveProtocol, testing::ValuesIn(kProtocolCases), [](const auto& info) {
  return e2e::case_name(info.param.name, "CallserveProtocol", "RepliesAsTheProtocolSays");
});

}  // namespace
