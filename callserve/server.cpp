/*
 * Answers JSON-RPC messages about C functions from a graph of the workspace's calls and
 * references. handle checks and parses a body, then handle_message checks its shape and the
 * server's state and looks the method up in one of two tables. A request handler returns a result
 * or throws RpcError, and both become replies; a document notification updates the open texts and
 * has the file rescanned. The graph is shared with the background scan that initialize starts, so
 * the scan is joined before request handlers or rescans touch it. Columns are counted in the
 * encoding settled at initialize.
 */
#include "callserve/server.h"

#include <algorithm>
#include <cctype>

#include "common/thread_count.h"

namespace callserve {

namespace {

// The protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;

// The protocol's symbol kinds.
constexpr int kFunctionKind = 12;
constexpr int kVariableKind = 13;
constexpr int kConstantKind = 14;

// The most results of a workspace/symbol request.
constexpr std::size_t kMaxSymbols = 100;

// Thrown by a handler or a helper under it and caught in handle_message, which makes it the error
// reply of a request or a log line for a notification.
struct RpcError {
  int code;
  std::string message;
};

[[noreturn]] void invalid_params(std::string message) { throw RpcError{kInvalidParams, std::move(message)}; }

// Gives a static null when object is not an object or lacks the key, so calls can be chained over
// absent levels. Otherwise the reference points into object and must not outlive it.
const json& member(const json& object, const char* key) {
  static const json kNull;
  if (!object.is_object()) return kNull;
  const auto found = object.find(key);
  return found == object.end() ? kNull : *found;
}

const std::string& string_member(const json& object, const char* key) {
  const json& value = member(object, key);
  if (!value.is_string()) invalid_params(std::string(key) + " is not a string");
  return value.get_ref<const std::string&>();
}

std::size_t count_member(const json& object, const char* key) {
  const json& value = member(object, key);
  if (!value.is_number_integer() || value.get<std::int64_t>() < 0)
    invalid_params(std::string(key) + " is not a count");
  return value.get<std::size_t>();
}

Position position_member(const json& object, const char* key) {
  const json& value = member(object, key);
  return {count_member(value, "line"), count_member(value, "character")};
}

std::string path_member(const json& object) {
  const std::string& uri = string_member(member(object, "textDocument"), "uri");
  std::optional<std::string> path = path_of_uri(uri);
  if (!path) invalid_params("not a file: URI: " + uri);
  return *path;
}

json position(std::size_t line, std::size_t column) { return {{"line", line}, {"character", column}}; }

bool contains_ignoring_case(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

// How well a name matches a query: 0 best; nothing for no match.
std::optional<int> match_rank(std::string_view name, std::string_view query) {
  // For the query "open", the name open ranks 0, open_file 1, Open_file 2, do_open 3 and do_Open
  // 4. The tests run from best to worst, so a name gets the best rank it qualifies for.
  if (name == query) return 0;
  if (name.starts_with(query)) return 1;
  if (contains_ignoring_case(name.substr(0, query.size()), query)) return 2;
  if (name.find(query) != std::string_view::npos) return 3;
  if (contains_ignoring_case(name, query)) return 4;
  return std::nullopt;
}

std::string base_name(std::string_view path) { return std::string(path.substr(path.rfind('/') + 1)); }

}  // namespace

// Counts brackets outside strings without checking that they pair up; malformed text is left to
// the parser. With a bound of 2, "[[[" gives true at the third bracket and "[[][]]" gives false,
// since a closing bracket takes one off.
bool nests_deeper_than(std::string_view text, std::size_t bound) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > bound) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

Server::Server(ServerOptions options, Send send, Log log)
    : options_(options), send_(std::move(send)), log_(std::move(log)) {}

// The scan thread uses this object's workspace_ and log_, and destroying a std::thread that is
// still joinable ends the program, so it is joined first.
Server::~Server() { wait_for_scan(); }

// After the join the thread is no longer joinable, so later calls return at once, as they do when
// no scan was started.
void Server::wait_for_scan() {
  if (scan_.joinable()) scan_.join();
}

void Server::handle(std::string_view body) {
  if (nests_deeper_than(body, kMaxNesting)) {
    reply_error(nullptr, kParseError, "Parse error: nested deeper than " + std::to_string(kMaxNesting));
    return;
  }
  json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    reply_error(nullptr, kParseError, "Parse error: not JSON (or not UTF-8)");
    return;
  }
  handle_message(message);
}

