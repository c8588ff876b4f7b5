#include "callview/page_sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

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

struct Packed {
  int error = 0;
  std::uint64_t length = 0;  // of the zlib stream
  std::string base64;
};

Packed pack(const std::string& path) {
  Packed packed;
  std::string bytes;
  if ((packed.error = read_file(path, bytes)) != 0) return packed;
  std::string shown;
  shown.reserve(bytes.size());
  append_shown(shown, bytes);
  std::string().swap(bytes);
  uLongf length = compressBound(static_cast<uLong>(shown.size()));
  std::string stream(length, '\0');
  if (compress2(reinterpret_cast<Bytef*>(stream.data()), &length, reinterpret_cast<const Bytef*>(shown.data()),
                static_cast<uLong>(shown.size()), 6) != Z_OK) {
    packed.error = ENOMEM;
    return packed;
  }
  stream.resize(length);
  packed.length = length;
  packed.base64 = base64(stream);
  return packed;
}

// The sizes of the regular files among the paths (0 for the others), and
// whether any was found.
bool sizes_of(const std::vector<std::string>& paths, std::uint64_t& total) {
  bool found = false;
  for (const std::string& path : paths) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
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
  std::vector<Packed> packed(paths.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < full.size();) packed[i] = pack(full[i]);
  };
  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  threads = std::min<unsigned>(threads, static_cast<unsigned>((paths.size() + 7) / 8));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();

  std::size_t size = 0;
  for (const Packed& one : packed) size += one.base64.size();
  sources.base64.reserve(size);
  for (std::size_t i = 0; i < packed.size(); ++i) {
    if (packed[i].error) {
      sources.states.push_back(PageSources::State::kUnreadable);
      console.message({"callview: cannot read ", full[i], ": ", std::strerror(packed[i].error), "\n"});
      failed = true;
      continue;
    }
    sources.states.push_back(PageSources::State::kEmbedded);
    sources.packed.push_back(packed[i].length);
    sources.base64 += packed[i].base64;
    std::string().swap(packed[i].base64);
  }
  return sources;
}

void append_sources_part(std::string& data, const PageSources& sources) {
  append_number(data, static_cast<std::uint64_t>(sources.kind));
  if (sources.kind == PageSources::Kind::kLeftOut) append_number(data, sources.total);
  if (sources.kind != PageSources::Kind::kEmbedded) return;
  std::size_t embedded = 0;
  for (PageSources::State state : sources.states) {
    append_number(data, static_cast<std::uint64_t>(state));
    if (state == PageSources::State::kEmbedded) append_number(data, sources.packed[embedded++]);
  }
}

}  // namespace callview
