// The passes that make a text's lines fit the reader: TABs moved to tab stops, and lines
// wider than the screen wrapped at spaces. Both keep a map from the old text to the new,
// so that what points into the text (anchors, links) can follow.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "encode/encoder.h"

namespace folio {

/// The places in a text that must follow a pass that moves its bytes (anchors, links): each
/// an index into the pass's input, in order, set to the index in its output of that byte
/// or of what took its place (the CR of a wrap for a space dropped there); the input's size
/// becomes the output's.
class Places {
 public:
  Places() = default;
  /// `places` in the order of their values.
  explicit Places(std::vector<size_t*> places) : places_(std::move(places)) {}
  /// Before a pass.
  void Start() { next_ = 0; }
  /// Input byte `from` is now at `to`; a pass tells each input byte in order, then the size.
  void Moved(size_t from, size_t to) {
    for (; next_ < places_.size() && *places_[next_] <= from; ++next_) *places_[next_] = to;
  }

 private:
  std::vector<size_t*> places_;
  size_t next_ = 0;
};

/// Expands every TAB typed as such (SourcePos::tabStop) into the spaces up to the next
/// multiple of 8 columns, as a terminal does. Style codes and links take no column; the
/// title counts from the character after its marker. Returns the number of TABs expanded.
int ExpandTabs(const SourcedText& in, SourcedText* out, Places* where);

/// Wraps each line of the body wider than 80 columns at its spaces. A continuation starts
/// with the line's leading indent (none when that would leave less than 20 columns); a
/// word wider than the room is cut. Style codes and links take no column and stay with the
/// text they touch: an opening code and a link go to the row of the text after them, a
/// closing code stays with the text before it; an emphasis open at a break is closed before
/// it and opened again on the next row. Spaces past column 80 are dropped. The title line
/// is left as it is. Returns the number of lines wrapped.
/// In an extended document `leads` marks the lead bytes: a two-column character's two bytes
/// stay on one row.
int WrapLines(const SourcedText& in, SourcedText* out, Places* where,
              const std::array<bool, 256>* leads = nullptr);

}  // namespace folio