// Bytes that are not valid UTF-8, which names and paths may hold, are replaced in the output; with
// the default handler dump would throw on them.
void Server::reply(const json& id, json result) {
  send_(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}.dump(-1, ' ', false,
                                                                               json::error_handler_t::replace));
}

void Server::reply_error(const json& id, int code, std::string_view message) {
  send_(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}}.dump(
      -1, ' ', false, json::error_handler_t::replace));
}

// The checks run in a fixed order: shape of the message, exit, notifications, state, method. So an
// unknown request before initialize is told that the server is not initialized, not that the
// method is unknown.
void Server::handle_message(const json& message) {
  const json& id = member(message, "id");
  const bool has_id = message.is_object() && message.contains("id");
  const json& method_value = member(message, "method");
  if (!method_value.is_string()) {
    // A reply of the client's to a request of ours is passed over.
    if (has_id && (message.contains("result") || message.contains("error"))) return;
    reply_error(id.is_number_integer() || id.is_string() ? id : json(nullptr), kInvalidRequest,
                "Invalid request: no method");
    return;
  }
  if (has_id && !id.is_number_integer() && !id.is_string()) {
    reply_error(nullptr, kInvalidRequest, "Invalid request: the id is neither a number nor a string");
    return;
  }
  const std::string& method = method_value.get_ref<const std::string&>();
  const json& params = member(message, "params");
  // Taken in any state, with or without an id, and without a reply; the loop in serve stops once
  // exit_status_ is set.
  if (method == "exit") {
    exit_status_ = state_ == State::kShutDown ? 0 : 1;
    return;
  }
  static const std::map<std::string_view, Handler> kRequests = {
      {"initialize", &Server::initialize},
      {"shutdown", &Server::shutdown},
      {"textDocument/prepareCallHierarchy", &Server::prepare_call_hierarchy},
      {"callHierarchy/incomingCalls", &Server::incoming_calls},
      {"callHierarchy/outgoingCalls", &Server::outgoing_calls},
      {"textDocument/definition", &Server::definition},
      {"textDocument/references", &Server::references},
      {"workspace/symbol", &Server::workspace_symbol},
      {"textDocument/documentSymbol", &Server::document_symbol},
      {"textDocument/hover", &Server::hover},
  };
  static const std::map<std::string_view, NotificationHandler> kNotifications = {
      {"textDocument/didOpen", &Server::did_open},
      {"textDocument/didChange", &Server::did_change},
      {"textDocument/didClose", &Server::did_close},
  };
  if (!has_id) {
    const auto found = kNotifications.find(method);
    // Notifications before initialize or after shutdown are dropped, as are unknown ones. JSON-RPC
    // has no reply to a notification, so an RpcError from a handler goes to the log.
    if (found == kNotifications.end() || state_ != State::kRunning) return;
    try {
      (this->*found->second)(params);
    } catch (const RpcError& error) {
      log_("passed over " + method + ": " + error.message);
    }
    return;
  }
  if (state_ == State::kWaitingForInitialize && method != "initialize") {
    reply_error(id, kServerNotInitialized, "Server not initialized");
    return;
  }
  if (state_ == State::kShutDown) {
    reply_error(id, kInvalidRequest, "Invalid request: the server was shut down");
    return;
  }
  if (state_ == State::kRunning && method == "initialize") {
    reply_error(id, kInvalidRequest, "Invalid request: the server is already initialized");
    return;
  }
  const auto found = kRequests.find(method);
  if (found == kRequests.end()) {
    reply_error(id, kMethodNotFound, "Method not found: " + method);
    return;
  }
  try {
    // The handlers read the graph that the scan thread fills, so the scan must be over; initialize
    // is exempt as it starts the scan. A request sent soon after it therefore blocks until the
    // tree is scanned.
    if (method != "initialize") wait_for_scan();
    disk_texts_.clear();
    reply(id, (this->*found->second)(params));
  } catch (const RpcError& error) {
    reply_error(id, error.code, error.message);
  } catch (const json::exception& error) {
    reply_error(id, kInternalError, error.what());
  }
  // Disk texts are kept for one request, so the next one sees files that changed on disk in
  // between.
  disk_texts_.clear();
}

