// The frame writer: the viewer's scroll hints through a kept scroll region, then each
// changed row from its first to its last changed cell, its blank end erased, and pen
// changes as SGR differences; one write a frame.
#include "terminal/frame_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace folio {
namespace {

constexpr std::string_view kWheelOn = "\x1b[?1007h";
constexpr std::string_view kWheelOff = "\x1b[?1007l";
constexpr int kUnderlineCursor = 4;  // DECSCUSR shapes
constexpr int kDefaultCursor = 0;

// The cursor shape: terminfo's string, or DECSCUSR where it has none.
std::string CursorShape(const TermCaps& caps, int shape) {
  if (caps.Has(Cap::kSs)) return std::string(ExpandCap(caps[Cap::kSs], shape));
  return "\x1b[" + std::to_string(shape) + " q";
}

// About the bytes that turn `have` (null: not known) into the first `cols` cells of `want`:
// from the first to the last cell that differs.
int SpanCost(const Cell* have, const Cell* want, int cols) {
  if (have == nullptr) return cols;
  int first = 0, last = cols - 1;
  while (first <= last && have[first] == want[first]) ++first;
  while (last >= first && have[last] == want[last]) --last;
  return last - first + 1;
}

}  // namespace

// ---- set-up ----

void FrameWriter::Configure(const TermCaps& caps, const RenderSettings& settings, Sink sink,
                            void* context) {
  caps_ = caps;
  settings_ = settings;
  StripPadding(&caps_);
  if (caps_[Cap::kCnorm].empty())
    caps_[Cap::kCivis].clear();  // never hide what cannot be shown again
  BuildLooks(caps_, settings_, bright_, &looks_);
  sink_ = sink;
  sinkContext_ = context;
}

void FrameWriter::SetSize(int rows, int cols) {
  rows_ = std::max(rows, 1);
  cols_ = std::max(cols, 1);
  needClear_ = true;
  // The terminal may have reset its scroll region (where it has one), and moved the cursor.
  modes_.region = caps_.Has(Cap::kCsr) ? std::nullopt : std::optional(Region{0, rows_ - 1});
  modes_.row = modes_.col = std::nullopt;
}

void FrameWriter::SetWheel(bool on) {
  if (entered_ && on != settings_.wheel) Put(on ? kWheelOn : kWheelOff);
  settings_.wheel = on;
}

void FrameWriter::SetCodePage(const CodePage* page) {
  BuildDocumentGlyphs(page, &looks_);
  known_.fill(kRowUnknown);
}

void FrameWriter::SetBrightBackgrounds(bool on) {
  if (on == bright_) return;
  bright_ = on;
  BuildAttrLooks(caps_, settings_, bright_, &looks_);
  // Cells with bit 7 change their look: their rows are written again.
  for (int r = 0; r < ModelRows(); ++r)
    for (int c = 0; c < kColumns && known_[r] != kRowUnknown; ++c)
      if (shown_[r * kColumns + c].attr & 0x80) known_[r] = kRowUnknown;
}

// ---- output ----

void FrameWriter::Put(std::string_view s) {
  if (length_ + s.size() > buffer_.size()) Flush();
  if (s.size() > buffer_.size()) {
    sink_(sinkContext_, s.data(), s.size());
    return;
  }
  // Mostly a glyph or a short sequence: copied here rather than by a call.
  char* out = buffer_.data() + length_;
  for (size_t i = 0; i < s.size(); ++i) out[i] = s[i];
  length_ += s.size();
}

void FrameWriter::Flush() {
  if (length_ > 0) sink_(sinkContext_, buffer_.data(), length_);
  length_ = 0;
}

void FrameWriter::PutCsr(int top, int bottom) {
  PutCap(Cap::kCsr, top, bottom);
  modes_.region = Region{top, bottom};
  // Setting the region homes the cursor on some terminals and leaves it on others.
  modes_.row = modes_.col = std::nullopt;
}

