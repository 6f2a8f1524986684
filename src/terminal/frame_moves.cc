// The frame writer's cursor moves, chosen by rule (line feed, carriage return and the
// cells written again, a forward move, the absolute position), and its scrolls.
#include "terminal/frame_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace folio {

constexpr int kMaxRewrite = 3;  // bytes written again at most instead of a move over them

// ---- cursor motion ----

// Whether the cells `from`..`to` - 1 of `row` may be written again instead of a move over
// them: the terminal shows them already, they all are in the current pen and character set,
// and they take at most kMaxRewrite bytes (a forward move takes three or more).
bool FrameWriter::Rewritable(int row, int from, int to, const Cell* wantRow) const {
  const Modes& m = modes_;
  if (wantRow == nullptr || known_[row] == kRowUnknown || to > DrawCols() || !m.pen) return false;
  int bytes = 0;
  for (int k = from; k < to; ++k) {
    // The halves of a two-column character cannot be written one by one.
    if (shown_[row * kColumns + k] != wantRow[k] || wantRow[k].kind >= kWideLeftCell) return false;
    const Glyph& g = looks_.GlyphOf(wantRow[k]);
    if (looks_.Of(wantRow[k].attr).pen != m.pen) return false;
    if (!g.neutral && m.acs != g.acs) return false;
    bytes += g.length;
    if (bytes > kMaxRewrite) return false;
  }
  return true;
}

// `n` steps by `one` where they take at most four bytes (or the terminal has no `many`),
// else one move by the parametrised `many`.
void FrameWriter::Step(Cap one, Cap many, int n) {
  if (caps_.Has(many) && (!caps_.Has(one) || n * caps_[one].size() > 4)) return PutCap(many, n);
  for (int i = 0; i < n; ++i) Put(caps_[one]);
}

// To column `to` once the cursor is on its row: one step back; else from the cursor, or
// from the line's start (a carriage return) where the cursor is right of `to` or its column
// is not known, by the cells between written again (see Rewritable) or a forward move;
// the column's absolute position instead of a carriage return and a forward move.
void FrameWriter::MoveColumn(int row, int to, const Cell* wantRow) {
  const Modes& m = modes_;
  if (m.col == to) return;
  if (m.col == to + 1 && caps_.Has(Cap::kCub1)) return Put(caps_[Cap::kCub1]);
  const bool back = !m.col || to < *m.col;
  const int from = back ? 0 : *m.col;
  const bool rewrite = Rewritable(row, from, to, wantRow);
  if (back && caps_.Has(Cap::kHpa) && (!caps_.Has(Cap::kCr) || (to > 0 && !rewrite)))
    return PutCap(Cap::kHpa, to);
  if (back) Put(caps_[Cap::kCr]);
  for (int k = from; k < to && rewrite; ++k) {
    const Glyph& g = looks_.GlyphOf(wantRow[k]);
    Put({g.bytes, g.length});
  }
  if (to > from && !rewrite) Step(Cap::kCuf1, Cap::kCuf, to - from);
}

// By rule: the rows by relative moves where the scroll region allows them (they stop at
// its margins, and a line feed scrolls at the bottom one) and they are a few line feeds or
// the column then takes at most a carriage return (after one row, and cells written again)
// or one step back (but the top left corner has a string of its own), then the column (see
// MoveColumn); else the absolute position.
void FrameWriter::MoveTo(int row, int col, const Cell* wantRow) {
  Modes& m = modes_;
  const int at = m.row.value_or(row);  // not known: the move is absolute
  const int down = row - at;
  const Cap one = down > 0 ? Cap::kCud1 : Cap::kCuu1, many = down > 0 ? Cap::kCud : Cap::kCuu;
  const std::optional<Region>& r = m.region;
  const bool safe = r && !(at <= r->bottom && row > r->bottom) && !(at >= r->top && row < r->top) &&
                    (caps_.Has(one) || caps_.Has(many));
  const bool home = row == 0 && col == 0 && caps_.Has(Cap::kHome);
  const bool column = m.col == col || (m.col == col + 1 && caps_.Has(Cap::kCub1)) ||
                      (caps_.Has(Cap::kCr) && !home &&
                       (col == 0 || (std::abs(down) == 1 && Rewritable(row, 0, col, wantRow))));
  const bool feeds = down > 0 && down * caps_[Cap::kCud1].size() <= 4;
  const bool rows = down == 0 || (safe && (column || feeds));
  if (m.row && rows && caps_.Has(Cap::kCuf1) && (caps_.Has(Cap::kCr) || caps_.Has(Cap::kHpa))) {
    if (down != 0) Step(one, many, std::abs(down));
    MoveColumn(row, col, wantRow);
  } else if (home) {
    Put(caps_[Cap::kHome]);
  } else {
    PutCap(Cap::kCup, row, col);
  }
  m.row = row;
  m.col = col;
}