// Collects the roots, settles the encoding and starts the scan on its own thread, so the reply
// need not wait for the tree. Without a usable root there is no scan, and files are scanned as the
// editor opens them.
json Server::initialize(const json& params) {
  std::vector<std::string> roots;
  const auto add_root = [&](const json& uri) {
    if (!uri.is_string()) return;
    if (std::optional<std::string> path = path_of_uri(uri.get_ref<const std::string&>())) roots.push_back(*path);
  };
  const json& folders = member(params, "workspaceFolders");
  if (folders.is_array()) {
    for (const json& folder : folders) add_root(member(folder, "uri"));
  }
  if (roots.empty()) add_root(member(params, "rootUri"));
  if (roots.empty() && member(params, "rootPath").is_string()) roots.push_back(member(params, "rootPath"));
  for (std::string& root : roots) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
  }
  const json& encodings = member(member(member(params, "capabilities"), "general"), "positionEncodings");
  if (encodings.is_array() && std::find(encodings.begin(), encodings.end(), "utf-8") != encodings.end())
    encoding_ = Encoding::kUtf8;
  state_ = State::kRunning;
  if (!roots.empty()) {
    const unsigned threads = common::thread_count(options_.threads);
    // roots and threads are copied into the thread, as it goes on after this call returns; this
    // stays valid because the destructor joins.
    scan_ = std::thread([this, roots, threads] { workspace_.scan(roots, threads, log_); });
  }
  // The encoding reported must be the one in encoding_, as the client counts its columns by it. A
  // change of 2 asks for incremental edits, which did_change applies range by range.
  return {{"capabilities",
           {{"positionEncoding", encoding_ == Encoding::kUtf8 ? "utf-8" : "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
            {"callHierarchyProvider", true},
            {"definitionProvider", true},
            {"referencesProvider", true},
            {"workspaceSymbolProvider", true},
            {"documentSymbolProvider", true},
            {"hoverProvider", true}}},
          {"serverInfo", {{"name", "callserve"}, {"version", CALLTOOLS_VERSION}}}};
}

json Server::shutdown(const json&) {
  state_ = State::kShutDown;
  return nullptr;
}

// The pointer leads into one of two maps whose entries do not move when others are added. For a
// disk text it holds until the end of the request, when disk_texts_ is cleared.
const std::string* Server::text_of(const std::string& path) const {
  if (const auto open = open_documents_.find(path); open != open_documents_.end()) return &open->second;
  auto cached = disk_texts_.find(path);
  // A failed read is kept too, as an empty optional, so a file is tried once per request however
  // many ranges ask for it.
  if (cached == disk_texts_.end()) cached = disk_texts_.emplace(path, read_file(path)).first;
  return cached->second ? &*cached->second : nullptr;
}

// The place of the name on a line of a file: its n-th occurrence there, or
// the line's start when the name is not on it (a call made by a macro's
// expansion).
json Server::range_on_line(const std::string& path, function_graph::LineNumber line, std::string_view name,
                           std::size_t occurrence) {
  const std::size_t row = line > 0 ? line - 1 : 0;
  std::size_t start = 0;
  std::size_t end = 0;
  if (const std::string* text = text_of(path)) {
    if (std::optional<std::string_view> words = line_text(*text, row)) {
      if (std::optional<std::size_t> at = find_identifier(*words, name, occurrence)) {
        // For "  foo(bar);" and the name foo the byte offsets are 2 and 5, and so are the columns,
        // as the text is ASCII. Without the file, the line or the name, both stay 0 and the range
        // is empty.
        start = column_of_byte(*words, *at, encoding_);
        end = column_of_byte(*words, *at + name.size(), encoding_);
      }
    }
  }
  return {{"start", position(row, start)}, {"end", position(row, end)}};
}

