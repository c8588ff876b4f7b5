/*
 * Turns written include paths into edges between scanned files, then answers which files one file
 * can reach. IncludeLines packs the paths into one string. The IncludeClosures constructor indexes
 * the files by normal path and resolves each line to zero or more targets, which it flattens into
 * edge_starts_ and edges_. Only sees() triggers a walk, whose sorted result is cached per file.
 */
#include "common/include_links.h"

#include <algorithm>
#include <unordered_map>

namespace function_graph {

std::size_t shared_directory_length(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  // Characters may match partway into a name, so the match is cut back to its last slash:
  // "src/net/a.c" and "src/new/b.c" agree on 6 characters but share the 4 of "src/".
  std::size_t same = static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + n, b.begin()).first - a.begin());
  std::size_t slash = a.substr(0, same).rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::string normal_path(std::string_view path) {
  std::vector<std::string_view> steps;
  std::size_t kept_ups = 0;  // leading ".." steps that have nothing to take back
  // When at equals the size, the step is empty and skipped; at then passes the size and the loop
  // ends.
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view step = path.substr(at, slash - at);
    at = slash + 1;
    if (step.empty() || step == ".") continue;
    // Kept ".." steps are never popped: "../../a/../b" drops only "a" and gives "../../b".
    if (step == ".." && steps.size() > kept_ups) {
      steps.pop_back();
      continue;
    }
    if (step == "..") ++kept_ups;
    steps.push_back(step);
  }
  // The leading slash yields only an empty step, so it is put back here.
  std::string normal = path.starts_with('/') ? "/" : "";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) normal += '/';
    normal += steps[i];
  }
  return normal;
}

void IncludeLines::add(FileId file, std::string_view path) {
  files_.push_back(file);
  texts_.append(path);
  ends_.push_back(static_cast<std::uint32_t>(texts_.size()));
}

// The view points into texts_, so a later add() may invalidate it.
std::string_view IncludeLines::path(std::size_t i) const {
  const std::size_t start = i == 0 ? 0 : ends_[i - 1];
  std::string_view written(texts_.data() + start, ends_[i] - start);
  // The reader keeps only paths in their quotes or brackets.
  return written.size() >= 2 ? written.substr(1, written.size() - 2) : std::string_view{};
}

namespace {

std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The scanned files by their normal paths and by their base names.
struct FileIndex {
  explicit FileIndex(const common::NameTable& files) {
    for (FileId id = 0; id < files.size(); ++id) {
      normal.push_back(normal_path(files.text(id)));
      // Two spellings such as "a/./b.h" and "a/b.h" share one entry, so a lookup can return
      // several ids.
      by_path[normal.back()].push_back(id);
      by_base[std::string(base_name(normal.back()))].push_back(id);
    }
  }
  std::vector<std::string> normal;  // by file id
  std::unordered_map<std::string, std::vector<FileId>> by_path;
  std::unordered_map<std::string, std::vector<FileId>> by_base;
};

// The files that a path written in file names: see the header.
std::vector<FileId> resolve_path(const common::NameTable& files, const FileIndex& index, FileId file,
                                 std::string_view written) {
  if (written.empty()) return {};
  const std::string_view including = index.normal[file];
  const std::size_t slash = including.rfind('/');
  std::string relative(written.starts_with('/') || slash == std::string_view::npos
                           ? std::string_view{}
                           : including.substr(0, slash + 1));
  relative.append(written);
  if (auto found = index.by_path.find(normal_path(relative)); found != index.by_path.end()) return found->second;
  const std::string tail = normal_path(written);
  // A path that ends with tail after a slash has the same base name, so only these candidates need
  // testing.
  auto same_base = index.by_base.find(std::string(base_name(tail)));
  if (tail.empty() || same_base == index.by_base.end()) return {};
  std::vector<FileId> ending;
  std::size_t nearest = 0;
  for (FileId candidate : same_base->second) {
    const std::string_view path = index.normal[candidate];
    // Once equality is ruled out, a path ending with tail is longer, so the index cannot
    // underflow. "net/a.h" matches "src/net/a.h" but not "src/subnet/a.h".
    if (path != tail && !(path.ends_with(tail) && path[path.size() - tail.size() - 1] == '/')) continue;
    const std::size_t shared = shared_directory_length(files.text(file), files.text(candidate));
    // The empty test admits a first candidate that shares nothing. Shared lengths 4, 9, 9 leave
    // the last two.
    if (ending.empty() || shared > nearest) {
      ending.assign(1, candidate);
      nearest = shared;
    } else if (shared == nearest) {
      ending.push_back(candidate);
    }
  }
  return ending;
}

}  // namespace

IncludeClosures::IncludeClosures(const common::NameTable& files, const IncludeLines& lines) {
  // known_ stays empty here, which makes any() false.
  if (lines.empty()) return;
  known_.assign(files.size(), 0);
  resolve(files, lines);
  closures_.resize(files.size());
  visited_.assign(files.size(), 0);
}

void IncludeClosures::resolve(const common::NameTable& files, const IncludeLines& lines) {
  const FileIndex index(files);
  line_targets_.resize(lines.size());
  edge_starts_.assign(files.size() + 1, 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Set even if the line resolves to nothing.
    known_[lines.file(i)] = 1;
    line_targets_[i] = resolve_path(files, index, lines.file(i), lines.path(i));
    edge_starts_[lines.file(i) + 1] += static_cast<std::uint32_t>(line_targets_[i].size());
  }
  // Counts sit one slot up, so summing gives starts: 2, 0, 3 edges become 0, 2, 2, 5.
  for (std::size_t f = 1; f < edge_starts_.size(); ++f) edge_starts_[f] += edge_starts_[f - 1];
  edges_.resize(edge_starts_.back());
  // Write cursors are a copy, as filling advances them while edge_starts_ must stay put.
  std::vector<std::uint32_t> next(edge_starts_.begin(), edge_starts_.end() - 1);
  for (std::size_t i = 0; i < lines.size(); ++i)
    for (FileId target : line_targets_[i]) edges_[next[lines.file(i)]++] = target;
}

// Walked once for each file asked for, without recursion: include chains
// may be as deep as the tree has files.
const std::vector<FileId>& IncludeClosures::closure(FileId file) {
  std::vector<FileId>& reached = closures_[file];
  // A finished closure holds at least the file itself, so empty means not yet walked.
  if (!reached.empty()) return reached;
  // A new stamp makes all earlier marks stale without clearing visited_.
  ++stamp_;
  std::vector<FileId> pending{file};
  visited_[file] = stamp_;
  while (!pending.empty()) {
    const FileId at = pending.back();
    pending.pop_back();
    reached.push_back(at);
    for (std::uint32_t e = edge_starts_[at]; e < edge_starts_[at + 1]; ++e) {
      if (visited_[edges_[e]] == stamp_) continue;
      // Marking on push, not on pop, queues each file once and ends include cycles.
      visited_[edges_[e]] = stamp_;
      pending.push_back(edges_[e]);
    }
  }
  // The binary search in sees() needs this order.
  std::sort(reached.begin(), reached.end());
  return reached;
}

bool IncludeClosures::sees(FileId file, FileId other) {
  if (file == other) return true;
  const std::vector<FileId>& reached = closure(file);
  return std::binary_search(reached.begin(), reached.end(), other);
}

}  // namespace function_graph
