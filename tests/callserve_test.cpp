// callserve driven in memory: the framing of messages, the protocol's
// rules, and the answers over a small tree, reply by reply.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "callserve/document.h"
#include "callserve/server.h"
#include "callserve/transport.h"
#include "callserve/workspace.h"
#include "e2e.h"

namespace {

using callserve::MessageReader;

// The bodies and log lines that a reader gives for some bytes, handed out
// `piece` bytes per read.
struct Read {
  // Messages in the order they were completed. A refused or cut message leaves no entry here, just
  // a line in log.
  std::vector<std::string> bodies;
  std::vector<std::string> log;
};

// Runs one MessageReader over bytes until it reports the end. A small piece imitates a pipe that
// delivers a message in fragments. max_body is the longest body the reader may accept, so a case
// can test the refusal with a few bytes instead of a huge message.
Read read_all(const std::string& bytes, std::size_t piece, std::size_t max_body) {
  Read read;
  std::size_t at = 0;
  // The reader gets its input through the first callback and reports trouble through the second.
  // Both capture locals of this function by reference, so the reader must not outlive the call.
  MessageReader reader(
      [&](char* into, std::size_t room) -> long {
        // The smallest of three limits: the room in the reader's buffer, the fragment size under
        // test, and what is left. Once at reaches bytes.size() the result is 0, which tells the
        // reader that the input has ended. With 47 bytes and pieces of 40 the reads give 40, 7 and
        // then 0, provided there is room.
        const std::size_t n = std::min({room, piece, bytes.size() - at});
        std::copy_n(bytes.data() + at, n, into);
        at += n;
        return static_cast<long>(n);
      },
      [&](std::string_view line) { read.log.emplace_back(line); }, max_body);
  // The same string is reused for each message, so the loop has to copy it into bodies before the
  // next call overwrites it.
  std::string body;
  while (reader.next(body)) read.bodies.push_back(body);
  return read;
}

// One input and the exact bodies and log lines it must give. Both are compared whole, so an extra
// log line fails a case just as a missing body does.
struct FramingCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> bodies;
  // Empty by default, so a case that leaves it out also asserts that the reader stays silent.
  std::vector<std::string> log = {};
};

// Shared by the cases where the length is absent, negative, not a number or too large for 64 bits.
// It has to stand before kFramingCases, because namespace-scope objects that need run-time
// construction are built in the order they appear in a file.
const std::string kNoLength = "dropped a message header without a valid Content-Length";