json Server::location(const std::string& path, function_graph::LineNumber line, std::string_view name) {
  return {{"uri", uri_of_path(path)}, {"range", range_on_line(path, line, name, 0)}};
}

// The ranges of a name on the lines of calls in a file: every place of the
// name on each line, as a line with two calls of a name is listed once.
json Server::ranges_of(FileId file, std::span<const function_graph::LineNumber> lines, std::string_view name) {
  const std::string path(workspace_.graph().file_text(file));
  json ranges = json::array();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && lines[i] == lines[i - 1]) continue;
    // At least 1, so a line that does not show the name, as with a call made by a macro, still
    // gets a range. incoming_calls counts on this when it takes ranges[0].
    std::size_t count = 1;
    if (const std::string* text = text_of(path)) {
      if (std::optional<std::string_view> words = line_text(*text, lines[i] > 0 ? lines[i] - 1 : 0))
        count = std::max<std::size_t>(1, count_identifier(*words, name));
    }
    for (std::size_t n = 0; n < count; ++n) ranges.push_back(range_on_line(path, lines[i], name, n));
  }
  return ranges;
}

json Server::item_of(NodeId node, std::string_view detail) {
  const function_graph::Graph& graph = workspace_.graph();
  const std::string path(graph.file(node));
  const std::string_view name = graph.name(node);
  const json selection = range_on_line(path, graph.node(node).line, name, 0);
  // The body ends at the start of the line after its last call or reference.
  const std::size_t next_line = std::max<std::size_t>(workspace_.last_line(node), selection["end"]["line"].get<std::size_t>() + 1);
  std::string text(detail);
  if (text.empty()) text = graph.place(node);
  if (graph.kind(node) == function_graph::Kind::kMacro) text += " (macro)";
  return {{"name", name},
          {"kind", graph.kind(node) == function_graph::Kind::kMacro ? kConstantKind : kFunctionKind},
          {"detail", text},
          {"uri", uri_of_path(path)},
          {"range", {{"start", selection["start"]}, {"end", position(next_line, 0)}}},
          {"selectionRange", selection}};
}

// Finds the node again by name and path, as the items carry no node id. When no node fits, for
// instance after the function was renamed, the result is kNoNode, which the callers answer with an
// empty list.
NodeId Server::node_of_item(const json& params) {
  const json& item = member(params, "item");
  if (!item.is_object()) invalid_params("item is not a call hierarchy item");
  const std::string& name = string_member(item, "name");
  const std::optional<std::string> path = path_of_uri(string_member(item, "uri"));
  if (!path) invalid_params("not a file: URI");
  const function_graph::Graph& graph = workspace_.graph();
  for (const NodeId node : graph.nodes_of_name(graph.find_name(name))) {
    if (graph.kind(node) != function_graph::Kind::kLibrary && graph.file(node) == *path) return node;
  }
  return function_graph::kNoNode;
}