void FrameWriter::SetPen(const Pen& pen) {
  Modes& m = modes_;
  if (m.pen == pen) return;
  PenChange change = ChangePen(looks_, m.pen ? &*m.pen : nullptr, pen);
  Put({change.bytes, change.length});
  if (change.endsAcs) m.acs = false;
  m.pen = pen;
}

void FrameWriter::SetAcs(bool on) {
  if (modes_.acs == on) return;
  Put(on ? caps_[Cap::kSmacs] : caps_[Cap::kRmacs]);
  modes_.acs = on;
}

// Writes the cell at `col` of `wantRow`, or both halves of a two-column character that
// starts there; returns the columns written.
int FrameWriter::WriteCell(int row, int col, const Cell* wantRow) {
  const Cell& cell = wantRow[col];
  const bool wide =
      cell.kind == kWideLeftCell && col + 1 < DrawCols() && wantRow[col + 1].kind == kWideRightCell;
  Glyph g = wide ? looks_.WideGlyph(cell, wantRow[col + 1]) : looks_.GlyphOf(cell);
  if (wide && g.length == 0) g = looks_.GlyphOf(Cell{' ', cell.attr});  // a blank look
  SetPen(looks_.Of(cell.attr).pen);
  if (!g.neutral) SetAcs(g.acs);
  Put({g.bytes, g.length});
  if (wide && g.length == 1) Put({g.bytes, g.length});  // the blank of both halves
  const int width = wide ? 2 : 1;
  for (int k = 0; k < width; ++k) shown_[row * kColumns + col + k] = wantRow[col + k];
  Modes& m = modes_;
  m.col = col + width;
  if (*m.col >= cols_) {
    if (!caps_.am) {
      m.col = cols_ - 1;
    } else {
      // Where a wrap leaves the cursor depends on the terminal more than on its
      // description (many that claim an immediate wrap delay it): not relied on.
      m.col.reset();
      if (!caps_.xenl) m.row.reset();
    }
  }
  return width;
}

// ---- drawing ----

void FrameWriter::Clear() {
  needClear_ = false;
  pendingCount_ = 0;  // scrolls of what is cleared away
  const Look& blank = looks_.Of(kBlankAttr);
  const bool cleared = caps_.Has(Cap::kClear);
  if (cleared) {
    SetPen(blank.pen);
    Put(caps_[Cap::kClear]);
    modes_.row = modes_.col = 0;
  }
  // Rows not known to be blank are written whole: what `shown_` holds there is not used.
  std::fill_n(shown_.begin(), ModelRows() * kColumns, Cell{' ', kBlankAttr});
  std::fill_n(known_.begin(), ModelRows(), cleared && blank.erasable ? kRowKnown : kRowUnknown);
}

// Where the blank end of the row begins that erasing to the end of the line gives: blanks
// in one erasable look (past 80 columns only the start-up look, which the columns there
// keep); DrawCols() when there is none.
int FrameWriter::ErasableFrom(const Cell* want) const {
  const Cell& end = want[DrawCols() - 1];
  const Look& look = looks_.Of(end.attr);
  if (caps_[Cap::kEl].empty() || !looks_.IsBlank(end) || !look.erasable ||
      (cols_ > kColumns && look.pen != looks_.Of(kBlankAttr).pen))
    return DrawCols();
  int from = DrawCols() - 1;
  while (from > 0 && want[from - 1].attr == end.attr && looks_.IsBlank(want[from - 1])) --from;
  return from;
}