// The lengths fit the bound of 16 that the test passes. The body ["0123456789abc"] has 13
// characters plus two quotes and two brackets, 17 bytes, one too many. Most bad messages are
// followed by a good one to show that the reader finds its place again. With a length of 1 before
// {}, the body is "{" and the left-over "}" is the one stray byte reported. A length of 9 with 2
// bytes behind it gives no body at all.
const FramingCase kFramingCases[] = {
    {"two messages", "Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]", {"{}", "[1]"}},
    {"three messages", "Content-Length: 2\r\n\r\n{}Content-Length: 2\r\n\r\n[]Content-Length: 2\r\n\r\n{}",
     {"{}", "[]", "{}"}},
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

// The result may not depend on how the bytes are split, so the expected bodies and log are the
// same for each read size.
TEST_P(CallserveFraming, GivesTheBodiesWhateverTheReadSizes) {
  const FramingCase& c = GetParam();
  // One mebibyte is more than any case holds, so the reader's own room is the only thing that can
  // split the input here.
  std::vector<std::size_t> pieces = {std::size_t{1} << 20};
  // A header such as "Content-Length: 2" with its blank line takes 21 bytes. Sizes 1 to 40
  // therefore put cuts inside the header name, the number, the line ends and the body, and also
  // let one read carry the end of one message and the start of the next.
  for (std::size_t piece = 1; piece <= 40; ++piece) pieces.push_back(piece);
  for (const std::size_t piece : pieces) {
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
  // Holds the replies to the latest message only, since send empties it first.
  std::vector<std::string> replies;
  // Grows over the whole session, so a test can check at its end that no message caused a log
  // line.
  std::vector<std::string> log;
  // Must stay below replies and log: members are built in order and destroyed in reverse, so both
  // vectors exist for as long as the server may call back. The callbacks hold this, so a Session
  // has to stay where it was made; a copied or moved one would still write to the old object.
  callserve::Server server{{.threads = 2},
                           [this](const std::string& body) { replies.push_back(body); },
                           [this](std::string_view line) { log.emplace_back(line); }};

  // The replies to one message.
  std::vector<std::string> send(const std::string& body) {
    // Without this the replies of earlier messages would show up again in the next comparison.
    replies.clear();
    // The replies are taken as soon as handle returns, so the tests rely on the server answering
    // before that, even though it is given two threads.
    server.handle(body);
    return replies;
  }
};

// Builds the text by plain joining. params must already be JSON, and method is not escaped.
// request(2, "shutdown") gives {"jsonrpc":"2.0","id":2,"method":"shutdown","params":{}}.
std::string request(int id, const std::string& method, const std::string& params = "{}") {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":)" + params + "}";
}

// Differs from request by having no id, which in JSON-RPC means that no reply may be sent. The
// steps that use it therefore expect an empty list.
std::string notification(const std::string& method, const std::string& params = "{}") {
  return R"({"jsonrpc":"2.0","method":")" + method + R"(","params":)" + params + "}";
}

// The id is JSON text rather than a number, because a message whose id could not be read is
// answered with null. Replies are compared as strings, so the keys must stand in the order the
// server writes them, here and in result: alphabetical, at each level.
std::string error(const std::string& id, int code, const std::string& message) {
  return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":")" + message + R"("},"id":)" + id +
         R"(,"jsonrpc":"2.0"})";
}

// value is put in as it is, so it must be JSON: "null" for a shutdown, "[]" for an empty list.
std::string result(int id, const std::string& value) {
  return R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":)" + value + "}";
}

// The whole result of initialize, with the version pasted in by the preprocessor as a string
// literal. A "change" of 2 is the protocol's incremental sync: the client may send edits as
// ranges, as the last tree case does. A new capability in the server has to be added here at its
// alphabetical place.
const std::string kCapabilities =
    R"({"capabilities":{"callHierarchyProvider":true,"definitionProvider":true,"documentSymbolProvider":true,)"
    R"("hoverProvider":true,"positionEncoding":"utf-16","referencesProvider":true,)"
    R"("textDocumentSync":{"change":2,"openClose":true},"workspaceSymbolProvider":true},)"
    R"("serverInfo":{"name":"callserve","version":")" CALLTOOLS_VERSION R"("}})";

// One message and the replies it must draw, in a session's order.
struct Step {
  // The body alone, without the Content-Length framing, since the server is driven directly.
  std::string message;
  // Empty where the server must keep silent, which is checked as strictly as a reply.
  std::vector<std::string> replies;
};

// The steps share one server, so what a step does to its state carries over to those after it.
struct ProtocolCase {
  std::string name;
  std::vector<Step> steps;
  // Left empty where the session sends no exit, and then the server must report no status either.
  std::optional<int> exit_status = std::nullopt;
};

// Its id is 1, so the answer to it is always written as result(1, ...). Like kCapabilities it must
// be defined above the table that uses it.
const std::string kInitialize = request(1, "initialize", R"({"capabilities":{}})");

// Order matters within a case. A request before initialize gets an error while a notification is
// dropped silently, and initialize still works afterwards. The status is 0 when shutdown came
// before exit and 1 otherwise. Offered both encodings, the server takes utf-8 although it is
// listed second. A million open brackets must be refused by the depth bound of 256, yet a thousand
// of them inside a string, followed by an escaped quote, do not count. A message with an id and a
// result but no method is a client's response and draws no reply.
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
  // EXPECT lets the later steps run after a mismatch. The label is cut to 200 characters because
  // one message is two million brackets long.
  for (const Step& step : GetParam().steps) EXPECT_EQ(session.send(step.message), step.replies) << step.message.substr(0, 200);
  // Checked after the last step, because the exit notification itself has no reply to compare.
  EXPECT_EQ(session.server.exit_status(), GetParam().exit_status);
}

INSTANTIATE_TEST_SUITE_P(, CallserveProtocol, testing::ValuesIn(kProtocolCases), [](const auto& info) {
  return e2e::case_name(info.param.name, "CallserveProtocol", "RepliesAsTheProtocolSays");
});

}  // namespace

