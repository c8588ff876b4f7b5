// The language server: JSON-RPC messages in, replies out, over the
// function graph of the workspace. The server answers one message at a
// time; the scan of the tree runs in the background, and what needs the
// graph waits for it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "callserve/document.h"
#include "callserve/workspace.h"

namespace callserve {

using nlohmann::json;

// The deepest nesting of arrays and objects taken in a message.
constexpr std::size_t kMaxNesting = 256;

// Whether a message nests arrays and objects deeper than the bound (a
// linear pass, so that no parser's recursion follows a hostile message).
bool nests_deeper_than(std::string_view text, std::size_t bound);

struct ServerOptions {
  unsigned threads = 0;  // for the scan; 0: one for each processor
};

class Server {
 public:
  // send(body) writes a message to the client; log(line) a line to the log.
  using Send = std::function<void(const std::string& body)>;
  using Log = std::function<void(std::string_view line)>;

  Server(ServerOptions options, Send send, Log log);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Handles one message's body.
  void handle(std::string_view body);
  // The exit status once the client said exit: 0 after shutdown, else 1.
  std::optional<int> exit_status() const { return exit_status_; }
  // Waits for the scan of the tree, if one runs.
  void wait_for_scan();

 private:
  using Handler = json (Server::*)(const json& params);
  using NotificationHandler = void (Server::*)(const json& params);

  void handle_message(const json& message);
  void reply(const json& id, json result);
  void reply_error(const json& id, int code, std::string_view message);

  json initialize(const json& params);
  json shutdown(const json& params);
  json prepare_call_hierarchy(const json& params);
  json incoming_calls(const json& params);
  json outgoing_calls(const json& params);
  json definition(const json& params);
  json references(const json& params);
  json workspace_symbol(const json& params);
  json document_symbol(const json& params);
  json hover(const json& params);
  void did_open(const json& params);
  void did_change(const json& params);
  void did_close(const json& params);

  // The text of a file: the editor's while it is open, else the disk's;
  // null when it cannot be read.
  const std::string* text_of(const std::string& path) const;
  // The nodes that the name at a document position links to, and the name.
  std::vector<NodeId> nodes_at(const json& params, std::string& path, std::string& name);
  json item_of(NodeId node, std::string_view detail = {});
  NodeId node_of_item(const json& params);
  json range_on_line(const std::string& path, function_graph::LineNumber line, std::string_view name,
                     std::size_t occurrence);
  json location(const std::string& path, function_graph::LineNumber line, std::string_view name);
  json ranges_of(FileId file, std::span<const function_graph::LineNumber> lines, std::string_view name);

  ServerOptions options_;
  Send send_;
  Log log_;
  enum class State { kWaitingForInitialize, kRunning, kShutDown } state_ = State::kWaitingForInitialize;
  std::optional<int> exit_status_;
  Encoding encoding_ = Encoding::kUtf16;
  Workspace workspace_;
  std::thread scan_;
  std::map<std::string, std::string, std::less<>> open_documents_;  // path to the editor's text
  // Lines of files read from disk for the request being answered.
  mutable std::map<std::string, std::optional<std::string>, std::less<>> disk_texts_;
};

}  // namespace callserve
