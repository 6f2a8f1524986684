// Following the terminal's size: the title, the page and the command line drawn again, with
// whatever was open on top of them; below the minimum size a notice that fits.
#include "viewer/resize.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "viewer/actions.h"
#include "viewer/display.h"

namespace folio {
namespace {

constexpr std::string_view kQuit = "Esc quits";
constexpr int kIndicatorWidth = 7;  // " More.." or " End   " at the command line's start
constexpr int kStatusColumn = 76;   // the line number's first column on the command line

// The too-small notice from row 1 on, broken at spaces into lines of at most `cols`
// characters (a word wider than that is cut). The way out is always shown: when the lines
// do not all fit in `rows`, the last row shown says it.
void ShowNotice(ViewerState& v, int rows, int cols) {
  // The program's file name, without the folders it was started from (a path would only
  // crowd the notice), as long as it fits half the screen.
  std::string_view name = v.args.name.substr(v.args.name.rfind('/') + 1);
  char sentence[kColumns + 64];
  int n = std::snprintf(sentence, sizeof sentence,
                        "%.*s needs a terminal of at least %dx%d (this one is %dx%d);",
                        static_cast<int>(std::min<size_t>(name.size(), kColumns / 2)), name.data(),
                        kColumns, kMinRows, cols, rows);
  std::string_view rest(sentence, static_cast<size_t>(std::clamp(n, 0, int{sizeof sentence} - 1)));
  const size_t width = static_cast<size_t>(std::clamp(cols, 1, kColumns));
  std::array<std::string_view, sizeof sentence> lines;
  int count = 0;
  while (!rest.empty()) {
    size_t take = rest.size();
    if (take > width) {
      size_t space = rest.rfind(' ', width);
      take = (space == std::string_view::npos || space == 0) ? width : space;
    }
    lines[count++] = rest.substr(0, take);
    rest.remove_prefix(take);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  bool quitOnLastLine = count > 0 && lines[count - 1].size() + 1 + kQuit.size() <= width;
  if (count + (quitOnLastLine ? 0 : 1) > rows) {
    quitOnLastLine = false;
    count = std::max(rows - 1, 0);
  }
  Console& con = *v.con;
  for (int i = 0; i < count; ++i) WriteAt(con, 1, i + 1, v.StatusColour, lines[i]);
  const int quitRow = quitOnLastLine ? count : count + 1;
  const int quitCol = quitOnLastLine ? static_cast<int>(lines[count - 1].size()) + 2 : 1;
  WriteAt(con, quitCol, quitRow, v.StatusColour, kQuit.substr(0, width));
}

// Shows the too-small notice and waits; returns when the surface was resized.
void WaitForRoom(ViewerState& v, int rows, int cols) {
  Console& con = *v.con;
  ResizeConsole(con, rows);
  con.ScreenRows = con.screen.rows;
  CursorOff(con);
  ShowNotice(v, rows, cols);
  while (WaitForKey(con)) {
    uint8_t key = GetKey(con);
    if (key == 27 && !con.ExtendedKey) QuitViewer(v);
  }
}

// A resize during a prompt, a question, a message or the help: the screen is laid out
// again at once and what was open comes back on top. Everything that is not the help lives
// on the command line from column 1 on, so the old row's cells up to its last difference
// from the plain command line are carried to the new last row, with the cursor if it was
// there (a field being edited); the status at the row's end is the new one.
void FollowResize(void* context) {
  ViewerState& v = *static_cast<ViewerState*>(context);
  Console& con = *v.con;
  const int oldRow = con.ScreenRows;
  std::array<Cell, kColumns> commandRow;
  for (int col = 1; col <= kColumns; ++col) commandRow[col - 1] = con.screen.At(col, oldRow);
  const CursorState cursor = con.cursor;
  const uint8_t attr = con.ConsoleAttr;
  const uint8_t key = v.LastKey;
  const bool extended = con.ExtendedKey;  // keys read by the too-small notice change it

  Relayout(v);
  const int row = con.ScreenRows;
  ShowStatus(v);
  if (v.helpOpen) DrawHelpBox(v);
  // Columns 1 to 7 of the plain command line are the end indicator, which the new size may
  // change: a row that differs only there had nothing open on it.
  int last = kStatusColumn - 1;
  while (last > kIndicatorWidth && commandRow[last - 1] == con.screen.At(last, row)) --last;
  if (last == kIndicatorWidth) last = 0;
  WriteCells(con, 1, row, commandRow.data(), last);
  SetCursorPos(con, cursor.col, cursor.row == oldRow ? row : std::min(cursor.row, row));
  if (cursor.visible) CursorOn(con);
  con.ConsoleAttr = attr;
  v.LastKey = key;
  con.ExtendedKey = extended;
}

}  // namespace

void FollowResizesAtOnce(ViewerState& v) {
  v.con->onResize = FollowResize;
  v.con->onResizeContext = &v;
}

void Relayout(ViewerState& v) {
  Console& con = *v.con;
  int top = std::max(1, v.BottomLine - (con.ScreenRows - 3));
  int rows = con.surface->Rows();
  int cols = con.surface->Columns();
  while (rows < kMinRows || cols < kColumns) {
    WaitForRoom(v, rows, cols);
    rows = con.surface->Rows();
    cols = con.surface->Columns();
  }
  ResizeConsole(con, rows);
  con.ScreenRows = con.screen.rows;
  v.LastKey = 0;
  if (v.doc.TextStart > 1) DrawTitleLine(v);
  DrawCommandLine(v);
  ShowPageFrom(v, top);
}

}  // namespace folio
