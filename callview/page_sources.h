// The source files of a located page: read from the source folder, shown
// as the page shows names (invalid UTF-8 as \xHH), and deflated in chunks
// of neighbouring files (which share much text), each chunk in base64 of
// its own, for the page to unpack a chunk with the browser's
// DecompressionStream when a view first needs one of its files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/output.h"

namespace callview {

// Past this many bytes of sources the page is written without them: a
// page much larger is one that a browser may not open.
constexpr std::uint64_t kSourceLimit = std::uint64_t{256} << 20;

struct SourceFolder {
  std::string path;  // the folder that the list's paths are relative to
  // Given by the user: every file that cannot be read is told. The
  // default folder counts only when some file of the list is found there.
  bool given = false;
};

struct PageSources {
  enum class Kind : std::uint8_t { kNone = 0, kEmbedded = 1, kLeftOut = 2 };
  // kLeftOut: not a regular file inside the folder, once links are
  // resolved (a path out of it, a link that leads out of it, a pipe, a
  // device); such a file is never read.
  enum class State : std::uint8_t { kMissing = 0, kEmbedded = 1, kUnreadable = 2, kLeftOut = 3 };
  Kind kind = Kind::kNone;
  std::uint64_t total = 0;  // bytes of the files found
  std::vector<State> states;  // by file, in the order given
  std::vector<std::uint64_t> lengths;  // of each embedded file as shown, in bytes
  struct Chunk {
    std::uint64_t files;   // embedded files in it, in order
    std::uint64_t packed;  // bytes of its deflate stream
  };
  std::vector<Chunk> chunks;
  std::string base64;  // every chunk's stream in base64, one after the other
};

// A chunk is closed once it holds this many bytes.
constexpr std::size_t kSourceChunk = std::size_t{256} << 10;

// Reads the files (paths as the list gives them, relative to the folder
// unless absolute) on several threads, only those inside the folder;
// tells on the console each file that cannot be read or is left out, and
// the sources left out past the limit. `failed` is set when a file could
// not be read or was left out.
PageSources read_sources(const std::vector<std::string_view>& paths, const SourceFolder& folder,
                         common::Console& console, bool& failed, std::uint64_t limit = kSourceLimit);

// The sources' part of the page's data (see page.js).
void append_sources_part(std::string& data, const PageSources& sources);

}  // namespace callview