namespace {

// A small tree: a static helper called twice on one line, a macro that
// calls a function, a callback in a file-scope table and passed as a
// value, and a call that two functions of one name can answer.
const std::vector<std::pair<std::string, std::string>> kTree = {
    {"a.c",
     "#include \"util.h\"\n"
     "static int helper(int x) { return x; }\n"
     "int add(int a) { return helper(a) + helper(a); }\n"},
    {"b.c",
     "int add(int);\n"
     "static void cb(void) {}\n"
     "struct ops { void (*f)(void); } o = { cb };\n"
     "void use(void) { hook(cb); }\n"
     "int main(void) {\n"
     "  info();\n"
     "  return add(1) + twice(2);\n"
     "}\n"},
    {"util.h", "#define twice(x) add(x) + add(x)\n"},
    {"x/info.c", "void info(void) {}\n"},
    {"y/info.c", "void info(void) {}\n"},
};

// A folder of its own with the tree's files, removed at the end.
class TreeFolder {
 public:
  // mkdtemp writes the folder's final name over the six X's, so it needs a writable buffer and
  // path_ can be set only afterwards. A fresh name for each object keeps tests that run at the
  // same time apart.
  TreeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "callserve_XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
    for (const auto& [name, text] : kTree) {
      // Needed for x/info.c and y/info.c, whose folders do not exist yet. For a file at the top
      // the parent is the root itself and the call changes nothing.
      std::filesystem::create_directories(std::filesystem::path(path_ + "/" + name).parent_path());
      // Binary mode keeps the bytes as written, on which the positions in the expected replies
      // depend. The stream is a temporary, so the file is flushed and closed at the end of this
      // statement, before anything scans it.
      std::ofstream(path_ + "/" + name, std::ios::binary) << text;
    }
  }
  ~TreeFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Every "ROOT" of a text as the tree's folder.
std::string rooted(std::string text, const std::string& root) {
  for (std::size_t at = text.find("ROOT"); at != std::string::npos; at = text.find("ROOT", at + root.size()))
    text.replace(at, 4, root);
  return text;
}

std::string at(const std::string& file, int line, int character) {
  return R"({"textDocument":{"uri":"file://ROOT/)" + file + R"("},"position":{"line":)" + std::to_string(line) +
         R"(,"character":)" + std::to_string(character) + "}}";
}

// Gives just the name and the URI of an item, without its ranges, so the server has to find the
// function from these two.
std::string item_params(const std::string& name, const std::string& file) {
  return R"({"item":{"name":")" + name + R"(","uri":"file://ROOT/)" + file + R"("}})";
}

// Messages and replies are written with ROOT, because the folder's name is not known until the
// test runs.
struct TreeCase {
  std::string name;
  std::vector<Step> steps;  // after initialize with the tree's folder as rootUri
};

// Replies are compared character by character. Ranges start at the function's name, not at its
// return type. Kind 12 marks functions, 14 the macro and 13 the file-scope table. Two calls of
// helper in add make one caller with two fromRanges, at 24 to 30 and 36 to 42, and count as one
// callee in the hover text. A call of info fits two definitions, so both are listed as ambiguous.
// In the last case the insertion at character 17 falls between the braces; helper2 is defined
// nowhere and gives no callee. Closing the document brings back the text on disk, which was never
// changed.
const TreeCase kTreeCases[] = {
    {"prepare on a definition, a call and a reference",
     {{request(2, "textDocument/prepareCallHierarchy", at("a.c", 1, 13)), {R"json({"id":2,"jsonrpc":"2.0","result":[{"detail":"ROOT/a.c:2","kind":12,"name":"helper","range":{"end)json"
       R"json(":{"character":0,"line":2},"start":{"character":11,"line":1}},"selectionRange":{"end":{"characte)json"
       R"json(r":17,"line":1},"start":{"character":11,"line":1}},"uri":"file://ROOT/a.c"}]})json"}},
      {request(3, "textDocument/prepareCallHierarchy", at("b.c", 6, 10)), {R"json({"id":3,"jsonrpc":"2.0","result":[{"detail":"ROOT/a.c:3","kind":12,"name":"add","range":{"end":{)json"
       R"json("character":0,"line":3},"start":{"character":4,"line":2}},"selectionRange":{"end":{"character":7)json"
       R"json(,"line":2},"start":{"character":4,"line":2}},"uri":"file://ROOT/a.c"}]})json"}},
      {request(4, "textDocument/prepareCallHierarchy", at("b.c", 3, 23)), {R"json({"id":4,"jsonrpc":"2.0","result":[{"detail":"ROOT/b.c:2","kind":12,"name":"cb","range":{"end":{")json"
       R"json(character":0,"line":2},"start":{"character":12,"line":1}},"selectionRange":{"end":{"character":1)json"
       R"json(4,"line":1},"start":{"character":12,"line":1}},"uri":"file://ROOT/b.c"}]})json"}},
      {request(5, "textDocument/prepareCallHierarchy", at("b.c", 5, 3)), {R"json({"id":5,"jsonrpc":"2.0","result":[{"detail":"ROOT/x/info.c:1","kind":12,"name":"info","range":{")json"
       R"json(end":{"character":0,"line":1},"start":{"character":5,"line":0}},"selectionRange":{"end":{"charac)json"
       R"json(ter":9,"line":0},"start":{"character":5,"line":0}},"uri":"file://ROOT/x/info.c"},{"detail":"ROOT)json"
       R"json(/y/info.c:1","kind":12,"name":"info","range":{"end":{"character":0,"line":1},"start":{"character)json"
       R"json(":5,"line":0}},"selectionRange":{"end":{"character":9,"line":0},"start":{"character":5,"line":0})json"
       R"json(},"uri":"file://ROOT/y/info.c"}]})json"}},
      {request(6, "textDocument/prepareCallHierarchy", at("b.c", 4, 0)), {R"json({"id":6,"jsonrpc":"2.0","result":null})json"}}}},
    {"incoming and outgoing calls",
     {{request(2, "callHierarchy/incomingCalls", item_params("helper", "a.c")), {R"json({"id":2,"jsonrpc":"2.0","result":[{"from":{"detail":"ROOT/a.c:3","kind":12,"name":"add","range":)json"
       R"json({"end":{"character":0,"line":3},"start":{"character":4,"line":2}},"selectionRange":{"end":{"char)json"
       R"json(acter":7,"line":2},"start":{"character":4,"line":2}},"uri":"file://ROOT/a.c"},"fromRanges":[{"en)json"
       R"json(d":{"character":30,"line":2},"start":{"character":24,"line":2}},{"end":{"character":42,"line":2})json"
       R"json(,"start":{"character":36,"line":2}}]}]})json"}},
      {request(3, "callHierarchy/incomingCalls", item_params("add", "a.c")), {R"json({"id":3,"jsonrpc":"2.0","result":[{"from":{"detail":"ROOT/b.c:5","kind":12,"name":"main","range")json"
       R"json(:{"end":{"character":0,"line":7},"start":{"character":4,"line":4}},"selectionRange":{"end":{"cha)json"
       R"json(racter":8,"line":4},"start":{"character":4,"line":4}},"uri":"file://ROOT/b.c"},"fromRanges":[{"e)json"
       R"json(nd":{"character":12,"line":6},"start":{"character":9,"line":6}}]},{"from":{"detail":"ROOT/util.h)json"
       R"json(:1 (macro)","kind":14,"name":"twice","range":{"end":{"character":0,"line":1},"start":{"character)json"
       R"json(":8,"line":0}},"selectionRange":{"end":{"character":13,"line":0},"start":{"character":8,"line":0)json"
       R"json(}},"uri":"file://ROOT/util.h"},"fromRanges":[{"end":{"character":20,"line":0},"start":{"characte)json"
       R"json(r":17,"line":0}},{"end":{"character":29,"line":0},"start":{"character":26,"line":0}}]}]})json"}},
      {request(4, "callHierarchy/incomingCalls", item_params("cb", "b.c")), {R"json({"id":4,"jsonrpc":"2.0","result":[{"from":{"detail":"references cb","kind":12,"name":"use","rang)json"
       R"json(e":{"end":{"character":0,"line":4},"start":{"character":5,"line":3}},"selectionRange":{"end":{"c)json"
       R"json(haracter":8,"line":3},"start":{"character":5,"line":3}},"uri":"file://ROOT/b.c"},"fromRanges":[{)json"
       R"json("end":{"character":24,"line":3},"start":{"character":22,"line":3}}]},{"from":{"detail":"a file-s)json"
       R"json(cope initialiser references cb","kind":13,"name":"(file scope of b.c)","range":{"end":{"characte)json"
       R"json(r":40,"line":2},"start":{"character":38,"line":2}},"selectionRange":{"end":{"character":40,"line)json"
       R"json(":2},"start":{"character":38,"line":2}},"uri":"file://ROOT/b.c"},"fromRanges":[{"end":{"characte)json"
       R"json(r":40,"line":2},"start":{"character":38,"line":2}}]}]})json"}},
      {request(5, "callHierarchy/outgoingCalls", item_params("main", "b.c")), {R"json({"id":5,"jsonrpc":"2.0","result":[{"fromRanges":[{"end":{"character":12,"line":6},"start":{"char)json"
       R"json(acter":9,"line":6}}],"to":{"detail":"ROOT/a.c:3","kind":12,"name":"add","range":{"end":{"charact)json"
       R"json(er":0,"line":3},"start":{"character":4,"line":2}},"selectionRange":{"end":{"character":7,"line":)json"
       R"json(2},"start":{"character":4,"line":2}},"uri":"file://ROOT/a.c"}},{"fromRanges":[{"end":{"character)json"
       R"json(":6,"line":5},"start":{"character":2,"line":5}}],"to":{"detail":"ambiguous call","kind":12,"name)json"
       R"json(":"info","range":{"end":{"character":0,"line":1},"start":{"character":5,"line":0}},"selectionRan)json"
       R"json(ge":{"end":{"character":9,"line":0},"start":{"character":5,"line":0}},"uri":"file://ROOT/x/info.)json"
       R"json(c"}},{"fromRanges":[{"end":{"character":6,"line":5},"start":{"character":2,"line":5}}],"to":{"de)json"
       R"json(tail":"ambiguous call","kind":12,"name":"info","range":{"end":{"character":0,"line":1},"start":{)json"
       R"json("character":5,"line":0}},"selectionRange":{"end":{"character":9,"line":0},"start":{"character":5)json"
       R"json(,"line":0}},"uri":"file://ROOT/y/info.c"}},{"fromRanges":[{"end":{"character":23,"line":6},"star)json"
       R"json(t":{"character":18,"line":6}}],"to":{"detail":"ROOT/util.h:1 (macro)","kind":14,"name":"twice",")json"
       R"json(range":{"end":{"character":0,"line":1},"start":{"character":8,"line":0}},"selectionRange":{"end")json"
       R"json(:{"character":13,"line":0},"start":{"character":8,"line":0}},"uri":"file://ROOT/util.h"}}]})json"}},
      {request(6, "callHierarchy/incomingCalls", item_params("info", "x/info.c")), {R"json({"id":6,"jsonrpc":"2.0","result":[{"from":{"detail":"ambiguous call","kind":12,"name":"main","ra)json"
       R"json(nge":{"end":{"character":0,"line":7},"start":{"character":4,"line":4}},"selectionRange":{"end":{)json"
       R"json("character":8,"line":4},"start":{"character":4,"line":4}},"uri":"file://ROOT/b.c"},"fromRanges":)json"
       R"json([{"end":{"character":6,"line":5},"start":{"character":2,"line":5}}]}]})json"}},
      {request(7, "callHierarchy/incomingCalls", item_params("gone", "b.c")), {result(7, "[]")}}}},
    {"definition, references, symbols and hover",
     {{request(2, "textDocument/definition", at("b.c", 6, 10)), {R"json({"id":2,"jsonrpc":"2.0","result":[{"range":{"end":{"character":7,"line":2},"start":{"character":)json"
       R"json(4,"line":2}},"uri":"file://ROOT/a.c"}]})json"}},
      {request(3, "textDocument/references",
               R"({"textDocument":{"uri":"file://ROOT/a.c"},"position":{"line":2,"character":4},"context":{"includeDeclaration":true}})"),
       {R"json({"id":3,"jsonrpc":"2.0","result":[{"range":{"end":{"character":7,"line":2},"start":{"character":)json"
       R"json(4,"line":2}},"uri":"file://ROOT/a.c"},{"range":{"end":{"character":12,"line":6},"start":{"charac)json"
       R"json(ter":9,"line":6}},"uri":"file://ROOT/b.c"},{"range":{"end":{"character":20,"line":0},"start":{"c)json"
       R"json(haracter":17,"line":0}},"uri":"file://ROOT/util.h"},{"range":{"end":{"character":29,"line":0},"s)json"
       R"json(tart":{"character":26,"line":0}},"uri":"file://ROOT/util.h"}]})json"}},
      {request(4, "workspace/symbol", R"({"query":"in"})"), {R"json({"id":4,"jsonrpc":"2.0","result":[{"containerName":"ROOT/x/info.c","kind":12,"location":{"range")json"
       R"json(:{"end":{"character":9,"line":0},"start":{"character":5,"line":0}},"uri":"file://ROOT/x/info.c"})json"
       R"json(,"name":"info"},{"containerName":"ROOT/y/info.c","kind":12,"location":{"range":{"end":{"characte)json"
       R"json(r":9,"line":0},"start":{"character":5,"line":0}},"uri":"file://ROOT/y/info.c"},"name":"info"},{")json"
       R"json(containerName":"ROOT/b.c","kind":12,"location":{"range":{"end":{"character":8,"line":4},"start":)json"
       R"json({"character":4,"line":4}},"uri":"file://ROOT/b.c"},"name":"main"}]})json"}},
      {request(5, "textDocument/documentSymbol", R"({"textDocument":{"uri":"file://ROOT/b.c"}})"), {R"json({"id":5,"jsonrpc":"2.0","result":[{"detail":"ROOT/b.c:2","kind":12,"name":"cb","range":{"end":{")json"
       R"json(character":0,"line":2},"start":{"character":12,"line":1}},"selectionRange":{"end":{"character":1)json"
       R"json(4,"line":1},"start":{"character":12,"line":1}}},{"detail":"ROOT/b.c:4","kind":12,"name":"use","r)json"
       R"json(ange":{"end":{"character":0,"line":4},"start":{"character":5,"line":3}},"selectionRange":{"end":)json"
       R"json({"character":8,"line":3},"start":{"character":5,"line":3}}},{"detail":"ROOT/b.c:5","kind":12,"na)json"
       R"json(me":"main","range":{"end":{"character":0,"line":7},"start":{"character":4,"line":4}},"selectionR)json"
       R"json(ange":{"end":{"character":8,"line":4},"start":{"character":4,"line":4}}}]})json"}},
      {request(6, "textDocument/hover", at("a.c", 2, 5)), {R"json({"id":6,"jsonrpc":"2.0","result":{"contents":{"kind":"markdown","value":"function add\n\ndefined)json"
       R"json( at ROOT/a.c:3; 2 callers, 1 callees, 0 referrers"}}})json"}}}},
    {"an edit shows before it is saved",
     {{notification("textDocument/didOpen",
                    R"({"textDocument":{"uri":"file://ROOT/x/info.c","languageId":"c","version":1,"text":"void info(void) {}\n"}})"),
       {}},
      {notification("textDocument/didChange",
                    R"({"textDocument":{"uri":"file://ROOT/x/info.c","version":2},"contentChanges":[{"range":{"start":{"line":0,"character":17},"end":{"character":17,"line":0}},"text":" helper2(); "}]})"),
       {}},
      {request(2, "callHierarchy/outgoingCalls", item_params("info", "x/info.c")), {R"json({"id":2,"jsonrpc":"2.0","result":[]})json"}},
      {notification("textDocument/didChange",
                    R"({"textDocument":{"uri":"file://ROOT/x/info.c","version":3},"contentChanges":[{"text":"void info(void) { add(1); }\n"}]})"),
       {}},
      {request(3, "callHierarchy/outgoingCalls", item_params("info", "x/info.c")), {R"json({"id":3,"jsonrpc":"2.0","result":[{"fromRanges":[{"end":{"character":21,"line":0},"start":{"char)json"
       R"json(acter":18,"line":0}}],"to":{"detail":"ROOT/a.c:3","kind":12,"name":"add","range":{"end":{"charac)json"
       R"json(ter":0,"line":3},"start":{"character":4,"line":2}},"selectionRange":{"end":{"character":7,"line")json"
       R"json(:2},"start":{"character":4,"line":2}},"uri":"file://ROOT/a.c"}}]})json"}},
      {notification("textDocument/didClose", R"({"textDocument":{"uri":"file://ROOT/x/info.c"}})"), {}},
      {request(4, "callHierarchy/outgoingCalls", item_params("info", "x/info.c")), {R"json({"id":4,"jsonrpc":"2.0","result":[]})json"}}}},
};

class CallserveTree : public testing::TestWithParam<TreeCase> {};

// Each case gets its own folder and server, so the edits of one cannot reach another. tree is
// declared first and so outlives the session that reads from it.
TEST_P(CallserveTree, Answers) {
  TreeFolder tree;
  Session session;
  // Points the server at the folder. The reply is not compared here, since the protocol cases
  // cover it, but the step cannot be left out: requests before it are refused.
  session.send(request(1, "initialize", R"({"rootUri":"file://)" + tree.path() + R"(","capabilities":{}})"));
  for (const Step& step : GetParam().steps) {
    std::vector<std::string> expected;
    for (const std::string& reply : step.replies) expected.push_back(rooted(reply, tree.path()));
    // The label shows the message with ROOT still in it, which makes it easy to find in the table.
    EXPECT_EQ(session.send(rooted(step.message, tree.path())), expected) << step.message;
  }
  // Covers the whole session, including initialize, so a complaint about a file or a request fails
  // the case even when the replies are right.
  EXPECT_EQ(session.log, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(, CallserveTree, testing::ValuesIn(kTreeCases), [](const auto& info) {
  return e2e::case_name(info.param.name, "CallserveTree", "Answers");
});

}  // namespace

namespace {

// The tree as the server keeps it is the located list that callscan writes
// of it, before and after a file is rescanned from an editor's text.
TEST(CallserveWorkspace, KeepsTheListThatCallscanWrites) {
  TreeFolder tree;
  // Runs the real program on the folder as it is at the moment of the call. It must be called anew
  // after each change to a file; a stored list would go stale.
  const auto callscan_list = [&] {
    std::string list;
    const std::string command = e2e::program_path("callscan") + " -m -n -r -f -R " + tree.path();
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    // fread does not end its data with a zero byte, so the count is passed along. If popen failed
    // the loop is skipped and the list stays empty, which the comparison then reports.
    for (std::size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) list.append(buffer, n);
    if (pipe) {
      // pclose waits for the program and returns its status. Checking it keeps a run that broke
      // off midway from passing as a good list, and reading to the end first keeps the program
      // from being stopped while it still writes.
      EXPECT_EQ(pclose(pipe), 0);
    }
    return list;
  };
  // With one thread the files come in a fixed order, with three they may finish in any; the list
  // must be the same text in both rounds.
  for (const unsigned threads : {1u, 3u}) {
    callserve::Workspace workspace;
    std::vector<std::string> log;
    workspace.scan({tree.path()}, threads, [&](std::string_view line) { log.emplace_back(line); });
    EXPECT_EQ(workspace.located_list(), callscan_list()) << threads << " threads";
    EXPECT_EQ(log, std::vector<std::string>{});
    const std::string text = "int more(void) { return add(1); }\n";
    // The file on disk still has the old text here, so the new list can be right only if the
    // workspace uses the text it is given.
    EXPECT_TRUE(workspace.rescan(tree.path() + "/x/info.c", text));
    // Brings the disk in line with the rescanned text, so that callscan reads the same bytes as
    // the workspace was given.
    std::ofstream(tree.path() + "/x/info.c", std::ios::binary) << text;
    EXPECT_EQ(workspace.located_list(), callscan_list()) << threads << " threads, after the rescan";
    // Puts back the first text, so that the second round starts from the same tree and its rescan
    // is a real change again.
    std::ofstream(tree.path() + "/x/info.c", std::ios::binary) << "void info(void) {}\n";
    // The text holds a function, but the name is not one the workspace takes, so the rescan must
    // be turned down. No such file exists on disk either.
    EXPECT_FALSE(workspace.rescan(tree.path() + "/notes.txt", "f() {}"));
  }
}

}  // namespace