// ---- scrolling ----

void FrameWriter::Scrolled(int top, int bottom, int delta) {
  if (!entered_ || needClear_) return;  // the next frame draws everything anyway
  if (top < 1 || top > bottom || delta == 0) return;
  ScrollOp op{top - 1, bottom - 1, delta};
  if (op.bottom >= ModelRows()) return;  // not all on the terminal: those rows are rewritten
  // The model follows whatever the terminal is made to do, so a hint left out only costs
  // bytes: beyond the last slot the rows are written instead.
  if (pendingCount_ < kMaxPending) pending_[pendingCount_++] = op;
}

void FrameWriter::ShiftModel(const ScrollOp& op, int n, bool erased, uint8_t blankAttr) {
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
  // The scroll region back to the whole screen, where it is not that or not known.
  const Modes& m = modes_;
  if (caps_.Has(Cap::kCsr) && m.region != Region{0, rows_ - 1}) PutCsr(0, rows_ - 1);
  auto lines = [&](int row, Cap one, Cap many) {
    MoveTo(row, modes_.col.value_or(0), nullptr);
    Step(one, many, n);
    modes_.col.reset();
  };
  const bool below = op.bottom < rows_ - 1;
  if (op.delta < 0) {
    lines(op.top, Cap::kDl1, Cap::kDl);
    if (below) lines(op.bottom - n + 1, Cap::kIl1, Cap::kIl);
  } else {
    if (below) lines(op.bottom - n + 1, Cap::kDl1, Cap::kDl);
    lines(op.top, Cap::kIl1, Cap::kIl);
  }
}

// Scrolls the terminal as the viewer scrolled its cells: in a scroll region (one line feed
// or reverse one where the cursor is at the margin already, else one parametrised scroll
// where the terminal has it, else as many at the margin), else by deleting and inserting
// lines; a terminal that can do neither gets the rows written.
void FrameWriter::Scroll(const ScrollOp& op, uint8_t blankAttr) {
  Modes& m = modes_;
  const int n = std::min(std::abs(op.delta), op.bottom - op.top + 1);
  const bool up = op.delta < 0;
  const Cap one = up ? Cap::kInd : Cap::kRi, many = up ? Cap::kIndn : Cap::kRin;
  const bool region = caps_.Has(Cap::kCsr) && (caps_.Has(many) || caps_.Has(one));
  const bool lines = (caps_.Has(Cap::kDl) || caps_.Has(Cap::kDl1)) &&
                     (caps_.Has(Cap::kIl) || caps_.Has(Cap::kIl1));
  if (!region && !lines) return;
  const Look& blank = looks_.Of(blankAttr);
  // New lines come in the current background (where the terminal erases in colour).
  if (blank.erasable) SetPen(blank.pen);
  if (region) {
    if (m.region != Region{op.top, op.bottom}) PutCsr(op.top, op.bottom);
    const int margin = up ? op.bottom : op.top;
    // A line feed at the margin where the cursor is there or a line feed away.
    const int away = up && caps_[Cap::kCud1] == caps_[one] ? 1 : 0;
    const bool atMargin = m.row && *m.row <= margin && *m.row + away >= margin && n == 1;
    if (caps_.Has(many) && (!caps_.Has(one) || !atMargin)) {
      PutCap(many, n);
    } else {
      MoveTo(margin, m.col.value_or(0), nullptr);
      for (int i = 0; i < n; ++i) Put(caps_[one]);
    }
  } else {
    ScrollLines(op, n);
  }
  ShiftModel(op, n, blank.erasable, blankAttr);
}

}  // namespace folio
