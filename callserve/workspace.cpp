/*
 * Keeps the scanned lines of each source file as text in sections_ and derives the function graph
 * from them. scan() replaces all sections and rescan() one; both then call build(), which joins
 * the sections into one list, reads it into a new graph and has index() sort its lines by file.
 * The sections are the lasting state: the graph, the file ids and the indexes are made anew each
 * time, so ids and spans taken earlier must not be used after a scan or rescan.
 */
#include "callserve/workspace.h"

#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "callscan/driver.h"
#include "callscan/source_tree.h"
#include "common/call_list.h"
#include "common/located_list.h"
#include "common/output.h"
#include "common/text_stream.h"

namespace callserve {

namespace {

// Gives each line of text that does not end in a line feed to log.
void log_lines(std::string_view text, const Workspace::Log& log) {
  // A line feed at the very end starts no further line: "a\n" gives one line, "a\nb" two, and
  // empty text none.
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
  std::vector<std::string> paths;
  for (const std::string& root : roots) {
    const callscan::FolderTrouble trouble{
        [&](const std::string& folder) { log("cannot open " + folder); },
        [&](const std::string& folder, int error) { log("read error on " + folder + ": " + std::strerror(error)); }};
    std::vector<std::string> files = callscan::source_files(root, {}, trouble);
    paths.insert(paths.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
  }
  // Sized before any thread starts: each worker writes only to the slots of the indexes it drew,
  // so the strings need no lock.
  std::vector<std::string> lines(paths.size());
  std::vector<std::string> messages(paths.size());
  std::atomic<std::size_t> next{0};
  // Each thread has its own console and scanner; only the counter next is shared, and fetch_add
  // gives out each index once.
  const auto work = [&] {
    std::string out;
    std::string err;
    common::Console console(&out, &err, "callserve");
    callscan::Scanner scanner(console);
    callscan::ScanSettings settings;
    settings.todays_c = settings.located = settings.references = settings.fields = true;
    for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) {
      scanner.scan_file(paths[i], settings);
      // What the console still holds must reach out before the swap, or it would land in the next
      // file's lines.
      console.out().flush();
      lines[i].swap(out);
      messages[i].swap(err);
      out.clear();
      err.clear();
    }
  };
  std::vector<std::thread> workers;
  // Counts from 1 because the calling thread works too: 4 threads and 10 files start 3 workers, 2
  // files start 1. Zero threads count as one.
  for (unsigned i = 1; i < std::max(threads, 1u) && i < paths.size(); ++i) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads started do the work
    }
  }
  work();
  // The results may be read only after the last worker has ended.
  for (std::thread& worker : workers) worker.join();
  // Clearing first lets files that are gone from the disk drop out of the graph. From here on one
  // thread works in the order of paths, so the log does not depend on which worker was faster.
  sections_.clear();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    log_lines(messages[i], log);
    // A scanned file's lines begin with its file line.
    std::string& section = lines[i];
    const std::size_t file_line_end = section.find('\n');
    // located_list() writes the file line again from the key. Output without a line feed leaves an
    // empty section.
    section.erase(0, file_line_end == std::string::npos ? section.size() : file_line_end + 1);
    sections_[paths[i]] = std::move(section);
  }
  build();
}

bool Workspace::rescan(const std::string& path, std::string_view text) {
  // A refused path leaves the sections and the graph as they were.
  if (!is_source_path(path)) return false;
  std::string lines;
  std::string messages;
  {
    common::Console console(&lines, &messages, "callserve");
    callscan::Scanner scanner(console);
    scanner.set_todays_c();
    scanner.set_located();
    scanner.set_references();
    scanner.set_fields();
    common::TextStream in;
    in.attach_memory(text);
    scanner.scan_stream(in, path);
    console.out().flush();
  }
  // A path not scanned before gets a new section; a known one loses its old lines.
  sections_[path] = std::move(lines);
  build();
  return true;
}

std::string Workspace::located_list() const {
  std::string list(located_list::kHeader);
  list += '\n';
  // Only spares the string from growing step by step; the 64 bytes are room for the header line.
  list.reserve(list_size() + 64);
  for (const auto& [path, lines] : sections_) {
    list += call_list::kFileMark;
    list += path;
    list += '\n';
    list += lines;
  }
  return list;
}

void Workspace::build() {
  const std::string list = located_list();
  function_graph::Builder builder;
  common::TextStream in;
  in.attach_memory(list);
  located_list::read(in, builder);
  // index() must follow at once: the keys of files_ are views, not copies, and the indexes hold
  // positions in this graph's lists.
  graph_ = builder.build();
  index();
}

void Workspace::index() {
  files_.clear();
  for (FileId file = 0; file < graph_.file_count(); ++file) files_.emplace(graph_.file_text(file), file);
  // Lists for each file the positions of its lines, in rising order: lines of files 1, 0, 1 give
  // {1} for file 0 and {0, 2} for file 1. Lines without a file are left out.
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
  // The 2 stands for the file mark and the line feed around the path.
  for (const auto& [path, lines] : sections_) size += path.size() + 2 + lines.size();
  return size;
}

}  // namespace callserve
