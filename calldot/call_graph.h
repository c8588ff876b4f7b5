// The call graph read from call lists: one entry per distinct name, one edge
// per distinct caller and callee pair, and for each defined name the source
// file of its first definition.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/text_stream.h"

namespace calldot {

using NameId = std::uint32_t;
using FileId = std::uint32_t;
constexpr FileId kNoFile = UINT32_MAX;
constexpr NameId kNoName = UINT32_MAX;

struct Edge {
  NameId caller;
  NameId callee;
};

// Interns strings: each distinct text is stored once and gets the next id.
class StringTable {
 public:
  // The id of text, adding it when it is new.
  std::uint32_t intern(std::string_view text);
  // The id of text, or UINT32_MAX when it was never added.
  std::uint32_t find(std::string_view text) const;
  std::string_view text(std::uint32_t id) const { return *texts_[id]; }
  std::size_t size() const { return texts_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> ids_;
  std::vector<const std::string*> texts_;  // the map's keys, which never move
};

class CallGraph {
 public:
  // The three kinds of call-list line.
  void add_file(std::string_view file_name);
  void add_definition(std::string_view name);
  void add_call(std::string_view name);

  std::size_t name_count() const { return names_.size(); }
  std::string_view name(NameId id) const { return names_.text(id); }
  // kNoName when the name never stood in a definition or call line.
  NameId find_name(std::string_view name) const { return names_.find(name); }
  bool is_defined(NameId id) const { return home_file_[id] != kNotDefined; }
  // The file of the name's first definition; kNoFile when it came before
  // every file line or was never defined.
  FileId home_file(NameId id) const { return is_defined(id) ? home_file_[id] : kNoFile; }

  std::size_t file_count() const { return files_.size(); }
  std::string_view file_name(FileId id) const { return files_.text(id); }

  // The distinct edges, in no particular order.
  std::vector<Edge> edges() const;

 private:
  static constexpr FileId kNotDefined = UINT32_MAX - 1;

  NameId intern_name(std::string_view name);

  StringTable names_;
  StringTable files_;
  std::vector<FileId> home_file_;  // per name: kNotDefined, kNoFile or a file
  std::unordered_set<std::uint64_t> edge_keys_;
  NameId current_caller_ = kNoName;  // the last definition line read
  FileId current_file_ = kNoFile;
};

// Reads one call list to its end: lines are taken in pieces of at most 511
// bytes, each classified by its first byte.
void read_call_list(common::TextStream& in, CallGraph& graph);

}  // namespace calldot