// Fills path and name besides the result. It looks in four places, going on only while nothing was
// found: definitions on the cursor's line, calls on it, references on it, then nodes of that name
// anywhere. What the line itself says thus goes before a mere match of names.
std::vector<NodeId> Server::nodes_at(const json& params, std::string& path, std::string& name) {
  path = path_member(params);
  const Position cursor = position_member(params, "position");
  std::vector<NodeId> nodes;
  const std::string* text = text_of(path);
  if (!text) return nodes;
  const std::optional<std::string_view> words = line_text(*text, cursor.line);
  if (!words) return nodes;
  name = identifier_at(*words, byte_of_column(*words, cursor.column, encoding_));
  if (name.empty()) return nodes;
  const function_graph::Graph& graph = workspace_.graph();
  const FileId file = workspace_.file_id(path);
  const auto line = static_cast<function_graph::LineNumber>(cursor.line + 1);
  const auto add = [&](NodeId node) {
    if (graph.name(node) == name && std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
  };
  for (const std::uint32_t i : workspace_.definitions_in(file)) {
    const function_graph::Definition& definition = graph.definitions()[i];
    if (definition.line == line && definition.function != function_graph::kNoNode) add(definition.function);
  }
  const auto add_targets = [&](std::span<const function_graph::Call> lines, std::span<const std::uint32_t> in_file) {
    for (const std::uint32_t i : in_file) {
      if (lines[i].line != line) continue;
      for (const NodeId target : graph.targets(lines[i])) add(target);
    }
  };
  if (nodes.empty()) add_targets(graph.calls(), workspace_.calls_in(file));
  if (nodes.empty()) add_targets(graph.references(), workspace_.references_in(file));
  if (nodes.empty()) {
    for (const NodeId node : graph.nodes_of_name(graph.find_name(name))) add(node);
  }
  // Removed only at the end: a call that leads to a library function has filled nodes above, which
  // keeps the search from falling back to a workspace function that merely shares the name.
  std::erase_if(nodes, [&](NodeId node) { return graph.kind(node) == function_graph::Kind::kLibrary; });
  return nodes;
}

json Server::prepare_call_hierarchy(const json& params) {
  std::string path;
  std::string name;
  json items = json::array();
  for (const NodeId node : nodes_at(params, path, name)) items.push_back(item_of(node));
  if (items.empty()) return nullptr;
  return items;
}

// Joins three sources: calls, references made inside functions, and references at file scope,
// which have no caller node and are found by a pass over all references. The ranges lie in the
// caller's file and mark the name of the node asked for.
json Server::incoming_calls(const json& params) {
  const NodeId node = node_of_item(params);
  json calls = json::array();
  if (node == function_graph::kNoNode) return calls;
  const function_graph::Graph& graph = workspace_.graph();
  const std::string_view name = graph.name(node);
  for (const function_graph::Edge& edge : graph.callers(node)) {
    if (edge.caller == function_graph::kNoNode) continue;
    calls.push_back({{"from", item_of(edge.caller, edge.ambiguous ? "ambiguous call" : "")},
                     {"fromRanges", ranges_of(graph.node(edge.caller).file, graph.lines(edge), name)}});
  }
  for (const function_graph::Edge& edge : graph.referrers(node)) {
    calls.push_back({{"from", item_of(edge.caller, "references " + std::string(name))},
                     {"fromRanges", ranges_of(graph.node(edge.caller).file, graph.reference_lines(edge), name)}});
  }
  // File-scope initialisers (tables of operations), one item per file.
  std::map<FileId, std::vector<function_graph::LineNumber>> tables;
  for (const function_graph::Call& reference : graph.references()) {
    if (reference.caller != function_graph::kNoNode) continue;
    const auto targets = graph.targets(reference);
    if (std::find(targets.begin(), targets.end(), node) != targets.end())
      tables[graph.file_of_reference(reference)].push_back(reference.line);
  }
  for (const auto& [file, lines] : tables) {
    const std::string path(graph.file_text(file));
    json ranges = ranges_of(file, lines, name);
    // The order of the fields matters: elements in braces are evaluated from left to right, so
    // ranges[0] is copied into "from" before ranges is moved into "fromRanges".
    calls.push_back({{"from",
                      {{"name", "(file scope of " + base_name(path) + ")"},
                       {"kind", kVariableKind},
                       {"detail", "a file-scope initialiser references " + std::string(name)},
                       {"uri", uri_of_path(path)},
                       {"range", ranges[0]},
                       {"selectionRange", ranges[0]}}},
                     {"fromRanges", std::move(ranges)}});
  }
  return calls;
}

// The mirror of incoming_calls: the ranges lie in the file of the node asked for, since the calls
// are made there, and mark the callee's name. Callees of the library kind are left out of the
// calls.
json Server::outgoing_calls(const json& params) {
  const NodeId node = node_of_item(params);
  json calls = json::array();
  if (node == function_graph::kNoNode) return calls;
  const function_graph::Graph& graph = workspace_.graph();
  const FileId file = graph.node(node).file;
  for (const function_graph::Edge& edge : graph.callees(node)) {
    if (graph.kind(edge.callee) == function_graph::Kind::kLibrary) continue;
    calls.push_back({{"to", item_of(edge.callee, edge.ambiguous ? "ambiguous call" : "")},
                     {"fromRanges", ranges_of(file, graph.lines(edge), graph.name(edge.callee))}});
  }
  for (const function_graph::Edge& edge : graph.referenced_nodes(node)) {
    calls.push_back({{"to", item_of(edge.callee, "referenced by " + std::string(graph.name(node)))},
                     {"fromRanges", ranges_of(file, graph.reference_lines(edge), graph.name(edge.callee))}});
  }
  return calls;
}

json Server::definition(const json& params) {
  std::string path;
  std::string name;
  json locations = json::array();
  const function_graph::Graph& graph = workspace_.graph();
  for (const NodeId node : nodes_at(params, path, name))
    locations.push_back(location(std::string(graph.file(node)), graph.node(node).line, graph.name(node)));
  return locations;
}

json Server::references(const json& params) {
  std::string path;
  std::string name;
  const std::vector<NodeId> nodes = nodes_at(params, path, name);
  // A missing context or flag compares unequal to true, so the declarations are then left out.
  const bool declaration = member(member(params, "context"), "includeDeclaration") == true;
  const function_graph::Graph& graph = workspace_.graph();
  json locations = json::array();
  const auto add_ranges = [&](FileId file, std::span<const function_graph::LineNumber> lines, std::string_view name) {
    const std::string uri = uri_of_path(graph.file_text(file));
    for (json& range : ranges_of(file, lines, name)) locations.push_back({{"uri", uri}, {"range", std::move(range)}});
  };
  for (const NodeId node : nodes) {
    if (declaration) locations.push_back(location(std::string(graph.file(node)), graph.node(node).line, graph.name(node)));
    for (const function_graph::Edge& edge : graph.callers(node)) {
      if (edge.caller != function_graph::kNoNode) add_ranges(graph.node(edge.caller).file, graph.lines(edge), name);
    }
    for (const function_graph::Edge& edge : graph.referrers(node))
      add_ranges(graph.node(edge.caller).file, graph.reference_lines(edge), name);
    for (const function_graph::Call& reference : graph.references()) {
      const auto targets = graph.targets(reference);
      if (reference.caller == function_graph::kNoNode && std::find(targets.begin(), targets.end(), node) != targets.end()) {
        const function_graph::LineNumber line = reference.line;
        add_ranges(graph.file_of_reference(reference), std::span(&line, 1), name);
      }
    }
  }
  return locations;
}

json Server::workspace_symbol(const json& params) {
  const std::string& query = string_member(params, "query");
  const function_graph::Graph& graph = workspace_.graph();
  struct Match {
    int rank;
    NodeId node;
  };
  std::vector<Match> matches;
  for (const NodeId node : graph.in_byte_order()) {
    if (graph.kind(node) == function_graph::Kind::kLibrary) continue;
    if (std::optional<int> rank = match_rank(graph.name(node), query)) matches.push_back({*rank, node});
  }
  // Equal ranks go to the shorter name first, then to the graph's own order, so the answer to a
  // query does not depend on how the sort treats ties.
  const auto better = [&](const Match& a, const Match& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (graph.name(a.node).size() != graph.name(b.node).size()) return graph.name(a.node).size() < graph.name(b.node).size();
    return graph.rank(a.node) < graph.rank(b.node);
  };
  const std::size_t kept = std::min(matches.size(), kMaxSymbols);
  // Sorts just the part that is kept: of 5000 matches the best 100 are put in order and the others
  // are not listed.
  std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(kept), matches.end(), better);
  json symbols = json::array();
  for (std::size_t i = 0; i < kept; ++i) {
    const NodeId node = matches[i].node;
    symbols.push_back({{"name", graph.name(node)},
                       {"kind", graph.kind(node) == function_graph::Kind::kMacro ? kConstantKind : kFunctionKind},
                       {"containerName", graph.file(node)},
                       {"location", location(std::string(graph.file(node)), graph.node(node).line, graph.name(node))}});
  }
  return symbols;
}

