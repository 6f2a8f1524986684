// The frame writer's cursor moves, chosen by rule (line feed, carriage return and the
// cells written again, a forward move, the absolute position), and its scrolls.
#include "terminal/frame_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace folio {

constexpr int kMaxRewrite = 12;  // cells written again at most instead of moving over them

// ---- moves put together ----

void FrameWriter::Bytes::Add(std::string_view s) {
  ok = ok && length + s.size() <= sizeof data;
  if (!ok) return;
  std::memcpy(data + length, s.data(), s.size());
  length += static_cast<int>(s.size());
}

void FrameWriter::Bytes::Repeat(std::string_view s, int n) {
  ok = ok && !s.empty();
  for (int i = 0; i < n && ok; ++i) Add(s);
}

void FrameWriter::Bytes::AddCap(const std::string& cap, int p1, int p2) {
  ok = ok && !cap.empty();
  Add(ExpandCap(cap, p1, p2));
}

// ---- cursor motion ----

bool FrameWriter::VerticalSafe(int from, int to) const {
  const Modes& m = modes_;
  if (!m.regionKnown) return false;
  // Relative moves stop at the scroll region's margins (and line feed scrolls there).
  if (to > from) return !(from <= m.bottom && to > m.bottom);
  return !(from >= m.top && to < m.top);
}

// The cells `from`..`to` - 1 of `row` written again, where the terminal shows them already
// and they all are in the current pen and character set.
bool FrameWriter::Rewrite(int row, int from, int to, const Cell* wantRow, Bytes* out) const {
  const Modes& m = modes_;
  if (wantRow == nullptr || known_[row] == kRowUnknown || to - from > kMaxRewrite ||
      to > drawCols_ || !m.penKnown)
    return false;
  for (int k = from; k < to; ++k) {
    // The halves of a two-column character cannot be written one by one.
    if (!(shown_[row * kColumns + k] == wantRow[k]) || wantRow[k].kind >= kWideLeftCell)
      return false;
    const Glyph& g = looks_.GlyphOf(wantRow[k]);
    if (!(looks_.Of(wantRow[k].attr).pen == m.pen)) return false;
    if (!g.neutral && (!m.acsKnown || g.acs != m.acs)) return false;
    out->Add({g.bytes, g.length});
  }
  return out->ok;
}

// One step by `one`, else `n` by the parametrised `many` (`one` where that is missing).
void FrameWriter::Step(const std::string& one, const std::string& many, int n, Bytes* out) {
  if (n == 1 && !one.empty()) {
    out->Add(one);
  } else if (!many.empty()) {
    out->AddCap(many, n);
  } else {
    out->Repeat(one, n);
  }
}

// To column `to` of `row` once the row is reached: one step back; from the cursor when
// that is left of it, the cells between written again where that is shorter than a
// forward move; from further right, a carriage return and the same, unless the column's
// absolute position is shorter.
void FrameWriter::HorizontalMove(int row, int to, const Cell* wantRow, Bytes* out) const {
  const Modes& m = modes_;
  if (m.colKnown && m.col == to) return;
  if (m.colKnown && to == m.col - 1 && caps_.Has(Cap::kCub1)) return out->Add(caps_[Cap::kCub1]);
  const bool back = !m.colKnown || to < m.col;
  const int from = back ? 0 : m.col;
  Bytes forward;
  if (back) forward.Add(caps_[Cap::kCr]);
  forward.ok = !back || caps_.Has(Cap::kCr);
  Bytes rewritten = forward;
  if (to > from) Step(caps_[Cap::kCuf1], caps_[Cap::kCuf], to - from, &forward);
  if (to > from && Rewrite(row, from, to, wantRow, &rewritten) &&
      (!forward.ok || rewritten.length < forward.length))
    forward = rewritten;
  if (back && caps_.Has(Cap::kHpa)) {
    Bytes column;
    column.AddCap(caps_[Cap::kHpa], to);
    if (!forward.ok || column.length < forward.length) forward = column;
  }
  out->Add(forward.View());
  out->ok = out->ok && forward.ok;
}

// By rule: the row by a line feed (one down) or a relative move where the scroll region
// allows it, then the column (see HorizontalMove); the absolute position where that is
// shorter or nothing else can get there.
FrameWriter::Bytes FrameWriter::MoveBytes(int row, int col, const Cell* wantRow) const {
  const Modes& m = modes_;
  Bytes absolute;
  if (m.rowKnown && m.colKnown && m.row == row && m.col == col) return absolute;
  if (row == 0 && col == 0 && caps_.Has(Cap::kHome)) {
    absolute.Add(caps_[Cap::kHome]);
  } else {
    absolute.AddCap(caps_[Cap::kCup], row, col);
  }
  if (!m.rowKnown || (row != m.row && !VerticalSafe(m.row, row))) return absolute;
  Bytes relative;
  if (row > m.row) Step(caps_[Cap::kCud1], caps_[Cap::kCud], row - m.row, &relative);
  if (row < m.row) Step(caps_[Cap::kCuu1], caps_[Cap::kCuu], m.row - row, &relative);
  if (relative.ok) HorizontalMove(row, col, wantRow, &relative);
  return relative.ok && (!absolute.ok || relative.length < absolute.length) ? relative : absolute;
}

