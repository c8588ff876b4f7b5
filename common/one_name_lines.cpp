#include "common/one_name_lines.h"

#include <algorithm>

#include "common/call_list.h"

namespace function_graph {

using located_list::Line;

OneNameLines::OneNameLines(Builder& builder, std::string_view query, Body body) : builder_(builder), body_(body) {
  asked_.emplace_back(query);
  // A name holds no blank, but a plain line's may: each split of the query
  // at " (" is a name that it may stand for.
  if (query.ends_with(')'))
    for (std::size_t open = query.find(" ("); open != std::string_view::npos; open = query.find(" (", open + 1))
      asked_.emplace_back(query.substr(0, open));
  // The asked names come first in the table: their ids are the lowest.
  for (const std::string& name : asked_) called_.intern(name);
}

bool OneNameLines::is_asked(const Line& line) const {
  return std::find(asked_.begin(), asked_.end(), line.text()) != asked_.end();
}

void OneNameLines::define(common::NameId id) {
  Seen& seen = seen_[id];
  if (seen.defined_in == kNoFile) seen.defined_in = current_file_;
  else if (seen.defined_in != current_file_) seen.defined_in = kSeveralFiles;
}

void OneNameLines::call(common::NameId id) {
  Seen& seen = seen_[id];
  if (seen.first_caller_file == kNoFile) seen.first_caller_file = current_file_;
  else if (seen.first_caller_file != current_file_) seen.other_caller_file = current_file_;
}

void OneNameLines::take(const Line& line, common::NameId id) {
  bool asked = id != common::NameTable::kNoName ? id < asked_.size() : line.kind != Line::kFile && is_asked(line);
  if (id != common::NameTable::kNoName && id >= seen_.size()) seen_.resize(std::max<std::size_t>(2 * id, 64));
  switch (line.kind) {
    case Line::kFile:
      current_file_ = files_.intern(line.text());
      in_body_ = in_asked_body_ = false;
      keep(line);
      return;
    case Line::kDefinition:
      define(id);
      in_body_ = true;
      in_asked_body_ = asked;
      keep(line);
      return;
    case Line::kFileReference:
      if (asked || in_body_) keep(line);
      in_body_ = in_asked_body_ = false;
      return;
    case Line::kCall:
      // Before the first file line the calls are kept: no file line can
      // be written later to put a call there.
      if (asked || in_asked_body_ || current_file_ == kBeforeFiles) keep(line);
      else call(id);
      return;
    case Line::kReference:
      if (asked || in_asked_body_) keep(line);
      return;
  }
}

void OneNameLines::add_lines(std::span<const Line> lines) {
  call_list::intern_names(
      called_, lines, [](const Line& line) { return line.kind == Line::kDefinition || line.kind == Line::kCall; },
      [&](const Line& line, common::NameId id) { take(line, id); });
  if (kept_.empty()) return;
  builder_.add_lines(kept_);
  kept_.clear();
}

void OneNameLines::finish() {
  for (common::NameId id = static_cast<common::NameId>(asked_.size()); id < called_.size() && id < seen_.size(); ++id) {
    const Seen& seen = seen_[id];
    if (seen.defined_in == kNoFile || seen.defined_in == kSeveralFiles) continue;
    std::uint32_t elsewhere = seen.first_caller_file != seen.defined_in ? seen.first_caller_file : seen.other_caller_file;
    if (elsewhere == kNoFile) continue;
    std::string_view path = files_.text(elsewhere);
    std::string_view name = called_.text(id);
    kept_.push_back({Line::kFile, false, false, located_list::kNoLine, static_cast<std::uint32_t>(path.size()),
                     path.data(), common::NameTable::kNoHash});
    kept_.push_back({Line::kCall, false, false, located_list::kNoLine, static_cast<std::uint32_t>(name.size()),
                     name.data(), common::NameTable::kNoHash});
  }
  builder_.add_lines(kept_);
  kept_.clear();
}

}  // namespace function_graph
