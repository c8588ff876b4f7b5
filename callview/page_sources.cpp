#include "callview/page_sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "callview/deflate.h"
#include "callview/page_writer.h"
#include "callview/sha256.h"
#include "common/link_paths.h"

namespace callview {

namespace {

std::string joined_path(const SourceFolder& folder, std::string_view path) {
  if (folder.path.empty()) return std::string(path);
  return common::absolute_path(folder.path, path);
}

// The whole file, or the error that stopped reading it.
int read_file(const std::string& path, std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    return error;
  }
  bytes.resize(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 1 << 16);
  std::size_t filled = 0;
  int error = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes.resize(filled);
  return error;
}

// A file read and shown, or the error that stopped reading it.
struct Shown {
  int error = 0;
  std::string text;
};

Shown shown_file(const std::string& path) {
  Shown shown;
  std::string bytes;
  if ((shown.error = read_file(path, bytes)) != 0) return shown;
  shown.text.reserve(bytes.size());
  append_shown(shown.text, bytes);
  return shown;
}

// The sizes of the regular files among the paths (0 for the others), and
// whether any was found. A file whose status cannot be had for another
// reason than its absence counts as found: its reading tells the error.
bool sizes_of(const std::vector<std::string>& paths, std::uint64_t& total) {
  bool found = false;
  for (const std::string& path : paths) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) found = true;
      continue;
    }
    if (!S_ISREG(info.st_mode)) continue;
    found = true;
    total += static_cast<std::uint64_t>(info.st_size);
  }
  return found;
}

}  // namespace

PageSources read_sources(const std::vector<std::string_view>& paths, const SourceFolder& folder,
                         common::Console& console, bool& failed, std::uint64_t limit) {
  PageSources sources;
  std::vector<std::string> full(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) full[i] = joined_path(folder, paths[i]);
  bool found = sizes_of(full, sources.total);
  if (!found && !folder.given) return sources;
  if (sources.total > limit) {
    sources.kind = PageSources::Kind::kLeftOut;
    console.message({"callview: the sources are ", std::to_string(sources.total), " bytes, more than ",
                     std::to_string(limit), ": the page is written without them\n"});
    return sources;
  }
  sources.kind = PageSources::Kind::kEmbedded;
  std::vector<Shown> shown(paths.size());
  on_threads(paths.size(), 0, [&](std::size_t i) { shown[i] = shown_file(full[i]); });

  // Chunks of neighbouring files (in byte order: a directory's files
  // together), as files are told.
  std::vector<std::string> chunks;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i].error) {
      sources.states.push_back(PageSources::State::kUnreadable);
      console.message({"callview: cannot read ", full[i], ": ", std::strerror(shown[i].error), "\n"});
      failed = true;
      continue;
    }
    sources.states.push_back(PageSources::State::kEmbedded);
    sources.lengths.push_back(shown[i].text.size());
    if (chunks.empty() || chunks.back().size() >= kSourceChunk) {
      chunks.emplace_back();
      sources.chunks.push_back({0, 0});
    }
    chunks.back() += shown[i].text;
    ++sources.chunks.back().files;
    std::string().swap(shown[i].text);
  }
  std::vector<std::string> packed(chunks.size());
  on_threads(chunks.size(), 0, [&](std::size_t i) {
    std::string stream = deflate_raw(chunks[i], 6, 1);
    sources.chunks[i].packed = stream.size();
    packed[i] = base64(stream);
    std::string().swap(chunks[i]);
  });
  std::size_t size = 0;
  for (const std::string& text : packed) size += text.size();
  sources.base64.reserve(size);
  for (const std::string& text : packed) sources.base64 += text;
  return sources;
}

void append_sources_part(std::string& data, const PageSources& sources) {
  append_number(data, static_cast<std::uint64_t>(sources.kind));
  if (sources.kind == PageSources::Kind::kLeftOut) append_number(data, sources.total);
  if (sources.kind != PageSources::Kind::kEmbedded) return;
  std::size_t embedded = 0;
  for (PageSources::State state : sources.states) {
    append_number(data, static_cast<std::uint64_t>(state));
    if (state == PageSources::State::kEmbedded) append_number(data, sources.lengths[embedded++]);
  }
  append_number(data, sources.chunks.size());
  for (const PageSources::Chunk& chunk : sources.chunks) {
    append_number(data, chunk.files);
    append_number(data, chunk.packed);
  }
}

}  // namespace callview