// Lists the functions in the order of the file's definitions; seen keeps one that is defined there
// more than once to a single entry.
json Server::document_symbol(const json& params) {
  const std::string path = path_member(params);
  const function_graph::Graph& graph = workspace_.graph();
  json symbols = json::array();
  std::vector<NodeId> seen;
  for (const std::uint32_t i : workspace_.definitions_in(workspace_.file_id(path))) {
    const NodeId node = graph.definitions()[i].function;
    if (node == function_graph::kNoNode || std::find(seen.begin(), seen.end(), node) != seen.end()) continue;
    seen.push_back(node);
    json item = item_of(node);
    symbols.push_back({{"name", item["name"]},
                       {"kind", item["kind"]},
                       {"detail", item["detail"]},
                       {"range", item["range"]},
                       {"selectionRange", item["selectionRange"]}});
  }
  return symbols;
}

json Server::hover(const json& params) {
  std::string path;
  std::string name;
  const std::vector<NodeId> nodes = nodes_at(params, path, name);
  if (nodes.empty()) return nullptr;
  const function_graph::Graph& graph = workspace_.graph();
  std::string text;
  for (const NodeId node : nodes) {
    if (!text.empty()) text += "\n\n";
    // The counts are of edges, and an edge can cover several lines, so they are not numbers of
    // call sites.
    text += (graph.kind(node) == function_graph::Kind::kMacro ? "macro " : "function ") + graph.display(node) +
            "\n\ndefined at " + graph.place(node) + "; " + std::to_string(graph.callers(node).size()) + " callers, " +
            std::to_string(graph.callees(node).size()) + " callees, " + std::to_string(graph.referrers(node).size()) +
            " referrers";
  }
  return {{"contents", {{"kind", "markdown"}, {"value", text}}}};
}

