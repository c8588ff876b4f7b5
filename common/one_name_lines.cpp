#include "common/one_name_lines.h"

#include <algorithm>

#include "common/call_list.h"
#include "common/field_links.h"

namespace function_graph {

using located_list::Line;

OneNameLines::OneNameLines(Builder& builder, std::string_view query, Question question)
    : builder_(builder), question_(question) {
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

void OneNameLines::mark_seen(common::NameId id) {
  if (id >= seen_.size()) seen_.resize(std::max<std::size_t>(2 * std::size_t{id}, 64));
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

void OneNameLines::keep_in_body(const Line& line) {
  if (pending_) {
    // The body's definition goes first, where it stands.
    const Skipped& definition = skipped_.back();
    std::string_view name = called_.text(definition.name);
    seen_[definition.name].in_graph = true;
    kept_.push_back({Line::kDefinition, definition.is_static, definition.is_macro, definition.line,
                     static_cast<std::uint32_t>(name.size()), name.data(), common::NameTable::kNoHash});
    skipped_.pop_back();
    pending_ = false;
    builder_in_body_ = true;
  }
  keep(line);
}

void OneNameLines::mark_in_graph(common::NameId id) {
  if (id >= seen_.size()) seen_.resize(std::max<std::size_t>(2 * std::size_t{id}, 64));
  seen_[id].in_graph = true;
}

void OneNameLines::take(const Line& line, common::NameId id) {
  bool asked = id != common::NameTable::kNoName ? id < asked_.size() : line.kind != Line::kFile && is_asked(line);
  if (id != common::NameTable::kNoName) mark_seen(id);
  switch (line.kind) {
    case Line::kFile:
      current_file_ = files_.intern(line.text());
      in_body_ = in_asked_body_ = pending_ = builder_in_body_ = false;
      keep(line);
      return;
    case Line::kDefinition:
      define(id);
      in_body_ = true;
      in_asked_body_ = asked && question_ == Question::kCallees;
      // Before the first file line no file line can be written later to
      // put a line there: those lines are kept where they stand.
      if (asked || current_file_ == kBeforeFiles) {
        seen_[id].in_graph = true;
        keep(line);
        pending_ = false;
        builder_in_body_ = true;
      } else {
        skipped_.push_back({id, current_file_, line.line, line.is_static, line.is_macro});
        pending_ = true;
      }
      return;
    case Line::kFileReference:
      // It ends the body that the builder is in.
      if (asked || builder_in_body_) keep(line);
      in_body_ = in_asked_body_ = pending_ = builder_in_body_ = false;
      return;
    case Line::kCall:
      if (asked || in_asked_body_ || current_file_ == kBeforeFiles) {
        mark_in_graph(id != common::NameTable::kNoName ? id : called_.intern(line.text()));
        keep_in_body(line);
      } else if (question_ != Question::kDefinitions) {
        call(id);
      }
      return;
    case Line::kReference:
      if (asked || in_asked_body_) {
        mark_in_graph(called_.intern(line.text()));
        keep_in_body(line);
      }
      return;
    // Field records are kept whole: which of them link a call through a
    // field to the name is known only once all are read. A store's
    // function is linked as a reference from its file, so its definitions
    // are wanted; a call through a field has its caller.
    case Line::kFieldType:
    case Line::kTypeAlias: keep(line); return;
    case Line::kFieldStore:
      mark_in_graph(called_.intern(field_links::Records::stored_name(line.text())));
      keep(line);
      return;
    case Line::kFieldCall: keep_in_body(line); return;
    // Every include line counts for what the files see; like any line
    // without a tab it ends the body before it.
    case Line::kInclude:
      keep(line);
      in_body_ = in_asked_body_ = pending_ = builder_in_body_ = false;
      return;
  }
}

void OneNameLines::add_lines(std::span<const Line> lines) {
  call_list::intern_names(
      called_, lines,
      [this](const Line& line) {
        return line.kind == Line::kDefinition || (line.kind == Line::kCall && question_ != Question::kDefinitions);
      },
      [&](const Line& line, common::NameId id) { take(line, id); });
  if (kept_.empty()) return;
  builder_.add_lines(kept_);
  kept_.clear();
}

void OneNameLines::add_file_line(std::uint32_t file) {
  std::string_view path = files_.text(file);
  kept_.push_back({Line::kFile, false, false, located_list::kNoLine, static_cast<std::uint32_t>(path.size()),
                   path.data(), common::NameTable::kNoHash});
}

void OneNameLines::finish() {
  // The definitions of the names in the graph that stand in no body it
  // was given: where a name is defined, and whether static, is all that
  // links a line and shows a name.
  for (const Skipped& definition : skipped_) {
    if (!seen_[definition.name].in_graph) continue;
    add_file_line(definition.file);
    std::string_view name = called_.text(definition.name);
    kept_.push_back({Line::kDefinition, definition.is_static, definition.is_macro, definition.line,
                     static_cast<std::uint32_t>(name.size()), name.data(), common::NameTable::kNoHash});
  }
  for (common::NameId id = static_cast<common::NameId>(asked_.size()); id < seen_.size(); ++id) {
    const Seen& seen = seen_[id];
    if (!seen.in_graph || seen.defined_in == kNoFile || seen.defined_in == kSeveralFiles) continue;
    std::uint32_t elsewhere = seen.first_caller_file != seen.defined_in ? seen.first_caller_file : seen.other_caller_file;
    if (elsewhere == kNoFile) continue;
    add_file_line(elsewhere);
    std::string_view name = called_.text(id);
    kept_.push_back({Line::kCall, false, false, located_list::kNoLine, static_cast<std::uint32_t>(name.size()),
                     name.data(), common::NameTable::kNoHash});
  }
  builder_.add_lines(kept_);
  kept_.clear();
}

}  // namespace function_graph
