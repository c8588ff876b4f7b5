// Lines of a plain call list longer than a piece. The reading takes such a
// line as several lines, each piece a name (or a file name) of its own, so
// the drawing holds a label cut where a piece ends; these are the cuts to
// tell the user of.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/call_list.h"
#include "common/output.h"

namespace calldot {

class LineCuts {
 public:
  // A cut line: its first piece's text and how many pieces it gave.
  struct Cut {
    call_list::Line::Kind kind;
    std::string first;
    std::size_t pieces;
  };
  // The most cuts told one by one; the rest are counted.
  static constexpr std::size_t kToldCuts = 10;

  // Each line of a stream, in input order.
  void add(const call_list::Line& line);
  // The end of a stream: its last piece goes on in no other.
  void end_stream();

  const std::vector<Cut>& told() const { return told_; }
  std::size_t count() const { return count_; }

  // A message on the console for each told cut, and one for the rest.
  void tell(common::Console& console) const;

 private:
  void end_cut();

  bool in_cut_ = false;  // the last piece filled a whole piece: the line goes on
  Cut current_{};
  std::vector<Cut> told_;
  std::size_t count_ = 0;
};

}  // namespace calldot
