// Start-up and page display: the title line, the text area, the command line and quit.
#include "viewer/display.h"

#include <algorithm>

#include "viewer/actions.h"
#include "viewer/key_loop.h"
#include "viewer/resize.h"

namespace folio {
namespace {

int Rows(const ViewerState& v) { return v.con->ScreenRows; }

// The character of document text at position `p` at Column in `attr`, clipped at column
// 80: one cell, or two for a two-column character of an extended document, which is never
// cut at the edge (a blank stands there instead). Returns the bytes it takes.
int PutText(ViewerState& v, int row, uint8_t attr, int32_t p) {
  const CodePage& page = v.doc.page;
  const uint8_t c = v.doc.Text(p);
  Cell cells[2] = {{c, attr}, {}};
  int width = 1;
  if (page.role[c] == CodePage::kNarrow) {
    cells[0].kind = kNarrowCell;
  } else if (page.role[c] == CodePage::kLead) {
    cells[0].kind = kWideLeftCell;
    cells[1] = {v.doc.Text(p + 1), attr, kWideRightCell};
    width = 2;
  }
  if (v.Column + width - 1 <= kColumns) {
    WriteCells(*v.con, v.Column, row, cells, width);
  } else if (v.Column <= kColumns) {
    FillAt(*v.con, v.Column, row, attr, ' ', 1);
  }
  v.Column = static_cast<uint16_t>(v.Column + width);
  return width;
}

void PutSpaces(ViewerState& v, int row, uint8_t attr, int n) {
  int room = std::max(0, kColumns + 1 - v.Column);
  FillAt(*v.con, v.Column, row, attr, ' ', std::min(n, room));
  v.Column = static_cast<int32_t>(v.Column + n);
}

// Applies a style code to the drawing attribute.
void ApplyStyle(ViewerState& v, uint8_t c) {
  v.con->ConsoleAttr = HighlightOn(c) ? v.HighlightColour : v.TextColour;
}

// Steps NextOffset over what the page hides of a link whose marker it stands on.
void SkipLink(ViewerState& v) {
  v.NextOffset = static_cast<int32_t>(PassLink(v.doc, v.NextOffset, v.doc.DocEnd - 1).hidden);
}

}  // namespace

void RunViewer(ViewerState& v) {
  Console& con = *v.con;
  v.FindText.Assign("");
  v.SavedAttr = con.ConsoleAttr;
  con.ScreenRows = con.winY2;
  EnableBrightBackgrounds(con);
  if (ColourScreen(con)) {
    v.TextColour = v.doc.DefaultTextColour();
    v.HighlightColour = v.doc.DefaultHighlightColour();
    v.StatusColour = v.doc.DefaultStatusColour();
  } else {
    v.TextColour = 0x07;
    v.HighlightColour = 0x0E;
    v.StatusColour = 0x70;
  }
  ChooseColours(v);
  CursorOff(con);
  FollowResizesAtOnce(v);
  v.PageLength = 66;
  v.InsertMode = true;
  BuildLineIndex(&v.doc);
  if (v.doc.Extended()) UseCodePage(con, &v.doc.page);
  v.NextOffset = v.doc.TextStart;
  if (v.doc.TextStart > 1) DrawTitleLine(v);
  DrawCommandLine(v);
  v.BottomLine = 0;
  RedrawPage(v);
  KeyLoop(v);
}

void DrawTitleLine(ViewerState& v) {
  uint8_t attr = v.StatusColour;
  v.Column = 1;
  for (int i = 2; i <= v.doc.TextStart - 2 && v.Column <= kColumns; ++i) {
    uint8_t c = v.doc.Text(i);
    if (c == kTab) {
      PutSpaces(v, 1, attr, kTabColumns);
    } else {
      i += PutText(v, 1, attr, i) - 1;
    }
  }
  if (v.Column <= kColumns) PutSpaces(v, 1, attr, kColumns + 1 - v.Column);
}

void DrawLine(ViewerState& v, int row) {
  Console& con = *v.con;
  const Document& d = v.doc;
  v.Column = 1;
  if (row == 2) con.ConsoleAttr = v.TextColour;
  if (v.BottomLine + 1 > d.LastLine && v.LastKey != scan::kUp) {
    FillAt(con, 1, row, con.ConsoleAttr, ' ', kColumns);
  } else {
    while (v.NextOffset < d.DocEnd && d.Text(v.NextOffset) != kCR && v.Column <= kColumns) {
      uint8_t c = d.Text(v.NextOffset);
      if (c == kTab) {
        PutSpaces(v, row, con.ConsoleAttr, kTabColumns);
        ++v.NextOffset;
      } else if (c == kLinkMarker) {
        SkipLink(v);
      } else if (IsStyleCode(c)) {
        ++v.NextOffset;
        ApplyStyle(v, c);
      } else {
        v.NextOffset += PutText(v, row, con.ConsoleAttr, v.NextOffset);
      }
    }
    if (v.Column <= kColumns) PutSpaces(v, row, con.ConsoleAttr, kColumns + 1 - v.Column);
    // A line cut at column 80 shows no more of itself: its rest is passed over up to its
    // CR (style codes still switch the attribute), so every row holds exactly one line.
    while (v.NextOffset < d.DocEnd && d.Text(v.NextOffset) != kCR) {
      uint8_t c = d.Text(v.NextOffset);
      if (c == kLinkMarker) {
        SkipLink(v);
        continue;
      }
      if (IsStyleCode(c)) ApplyStyle(v, c);
      ++v.NextOffset;
    }
    ++v.NextOffset;
  }
  ++v.BottomLine;
}

void RedrawPage(ViewerState& v) {
  // The display is told how far the text moved (a page or more: all of it), so that it
  // scrolls what it shows already instead of writing every row again.
  const int top = v.BottomLine + 1;
  if (v.PageTop != 0 && top != v.PageTop) v.con->surface->Scrolled(2, Rows(v) - 1, v.PageTop - top);
  v.PageTop = top;
  for (int row = 2; row <= Rows(v) - 1; ++row) DrawLine(v, row);
}

void ShowPageFrom(ViewerState& v, int top) {
  v.BottomLine = static_cast<int32_t>(top - 1);
  v.NextOffset = v.doc.LineTable[top];
  RedrawPage(v);
}

void ScrollText(ViewerState& v, int direction) {
  Console& con = *v.con;
  SetTextWindow(con, 1, 2, kColumns, Rows(v) - 1);
  SetCursorPos(con, 1, 1);
  if (direction == 0) {
    DeleteLine(con);
  } else {
    InsertLine(con);
  }
  if (v.PageTop != 0) v.PageTop += direction == 0 ? 1 : -1;
  SetTextWindow(con, 1, 1, kColumns, Rows(v));
}

void DrawCommandLine(ViewerState& v) {
  String255 s = FillString(' ', 17);
  s.Append("<F>ind, <R>epeat, ");
  s.Append("F1: Help, ");
  s.Append(char{24});
  s.Append("/");
  s.Append(char{25});
  s.Append(",");
  // Column 80 too: the file-name field reaches it.
  s.Append("PgUp/Dn,Hm/End, Esc: quit L:   ");
  WriteAt(*v.con, 1, Rows(v), v.StatusColour, s);
  if (v.doc.PrinterAllowed == 1 || v.doc.FileAllowed == 1)
    WriteAt(*v.con, 9, Rows(v), v.StatusColour, "<P>rint, ");
}

void ShowStatus(ViewerState& v) {
  Console& con = *v.con;
  uint8_t kept = con.ConsoleAttr;
  con.ConsoleAttr = v.StatusColour;
  WriteAt(con, 1, Rows(v), con.ConsoleAttr, v.BottomLine >= v.doc.LastLine ? " End   " : " More..");
  SetCursorPos(con, 76, Rows(v));
  if (v.BottomLine < 10000) {
    ConsoleWriteNumber(con, v.BottomLine, 4);
    WriteAt(con, 80, Rows(v), con.ConsoleAttr, " ");
  } else {
    // Five digits take the last column too, and no more than five are shown (past the last
    // line of a 99,999-line document the page ends in blank rows); the cursor stays on the
    // screen.
    ConsoleWriteNumber(con, std::min(v.BottomLine, kMaxExtendedLines), 5);
    SetCursorPos(con, 80, Rows(v));
  }
  con.ConsoleAttr = kept;
}

void ShowMessage(ViewerState& v, std::string_view text) {
  String255 s(text);
  s.Append(' ');
  WriteAt(*v.con, 1, Rows(v), MakeAttr(0, 15), s);
  DelayMs(*v.con, 2000);
  DrawCommandLine(v);
}

void QuitViewer(ViewerState& v) {
  Console& con = *v.con;
  RestoreBlinking(con);
  con.ConsoleAttr = v.SavedAttr;
  for (int row = 1; row <= Rows(v); ++row) FillAt(con, 1, row, con.ConsoleAttr, ' ', kColumns);
  SetCursorPos(con, 1, 1);
  CursorOn(con);
  ExitProgram(con, 0);
}

}  // namespace folio
