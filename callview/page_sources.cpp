#include "callview/page_sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "callview/deflate.h"
#include "callview/page_writer.h"
#include "callview/sha256.h"
#include "common/link_paths.h"
#include "common/regular_file.h"

namespace callview {

namespace {

std::string joined_path(const SourceFolder& folder, std::string_view path) {
  if (folder.path.empty()) return std::string(path);
  return common::absolute_path(folder.path, path);
}

// The path with every link resolved, or empty with errno set.
std::string resolved_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) {
    if (errno == ENOMEM) throw std::bad_alloc();
    return {};
  }
  return resolved.get();
}

// Whether a resolved path lies inside the resolved folder (or is it).
bool inside(std::string_view folder, std::string_view path) {
  if (folder.empty() || !path.starts_with(folder)) return false;
  return path.size() == folder.size() || folder.ends_with('/') || path[folder.size()] == '/';
}

// Where a listed file is read from: its path with every link resolved,
// found inside the folder as a regular file; or why it is not read.
struct Located {
  PageSources::State state = PageSources::State::kEmbedded;
  int error = 0;           // why it cannot be read (kUnreadable)
  std::string resolved;    // kEmbedded
  std::uint64_t size = 0;  // kEmbedded: as stat gave it
};

Located located_file(const std::string& folder, const std::string& path) {
  Located file;
  file.resolved = resolved_path(path);
  struct stat info {};
  if (file.resolved.empty() || ::stat(file.resolved.c_str(), &info) != 0) {
    file.state = PageSources::State::kUnreadable;
    file.error = errno;
  } else if (!inside(folder, file.resolved)) {
    file.state = PageSources::State::kLeftOut;
  } else if (S_ISDIR(info.st_mode)) {
    file.state = PageSources::State::kUnreadable;
    file.error = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    file.state = PageSources::State::kLeftOut;
  } else {
    file.size = static_cast<std::uint64_t>(info.st_size);
  }
  if (file.state != PageSources::State::kEmbedded) file.resolved.clear();
  return file;
}

// A file read and shown, or the error that stopped reading it.
struct Shown {
  int error = 0;
  bool regular = true;  // false: it was no longer a regular file when it was opened
  std::string text;
};

Shown shown_file(const std::string& resolved) {
  Shown shown;
  std::string bytes;
  common::FileRead read = common::read_regular_file(resolved, bytes, shown.error, O_NOFOLLOW);
  shown.regular = read != common::FileRead::kNotRegular;
  if (read != common::FileRead::kRead) return shown;
  shown.text.reserve(bytes.size());
  append_shown(shown.text, bytes);
  return shown;
}

void tell_not_read(common::Console& console, const std::string& path, const Located& file) {
  if (file.state == PageSources::State::kUnreadable)
    console.message({"callview: cannot read ", path, ": ", std::strerror(file.error), "\n"});
  else
    console.message({"callview: left out ", path, ": not a regular file inside the source folder\n"});
}

}  // namespace

PageSources read_sources(const std::vector<std::string_view>& paths, const SourceFolder& folder,
                         common::Console& console, bool& failed, std::uint64_t limit) {
  PageSources sources;
  const std::string root = resolved_path(folder.path.empty() ? "." : folder.path);
  std::vector<std::string> full(paths.size());
  std::vector<Located> files(paths.size());
  on_threads(paths.size(), 0, [&](std::size_t i) {
    full[i] = joined_path(folder, paths[i]);
    files[i] = located_file(root, full[i]);
  });
  // A file whose status cannot be had for another reason than its absence
  // counts as found: the page then tells its error.
  bool found = false;
  for (const Located& file : files) {
    found = found || file.state == PageSources::State::kEmbedded ||
            (file.state == PageSources::State::kUnreadable && file.error != ENOENT && file.error != ENOTDIR);
    sources.total += file.size;
  }
  if (!found && !folder.given) return sources;
  if (sources.total > limit) {
    sources.kind = PageSources::Kind::kLeftOut;
    console.message({"callview: the sources are ", std::to_string(sources.total), " bytes, more than ",
                     std::to_string(limit), ": the page is written without them\n"});
    return sources;
  }
  sources.kind = PageSources::Kind::kEmbedded;
  std::vector<Shown> shown(paths.size());
  on_threads(paths.size(), 0, [&](std::size_t i) {
    if (files[i].state == PageSources::State::kEmbedded) shown[i] = shown_file(files[i].resolved);
  });

  // Chunks of neighbouring files (in byte order: a directory's files
  // together), as files are told.
  std::vector<std::string> chunks;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // A file may have changed since it was looked at.
    if (files[i].state == PageSources::State::kEmbedded && !shown[i].regular) {
      files[i].state = PageSources::State::kLeftOut;
    } else if (files[i].state == PageSources::State::kEmbedded && shown[i].error) {
      files[i].state = PageSources::State::kUnreadable;
      files[i].error = shown[i].error;
    }
    sources.states.push_back(files[i].state);
    if (files[i].state != PageSources::State::kEmbedded) {
      tell_not_read(console, full[i], files[i]);
      failed = true;
      continue;
    }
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
    // lengths has no entry for unreadable files, so it needs its own index: embedded, unreadable,
    // embedded with lengths 5 and 9 writes state, 5, state, state, 9.
    if (state == PageSources::State::kEmbedded) append_number(data, sources.lengths[embedded++]);
  }
  append_number(data, sources.chunks.size());
  for (const PageSources::Chunk& chunk : sources.chunks) {
    append_number(data, chunk.files);
    append_number(data, chunk.packed);
  }
}

}  // namespace callview
