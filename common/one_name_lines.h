// The lines of located call lists that a question about one name needs:
// a sink in front of a function_graph::Builder that hands it only those,
// so that the graph it builds gives the same answer about the name as the
// graph of every line, for a fraction of the work.
//
// The builder is given:
// - every file line;
// - the definition lines of the name, and of each name that a query
//   "name (file)" may stand for (each part before a " (");
// - every other definition line whose body holds a line it is given, where
//   it stands; the other definitions of the names in the graph after the
//   last line (where a name is defined, and whether static, is all that
//   links a line to it and shows the name);
// - a reference at file scope that ends a body the builder is in;
// - every line of the asked names, and for Question::kCallees every line
//   in the bodies of their functions;
// - every definition and call line before the first file line, since no
//   file line can be written later to put a line there;
// - every field record, and the definitions of the functions stored;
// - every include line;
// - for a name in the graph defined in one file only and called from
//   another one, one of those calls (without its line number): it makes
//   the library name of it, which makes its function one of two nodes,
//   shown with its file.
// Every other line goes; what it would change in the graph (other names'
// nodes, calls and pairs) no answer about the asked names reads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/function_graph.h"
#include "common/located_list.h"
#include "common/name_table.h"

namespace function_graph {

class OneNameLines final : public located_list::LineSink {
 public:
  // What is asked of the name: where it is called (the callers are shown),
  // where it is defined (only the name's own nodes matter, so other names'
  // calls are not even looked up), or what its functions call.
  enum class Question { kCallSites, kDefinitions, kCallees };
  OneNameLines(Builder& builder, std::string_view query, Question question);

  void add_lines(std::span<const located_list::Line> lines) override;
  std::optional<common::NameHasher> name_hasher() const override { return called_.hasher(); }
  bool wants_fields() const override { return builder_.wants_fields(); }
  // A reference line's name is only compared with the asked ones.
  bool wants_reference_hashes() const override { return false; }
  // Hands the builder the calls that make library names; call once, after
  // the last line and before building.
  void finish();

 private:
  static constexpr std::uint32_t kNoFile = UINT32_MAX;
  static constexpr std::uint32_t kSeveralFiles = UINT32_MAX - 1;
  static constexpr std::uint32_t kBeforeFiles = UINT32_MAX - 2;  // the file of lines before the first file line
  // What the run tells of a name: the file it is defined in (kNoFile
  // while it has no definition, kSeveralFiles once two files define it)
  // and a file that calls it from elsewhere.
  struct Seen {
    std::uint32_t defined_in = kNoFile;
    std::uint32_t first_caller_file = kNoFile;
    std::uint32_t other_caller_file = kNoFile;  // one that is not first_caller_file
    bool in_graph = false;                      // a line of it was given to the builder
  };
  // A definition line not given to the builder (yet).
  struct Skipped {
    common::NameId name;
    std::uint32_t file;
    located_list::LineNumber line;
    bool is_static;
    bool is_macro;
  };

  bool is_asked(const located_list::Line& line) const;
  void take(const located_list::Line& line, common::NameId id);
  void define(common::NameId id);
  void call(common::NameId id);
  void mark_seen(common::NameId id);
  void mark_in_graph(common::NameId id);
  // Keeps a line of a body: its definition first, where it was skipped.
  void keep_in_body(const located_list::Line& line);
  void add_file_line(std::uint32_t file);
  // The line for the builder, without the hash made under this sink's
  // key, which the builder's table could not tell from one of its own.
  void keep(const located_list::Line& line) {
    kept_.push_back(line);
    kept_.back().hash = common::NameTable::kNoHash;
  }

  Builder& builder_;
  Question question_;
  std::vector<std::string> asked_;  // the names the query may stand for
  common::NameTable called_;  // the names of definition and call lines
  common::NameTable files_;
  std::vector<Seen> seen_;  // by name id in called_
  std::uint32_t current_file_ = kBeforeFiles;
  bool in_body_ = false;        // since a definition line, until a file line or a reference at file scope
  bool in_asked_body_ = false;  // the same for a definition of an asked name
  bool pending_ = false;         // in a body whose definition is the last of skipped_
  bool builder_in_body_ = false; // the builder's last definition line still has a body
  std::vector<Skipped> skipped_;
  std::vector<located_list::Line> kept_;
};

}  // namespace function_graph