// Writes the cells of `row` from its first to its last changed one: the cells between that
// the terminal shows are moved over (or written again where that is shorter), and a blank
// end is erased.
void FrameWriter::DrawRow(int row, const Cell* want) {
  const int cols = DrawCols();
  Cell* have = &shown_[row * kColumns];
  const bool known = known_[row] != kRowUnknown;
  const bool lastKnown = known_[row] == kRowKnown;
  // A half of a two-column character is written again when its other half changes (as
  // the row stood before this frame), so that the terminal never keeps half of one.
  std::array<Cell, kColumns> before;
  auto pairChanged = [&](int c) {
    const int other = before[c].kind == kWideLeftCell ? c + 1 : c - 1;
    return before[c].kind >= kWideLeftCell && other >= 0 && other < cols &&
           before[other] != want[other];
  };
  auto same = [&](int c) {
    return have[c] == want[c] && (lastKnown || c < cols - 1) && !pairChanged(c);
  };
  int last = cols - 1;
  if (known) {
    if (lastKnown && std::memcmp(have, want, sizeof(Cell) * static_cast<size_t>(cols)) == 0) return;
    std::copy_n(have, cols, before.begin());
    while (same(last)) --last;
  }
  RowState state = kRowKnown;
  const int tail = ErasableFrom(want);
  // Without a delayed wrap, writing the last column of the bottom row would scroll.
  const bool corner = caps_.am && !caps_.xenl && cols == cols_ &&
                      (row == rows_ - 1 || (modes_.region && row == modes_.region->bottom));
  const int elCost = static_cast<int>(caps_[Cap::kEl].size());
  for (int c = 0; c <= last;) {
    if (known && same(c)) {
      ++c;
      continue;
    }
    if (c >= tail && (last - c + 1 > elCost || (corner && last == cols - 1))) {
      // The cells from `tail` to `c` show their blanks already: the erase starts where the
      // cursor is among them, else at the one nearest to it.
      const Modes& m = modes_;
      const bool right = m.row == row && m.col && *m.col <= c;
      MoveTo(row, right ? std::max(*m.col, tail) : tail, want);
      SetPen(looks_.Of(want[cols - 1].attr).pen);
      Put(caps_[Cap::kEl]);
      std::copy(want + c, want + cols, have + c);
      break;
    }
    if (corner && c == cols - 1) {
      state = kRowButLast;  // cannot be written: left as it is, and not known
      break;
    }
    // A two-column character is written whole, from its left half.
    if (want[c].kind == kWideRightCell && c > 0 && want[c - 1].kind == kWideLeftCell) --c;
    MoveTo(row, c, want);
    c += WriteCell(row, c, want);
  }
  known_[row] = state;
}

// ---- frames ----

// The freed rows of a scroll come in the look of their last column (the start-up look
// where the terminal is wider than the cells).
uint8_t FrameWriter::FreedAttr(const CellBuffer& cells, int rows, const ScrollOp& op) const {
  const int freed = op.delta < 0 ? op.bottom : op.top;
  return cols_ <= kColumns && freed < rows ? cells.At(kColumns, freed + 1).attr : kBlankAttr;
}

// Whether the rows of `op` are drawn in fewer bytes after the scroll than over what the
// terminal shows now. A page hint that brings in rows like the ones they replace (a table,
// lines that repeat) is better left unused.
bool FrameWriter::ScrollPays(const ScrollOp& op, const CellBuffer& cells, uint8_t blankAttr) const {
  constexpr int kScrollCost = 8;  // about what the scroll takes
  std::array<Cell, kColumns> blank;
  blank.fill(Cell{' ', blankAttr});
  const bool erasable = looks_.Of(blankAttr).erasable;
  auto shown = [&](int row) {
    return known_[row] == kRowKnown ? &shown_[row * kColumns] : nullptr;
  };
  int stay = 0, scroll = kScrollCost;
  for (int r = op.top; r <= op.bottom; ++r) {
    const Cell* want = &cells.cells[r * kColumns];
    const int from = r - op.delta;  // the row that the scroll brings here
    const bool moved = from >= op.top && from <= op.bottom;
    stay += SpanCost(shown(r), want, DrawCols());
    scroll += SpanCost(moved ? shown(from) : (erasable ? blank.data() : nullptr), want, DrawCols());
  }
  return scroll < stay;
}

