#include "callserve/workspace.h"

#include "callscan/driver.h"
#include "callscan/jobs.h"
#include "callscan/parallel_scan.h"
#include "common/call_list.h"
#include "common/located_list.h"
#include "common/output.h"
#include "common/text_stream.h"

namespace callserve {

namespace {

// Gives each line of text that does not end in a line feed to log.
void log_lines(std::string_view text, const Workspace::Log& log) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    log(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

bool is_source_path(std::string_view path) { return path.ends_with(".c") || path.ends_with(".h"); }

}  // namespace

void Workspace::scan(const std::vector<std::string>& roots, unsigned threads, const Log& log) {
  callscan::CommandLine line;
  line.located = true;
  line.threads = threads;
  for (const std::string& root : roots) {
    line.jobs.push_back({.kind = callscan::Job::Kind::kSource, .text = root, .todays_c = true, .references = true,
                         .walk = true});
  }
  std::string list;
  std::string messages;
  {
    common::Console console(&list, &messages, "callserve");
    if (threads > 1) {
      callscan::run_parallel(line, threads, console);
    } else {
      callscan::run_one_by_one(line, console);
    }
    console.out().flush();
  }
  log_lines(messages, log);
  take_list(list);
  build();
}

// Splits a located list at its file lines.
void Workspace::take_list(std::string_view list) {
  sections_.clear();
  std::size_t at = list.find(call_list::kFileMark);
  while (at != std::string_view::npos && at < list.size()) {
    const std::size_t path_end = list.find('\n', at);
    if (path_end == std::string_view::npos) break;
    std::size_t next = list.find(std::string_view("\n*"), path_end);
    next = next == std::string_view::npos ? list.size() : next + 1;
    sections_[std::string(list.substr(at + 1, path_end - at - 1))] = list.substr(path_end + 1, next - path_end - 1);
    at = next;
  }
}

bool Workspace::rescan(const std::string& path, std::string_view text) {
  if (!is_source_path(path)) return false;
  std::string lines;
  std::string messages;
  {
    common::Console console(&lines, &messages, "callserve");
    callscan::Scanner scanner(console);
    scanner.set_todays_c();
    scanner.set_located();
    scanner.set_references();
    common::TextStream in;
    in.attach_memory(text);
    scanner.scan_stream(in, path);
    console.out().flush();
  }
  sections_[path] = std::move(lines);
  build();
  return true;
}

void Workspace::build() {
  std::string list(located_list::kHeader);
  list += '\n';
  list.reserve(list_size() + 64);
  for (const auto& [path, lines] : sections_) {
    list += call_list::kFileMark;
    list += path;
    list += '\n';
    list += lines;
  }
  function_graph::Builder builder;
  common::TextStream in;
  in.attach_memory(list);
  located_list::read(in, builder);
  graph_ = builder.build();
  index();
}

void Workspace::index() {
  files_.clear();
  for (FileId file = 0; file < graph_.file_count(); ++file) files_.emplace(graph_.file_text(file), file);
  const auto sort_by_file = [&](std::vector<std::vector<std::uint32_t>>& index, std::size_t count, auto file_of) {
    index.assign(graph_.file_count(), {});
    for (std::uint32_t i = 0; i < count; ++i) {
      const FileId file = file_of(i);
      if (file != function_graph::kNoFile) index[file].push_back(i);
    }
  };
  const auto calls = graph_.calls();
  sort_by_file(calls_by_file_, calls.size(), [&](std::uint32_t i) { return graph_.file_of(calls[i]); });
  const auto references = graph_.references();
  sort_by_file(references_by_file_, references.size(),
               [&](std::uint32_t i) { return graph_.file_of_reference(references[i]); });
  const auto definitions = graph_.definitions();
  sort_by_file(definitions_by_file_, definitions.size(), [&](std::uint32_t i) { return definitions[i].file; });
}

FileId Workspace::file_id(std::string_view path) const {
  const auto found = files_.find(path);
  return found == files_.end() ? function_graph::kNoFile : found->second;
}

function_graph::LineNumber Workspace::last_line(NodeId node) const {
  function_graph::LineNumber last = graph_.node(node).line;
  for (const auto& call : graph_.calls_of(node)) last = std::max(last, call.line);
  for (const auto& reference : graph_.references_of(node)) last = std::max(last, reference.line);
  return last;
}

std::size_t Workspace::list_size() const {
  std::size_t size = 0;
  for (const auto& [path, lines] : sections_) size += path.size() + 2 + lines.size();
  return size;
}

}  // namespace callserve
