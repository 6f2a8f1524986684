// The invariants of a waiting viewer, checked from outside: cells past the screen, what the
// surface shows, the page position and the page against the line index, the title row, and
// the output job.
#include "soak/viewer_watch.h"

#include <cstring>
#include <string_view>

#include "viewer/display.h"

namespace folio::testing {
namespace {

// Compares a viewer's console with what it must hold at a key wait and returns the first failure
// as text. Check's first call saves the title row, copies the viewer state for use with a scratch
// console and plants guard cells past the screen; the checks then run from the guard through
// surface, output job, position and title to the page. The page is judged by drawing each expected
// line alone on the scratch console with the viewer's own DrawLine. Apart from planting the guard,
// the watched viewer is only read.
constexpr std::string_view kContinueQuestion = "Continue with next page ? (Y/N) ";

std::string Where(int col, int row) {
  return "(" + std::to_string(col) + "," + std::to_string(row) + ")";
}

}  // namespace

// Padding inside a Cell would have no set value, and the memcmp calls below could then report
// equal cells as different.
static_assert(sizeof(Cell) == 3, "cells compare as bytes");

std::string RowText(const CellBuffer& cells, int row) {
  char text[kColumns];
  const Cell* cell = &cells.At(1, row);
  for (int i = 0; i < kColumns; ++i) text[i] = static_cast<char>(cell[i].ch);
  return std::string(text, kColumns);
}

bool ViewerWatch::DeviceTooSmall() const {
  return surface->rows < kMinRows || surface->cols < kColumns;
}

bool ViewerWatch::MaybeInHelp() const { return v->LastKey == scan::kF1 && v->con->ExtendedKey; }

int ViewerWatch::TopLine() const { return v->BottomLine - (v->con->ScreenRows - 3); }

void ViewerWatch::PlantGuard() {
  CellBuffer& cells = v->con->screen;
  for (int i = cells.CellCount(); i < static_cast<int>(cells.cells.size()); ++i)
    cells.cells[i] = kGuardCell;
}

// The cells past the screen hold the guard, or (after a resize reached the viewer) the
// blanks the console resets every cell to; then the guard is planted again.
std::string ViewerWatch::CheckGuard() {
  static const CellBuffer* const guard = [] {
    auto* g = new CellBuffer;
    g->cells.fill(kGuardCell);
    return g;
  }();
  CellBuffer& cells = v->con->screen;
  const int first = cells.CellCount();
  const size_t bytes = (cells.cells.size() - first) * sizeof(Cell);
  // An intact guard returns before resizesSeen_ moves, so a delivered resize goes on excusing a
  // reset that shows only at a later wait.
  if (std::memcmp(cells.cells.data() + first, guard->cells.data() + first, bytes) == 0) return "";
  const bool resized = resizesDelivered != resizesSeen_;
  const Cell reset{' ', v->con->startAttr};
  int at = -1;
  bool allBlank = true;
  for (int i = first; i < static_cast<int>(cells.cells.size()); ++i) {
    if (cells.cells[i] == kGuardCell) continue;
    if (at < 0 && !(resized && cells.cells[i] == reset)) at = i;
    if (!(cells.cells[i] == reset)) allBlank = false;
  }
  if (resized && allBlank) {
    resizesSeen_ = resizesDelivered;
    PlantGuard();
    return "";
  }
  if (at < 0) at = first;
  return "cell " + Where(at % kColumns + 1, at / kColumns + 1) + " past the " +
         std::to_string(cells.rows) + "-row screen was written (char " +
         std::to_string(cells.cells[at].ch) + ", attr " + std::to_string(cells.cells[at].attr) +
         ")";
}

// Draws line `line` alone on row 2 of the watch's own console.
void ViewerWatch::DrawAlone(int line) {
  const Document& d = v->doc;
  scratch_.LastKey = 0;
  scratch_.BottomLine = static_cast<uint16_t>(line - 1);
  // A line outside 1..LastLine is drawn from the document's end and comes out blank; the test also
  // keeps the LineTable read within the index.
  scratch_.NextOffset = line >= 1 && line <= d.LastLine ? d.LineTable[line] : d.DocEnd;
  DrawLine(scratch_, 2);
}

std::string ViewerWatch::LineAlone(int line) {
  DrawAlone(line);
  return RowText(scratchCon_.screen, 2);
}

std::string ViewerWatch::CheckRowShowsLine(int row, int line) {
  DrawAlone(line);
  // Characters alone are compared from here on, so a row that differs only in attributes passes.
  const Cell* want = &scratchCon_.screen.At(1, 2);
  const Cell* shown = &v->con->screen.At(1, row);
  int col = 0;
  while (col < kColumns && want[col].ch == shown[col].ch) ++col;
  if (col == kColumns) return "";
  return "row " + std::to_string(row) + " should show line " + std::to_string(line) +
         "\n  expected: [" + RowText(scratchCon_.screen, 2) + "]\n  shown:    [" +
         RowText(v->con->screen, row) + "]\n  first difference at column " +
         std::to_string(col + 1);
}

std::string ViewerWatch::CheckPage() {
  const CellBuffer& screen = v->con->screen;
  const int rows = v->con->ScreenRows;
  const int top = TopLine();
  // A text area already found right is not drawn again while neither it nor its position
  // moved (typing at a prompt changes only the command line).
  const Cell* area = &screen.At(1, 2);
  const size_t bytes = (rows - 2) * kColumns * sizeof(Cell);
  // Attributes take part in this comparison, so a change of colour alone has the rows drawn again.
  // The saved page is set after all rows have passed, so a wrong page is not remembered as right.
  if (checkedTop_ == top && checkedPage_.rows == screen.rows &&
      std::memcmp(&checkedPage_.At(1, 2), area, bytes) == 0)
    return "";
  for (int row = 2; row <= rows - 1; ++row) {
    std::string err = CheckRowShowsLine(row, top + row - 2);
    if (!err.empty()) return err;
  }
  checkedTop_ = top;
  checkedPage_.rows = screen.rows;
  std::memcpy(&checkedPage_.At(1, 2), area, bytes);
  return "";
}

std::string ViewerWatch::Check() {
  const Console& con = *v->con;
  if (!started_) {
    started_ = true;
    for (int col = 1; col <= kColumns; ++col) title_[col - 1] = con.screen.At(col, 1);
    // The index and colours are complete by the first key wait.
    scratch_ = *v;
    // The copy still points at the viewer's console; without this, DrawAlone would draw over the
    // screen being checked.
    scratch_.con = &scratchCon_;
    scratchCon_.screen.rows = 25;
    scratchCon_.ScreenRows = 25;
    resizesSeen_ = resizesDelivered;
    PlantGuard();
  }

  std::string err = CheckGuard();
  if (!err.empty()) return err;

  if (con.active) {
    if (surface->shown.rows != con.screen.rows)
      return "the surface shows " + std::to_string(surface->shown.rows) + " rows of " +
             std::to_string(con.screen.rows) + " while the viewer waits";
    const size_t bytes = con.screen.CellCount() * sizeof(Cell);
    if (std::memcmp(surface->shown.cells.data(), con.screen.cells.data(), bytes) != 0) {
      int i = 0;
      while (surface->shown.cells[i] == con.screen.cells[i]) ++i;
      return "cell " + Where(i % kColumns + 1, i / kColumns + 1) +
             " changed but was not presented before the viewer waited";
    }
  }

  if (channels != nullptr && channels->open) {
    std::string cmd = RowText(con.screen, con.ScreenRows);
    // Only the start of the row is compared, since an answer or blanks may follow the question.
    if (cmd.compare(0, kContinueQuestion.size(), kContinueQuestion) != 0)
      return "an output job is open while the viewer waits at [" + cmd + "]";
  }

  if (DeviceTooSmall() || con.ScreenRows < kMinRows || con.ScreenRows != con.screen.rows) return "";

  const int rows = con.ScreenRows;
  const int last = v->doc.LastLine;
  if (v->BottomLine < rows - 2 || v->BottomLine >= last + rows)
    return "BottomLine " + std::to_string(v->BottomLine) + " is outside " +
           std::to_string(rows - 2) + ".." + std::to_string(last + rows - 1) + " (LastLine " +
           std::to_string(last) + ", " + std::to_string(rows) + " rows)";

  for (int col = 1; col <= kColumns; ++col) {
    if (!(con.screen.At(col, 1) == title_[col - 1]))
      return "the title row changed at column " + std::to_string(col) + ": [" +
             RowText(con.screen, 1) + "]";
  }

  // The help box covers part of the page, so text rows are not held against the index while it may
  // be up; the title has been checked by now all the same.
  if (!MaybeInHelp()) return CheckPage();
  return "";
}

}  // namespace folio::testing