void FrameWriter::ApplyScrolls(const CellBuffer& cells, int rows) {
  const ScrollOp* ops = pending_.data();
  const int count = pendingCount_;
  pendingCount_ = 0;
  if (count == 0 || (count == 1 && std::abs(ops[0].delta) > 1 &&
                     !ScrollPays(ops[0], cells, FreedAttr(cells, rows, ops[0]))))
    return;
  // Rows that no scroll moves go first while the pen in use is not the one the scrolls
  // bring new lines in with: a line move then changes the pen once, not twice.
  const std::optional<Pen>& pen = modes_.pen;
  if (pen && pen != looks_.Of(FreedAttr(cells, rows, ops[0])).pen) {
    for (int r = 0; r < rows; ++r) {
      auto moves = [r](const ScrollOp& op) { return r >= op.top && r <= op.bottom; };
      if (std::none_of(ops, ops + count, moves)) DrawRow(r, &cells.cells[r * kColumns]);
    }
  }
  for (int i = 0; i < count; ++i) Scroll(ops[i], FreedAttr(cells, rows, ops[i]));
}

void FrameWriter::Frame(const CellBuffer& cells, const CursorState& cursor) {
  if (!entered_) return;
  const int rows = std::min(cells.rows, ModelRows());
  if (!cursor.visible) ShowCursor(false);
  if (!modes_.region) PutCsr(0, rows_ - 1);
  if (needClear_) Clear();
  ApplyScrolls(cells, rows);
  for (int r = 0; r < rows; ++r) DrawRow(r, &cells.cells[r * kColumns]);
  PlaceCursor(cells, rows, cursor);
  if (&cells != &last_) {
    // All of its rows, also those the terminal is too short for: a repaint may find it taller.
    last_.rows = std::clamp(cells.rows, 0, kMaxRows);
    std::copy_n(cells.cells.begin(), last_.rows * kColumns, last_.cells.begin());
  }
  lastCursor_ = cursor;
  Flush();
}

void FrameWriter::PlaceCursor(const CellBuffer& cells, int rows, const CursorState& cursor) {
  if (!cursor.visible) return;
  Modes& m = modes_;
  const int row = std::clamp(cursor.row, 1, rows_) - 1;
  const int col = std::clamp(cursor.col, 1, cols_) - 1;
  MoveTo(row, col, row < rows && col <= DrawCols() ? &cells.cells[row * kColumns] : nullptr);
  ShowCursor(true);
  if (settings_.cursorShape && !m.cursorShaped) {
    Put(CursorShape(caps_, kUnderlineCursor));
    m.cursorShaped = true;
  }
}

// Where the terminal can hide the cursor, and show it again (see Configure).
void FrameWriter::ShowCursor(bool visible) {
  const std::string& s = caps_[visible ? Cap::kCnorm : Cap::kCivis];
  if (modes_.cursorVisible == visible || s.empty()) return;
  Put(s);
  modes_.cursorVisible = visible;
}

void FrameWriter::Repaint() {
  if (!entered_ || last_.rows == 0) return;
  needClear_ = true;
  Frame(last_, lastCursor_);
}

// ---- entering and leaving ----

void FrameWriter::Enter() {
  if (entered_) return;
  Put(caps_[Cap::kSmcup]);
  Put(caps_[Cap::kEnacs]);
  Put(caps_[Cap::kSmkx]);
  if (settings_.wheel) Put(kWheelOn);
  modes_ = Modes{};
  // Without Unicode the line-drawing set is used, and nobody knows which set is in use.
  if (settings_.unicode) modes_.acs = false;
  modes_.region = Region{0, rows_ - 1};  // a program that set one gave it back
  needClear_ = true;
  entered_ = true;
}

void FrameWriter::Leave() {
  if (!entered_) return;
  Put(LeaveBytes(modes_.cursorShaped));
  entered_ = false;
  Flush();
}

// What Leave writes; the cursor shape goes back too where `shaped`.
std::string FrameWriter::LeaveBytes(bool shaped) const {
  std::string out = caps_[Cap::kSgr0] + caps_[Cap::kRmacs];
  out += ExpandCap(caps_[Cap::kCsr], 0, rows_ - 1);
  if (shaped) out += CursorShape(caps_, kDefaultCursor);
  out += caps_[Cap::kCnorm];
  if (settings_.wheel) out += kWheelOff;
  return out + caps_[Cap::kRmkx] + caps_[Cap::kRmcup];
}

}  // namespace folio
