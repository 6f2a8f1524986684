// The positions of a text's bytes, as runs.
#include "encode/source_map.h"

#include <algorithm>

namespace folio {

size_t SourceMap::Find(size_t i) const {
  // Most often the run after the last one read.
  const size_t next = last_ + 1;
  if (next < runs_.size() && runs_[next].start <= i &&
      (next + 1 == runs_.size() || i < runs_[next + 1].start))
    return last_ = next;
  auto after = std::upper_bound(runs_.begin(), runs_.end(), i,
                                [](size_t k, const Run& r) { return k < r.start; });
  last_ = static_cast<size_t>(after - runs_.begin()) - 1;
  return last_;
}

void SourceMap::push_back(SourcePos pos) {
  pos.column = std::clamp(pos.column, 0, kMaxColumn);
  if (!runs_.empty()) {
    Run& r = runs_.back();
    const size_t n = size_ - r.start;  // the bytes in the run so far
    if (pos.line == r.line && pos.tabStop == (r.tabStop != 0)) {
      if (pos == At(r, size_)) {
        ++size_;
        return;
      }
      // Every byte so far in the first column, and this one too: a column takes more bytes.
      if (static_cast<unsigned>(pos.column) == r.column && n == r.per && r.per < kMaxPer) {
        ++r.per;
        ++size_;
        return;
      }
    }
  }
  runs_.push_back(
      {static_cast<uint32_t>(size_), pos.line, static_cast<uint32_t>(pos.column), 1, pos.tabStop});
  ++size_;
}

void SourceMap::pop_back() {
  --size_;
  if (runs_.back().start == size_) runs_.pop_back();
  last_ = std::min(last_, runs_.empty() ? 0 : runs_.size() - 1);
}

}  // namespace folio