void FrameWriter::MoveTo(int row, int col, const Cell* wantRow) {
  const Bytes move = MoveBytes(row, col, wantRow);
  if (move.ok) {
    Put(move.View());
  } else {
    // An absolute move longer than a Bytes holds: written out as it is.
    PutCap(Cap::kCup, row, col);
  }
  modes_.row = row;
  modes_.col = col;
  modes_.rowKnown = modes_.colKnown = true;
}

// ---- scrolling ----

void FrameWriter::Scrolled(int top, int bottom, int delta) {
  if (!entered_ || needClear_) return;  // the next frame draws everything anyway
  if (top < 1 || top > bottom || delta == 0) return;
  ScrollOp op{top - 1, bottom - 1, delta};
  if (op.bottom >= modelRows_) return;  // not all on the terminal: those rows are rewritten
  // The model follows whatever the terminal is made to do, so a hint left out only costs
  // bytes: beyond the last slot the rows are written instead.
  if (pendingCount_ < kMaxPending) pending_[pendingCount_++] = op;
}

void FrameWriter::ShiftModel(const ScrollOp& op, bool erased, uint8_t blankAttr) {
  const int n = std::min(std::abs(op.delta), op.bottom - op.top + 1);
  auto row = [&](int r) { return &shown_[r * kColumns]; };
  const int moved = op.bottom - op.top + 1 - n;
  const int from = op.delta < 0 ? op.top + n : op.top;
  const int to = op.delta < 0 ? op.top : op.top + n;
  std::memmove(row(to), row(from), sizeof(Cell) * kColumns * static_cast<size_t>(moved));
  std::memmove(&known_[to], &known_[from], sizeof known_[0] * static_cast<size_t>(moved));
  const int freed = op.delta < 0 ? op.bottom - n + 1 : op.top;
  std::fill_n(row(freed), kColumns * n, Cell{' ', blankAttr});
  std::fill_n(&known_[freed], n, erased ? kRowKnown : kRowUnknown);
}

// Lines move between the cursor and the bottom of the whole screen: the lines are taken
// out at one end of the block and new ones put in at the other.
void FrameWriter::ScrollLines(const ScrollOp& op, int n) {
  ResetRegion();
  auto lines = [&](int row, Cap many, Cap one) {
    MoveTo(row, modes_.colKnown ? modes_.col : 0, nullptr);
    Bytes b;
    b.AddCap(caps_[many], n);
    if (b.ok) {
      Put(b.View());
    } else {
      for (int i = 0; i < n; ++i) Put(caps_[one]);  // as many as it takes
    }
    modes_.colKnown = false;
  };
  const bool below = op.bottom < rows_ - 1;
  if (op.delta < 0) {
    lines(op.top, Cap::kDl, Cap::kDl1);
    if (below) lines(op.bottom - n + 1, Cap::kIl, Cap::kIl1);
  } else {
    if (below) lines(op.bottom - n + 1, Cap::kDl, Cap::kDl1);
    lines(op.top, Cap::kIl, Cap::kIl1);
  }
}

// Scrolls the terminal as the viewer scrolled its cells: in a scroll region (the shorter
// of one parametrised scroll and line feeds or reverse ones at the margin), else by
// deleting and inserting lines; a terminal that can do neither gets the rows written.
void FrameWriter::Scroll(const ScrollOp& op, uint8_t blankAttr) {
  Modes& m = modes_;
  const int n = std::min(std::abs(op.delta), op.bottom - op.top + 1);
  const bool up = op.delta < 0;
  const std::string& one = up ? caps_[Cap::kInd] : caps_[Cap::kRi];
  const bool region =
      !caps_[Cap::kCsr].empty() && (!caps_[up ? Cap::kIndn : Cap::kRin].empty() || !one.empty());
  const bool lines = (!caps_[Cap::kDl].empty() || !caps_[Cap::kDl1].empty()) &&
                     (!caps_[Cap::kIl].empty() || !caps_[Cap::kIl1].empty());
  if (!region && !lines) return;
  const Look& blank = looks_.Of(blankAttr);
  // New lines come in the current background (where the terminal erases in colour).
  if (blank.erasable) SetPen(blank.pen);
  if (region) {
    if (!m.regionKnown || m.top != op.top || m.bottom != op.bottom) PutCsr(op.top, op.bottom);
    const int margin = up ? op.bottom : op.top;
    const int column = m.colKnown ? m.col : 0;
    Bytes byParam, atMargin = MoveBytes(margin, column, nullptr);
    byParam.AddCap(caps_[up ? Cap::kIndn : Cap::kRin], n);
    atMargin.Repeat(one, n);
    if (byParam.ok && (!atMargin.ok || byParam.length <= atMargin.length)) {
      Put(byParam.View());
    } else {
      MoveTo(margin, column, nullptr);
      for (int i = 0; i < n; ++i) Put(one);
    }
  } else {
    ScrollLines(op, n);
  }
  ShiftModel(op, blank.erasable, blankAttr);
}

}  // namespace folio
