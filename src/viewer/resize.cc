// Following the terminal's size: the title, the page and the command line drawn again.
#include "viewer/resize.h"

#include <algorithm>
#include <cstdio>

#include "viewer/display.h"

namespace folio {
namespace {

// Shows the too-small notice on row 1 and waits; returns when the surface was resized.
void WaitForRoom(ViewerState& v, int rows, int cols) {
  Console& con = *v.con;
  ResizeConsole(con, rows);
  con.ScreenRows = con.screen.rows;
  char notice[96];
  int n = std::snprintf(notice, sizeof notice,
                        "folio needs a terminal of at least %dx%d (this one is %dx%d); Esc quits",
                        kColumns, kMinRows, cols, rows);
  n = std::clamp(n, 0, std::min<int>(cols, sizeof notice - 1));
  WriteAt(con, 1, 1, v.StatusColour, std::string_view(notice, n));
  while (WaitForKey(con)) {
    uint8_t key = GetKey(con);
    if (key == 27 && !con.ExtendedKey) QuitViewer(v);
  }
}

}  // namespace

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