// From here until did_close the editor's text stands for the file, both in text_of and in the
// graph. The fields are checked before anything is stored.
void Server::did_open(const json& params) {
  const json& document = member(params, "textDocument");
  const std::string& uri = string_member(document, "uri");
  const std::string& text = string_member(document, "text");
  std::optional<std::string> path = path_of_uri(uri);
  if (!path) invalid_params("not a file: URI: " + uri);
  // rescan works on the workspace that the scan thread may still be filling, so the scan must end
  // first.
  wait_for_scan();
  open_documents_[*path] = text;
  workspace_.rescan(*path, text);
}

void Server::did_change(const json& params) {
  const std::string path = path_member(params);
  const auto open = open_documents_.find(path);
  if (open == open_documents_.end()) invalid_params("a change of a document that is not open: " + path);
  const json& changes = member(params, "contentChanges");
  if (!changes.is_array()) invalid_params("contentChanges is not an array");
  std::string& text = open->second;
  // Changes apply in order, and a range refers to the text as the change before it left it. In
  // "int a;" a range from column 4 to 5 with the text "count" gives "int count;".
  for (const json& change : changes) {
    const std::string& new_text = string_member(change, "text");
    const json& range = member(change, "range");
    if (range.is_null()) {
      text = new_text;
      continue;
    }
    const std::size_t start = offset_of(text, position_member(range, "start"), encoding_);
    // An end before the start is raised to it, so end - start cannot wrap and the change becomes a
    // plain insertion.
    const std::size_t end = std::max(start, offset_of(text, position_member(range, "end"), encoding_));
    text.replace(start, end - start, new_text);
  }
  // One rescan after the whole batch is enough, since the graph is not read between two changes.
  wait_for_scan();
  workspace_.rescan(path, text);
}

void Server::did_close(const json& params) {
  const std::string path = path_member(params);
  if (open_documents_.erase(path) == 0) return;
  wait_for_scan();
  // Unsaved edits leave the graph here, as the disk's text takes their place; a file that cannot
  // be read is rescanned as empty text.
  if (std::optional<std::string> text = read_file(path)) {
    workspace_.rescan(path, *text);
  } else {
    workspace_.rescan(path, "");
  }
}

}  // namespace callserve
