// Where each byte of a text came from in the document source, kept compactly: the passes
// of the encoder hold a position for every byte of texts of up to millions of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace folio {

/// Where a character of the document came from: 1-based line and column of the input file.
/// Columns count characters (UTF-8 sequences, or bytes for code page 437 input); a TAB is
/// one column here. Line 0 stands for the command line (the --title text).
struct SourcePos {
  int line = 1;
  int column = 1;
  bool tabStop = false;  ///< a TAB typed as such in UTF-8 input: it moves to a tab stop

  bool operator==(const SourcePos&) const = default;
};

/// The positions of a text's bytes, one for each, as runs: in a run each column takes the
/// same number of bytes (one for plain letters, two for a character of two bytes, eight
/// for the spaces of a TAB), so that a text costs some bytes for each line and each change
/// of pattern, not for each byte. Reading is fastest for bytes in order. Columns past
/// kMaxColumn (a line longer than any source folio-pack reads) are kept as kMaxColumn.
class SourceMap {
 public:
  static constexpr int kMaxColumn = (1 << 26) - 1;

  SourceMap() = default;
  SourceMap(const SourceMap&) = default;
  SourceMap& operator=(const SourceMap&) = default;
  /// A map moved from is empty.
  SourceMap(SourceMap&& m) noexcept { *this = std::move(m); }
  SourceMap& operator=(SourceMap&& m) noexcept {
    runs_ = std::move(m.runs_);
    m.runs_.clear();
    size_ = std::exchange(m.size_, 0);
    last_ = std::exchange(m.last_, 0);
    return *this;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// The position of byte `i` (< size()).
  SourcePos operator[](size_t i) const {
    const bool inLast = last_ < runs_.size() && runs_[last_].start <= i &&
                        (last_ + 1 == runs_.size() || i < runs_[last_ + 1].start);
    return At(runs_[inLast ? last_ : Find(i)], i);
  }
  void push_back(SourcePos pos);
  void pop_back();
  /// Room for a map of about as many runs as `m`: a pass that writes its input again with
  /// few changes then grows its map once.
  void ReserveLike(const SourceMap& m) { runs_.reserve(m.runs_.size() + m.runs_.size() / 16); }
  void ShrinkToFit() { runs_.shrink_to_fit(); }

 private:
  struct Run {
    uint32_t start;  // the index of its first byte
    int32_t line;
    uint32_t column : 26;  // the column of its first byte
    uint32_t per : 5;      // bytes for each column
    uint32_t tabStop : 1;
  };
  static constexpr unsigned kMaxPer = 31;
  static SourcePos At(const Run& r, size_t i) {
    const size_t k = i - r.start;
    return {r.line, static_cast<int>(r.column + (r.per == 1 ? k : k / r.per)), r.tabStop != 0};
  }
  size_t Find(size_t i) const;

  std::vector<Run> runs_;
  size_t size_ = 0;
  mutable size_t last_ = 0;  // the run read last: the next read is most likely in it
};

}  // namespace folio
