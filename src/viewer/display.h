// Start-up and page display: RunViewer and the drawing operations that Find, links, help,
// resizes and the output dialog share.
#pragma once

#include <string_view>

#include "viewer/viewer_state.h"

namespace folio {

/// Start-up, first page and key loop; ends the program through QuitViewer (ProgramExit).
[[noreturn]] void RunViewer(ViewerState& v);

void DrawTitleLine(ViewerState& v);
/// Draws the line at NextOffset on `row`, advances NextOffset past it, adds 1 to BottomLine.
void DrawLine(ViewerState& v, int row);
/// Draws rows 2..ScreenRows-1 from NextOffset (the caller set NextOffset and BottomLine).
void RedrawPage(ViewerState& v);
/// Shows the page from line `top`: BottomLine := top - 1, NextOffset := LineTable[top].
void ShowPageFrom(ViewerState& v, int top);
/// Moves the text area by one row: 0 up, other values down; blanks the freed row.
void ScrollText(ViewerState& v, int direction);
void DrawCommandLine(ViewerState& v);
void ShowStatus(ViewerState& v);
/// Shows `text` and a space at column 1 of the command line in 0xF0 for 2 seconds, then
/// redraws the command line.
void ShowMessage(ViewerState& v, std::string_view text);
[[noreturn]] void QuitViewer(ViewerState& v);

}  // namespace folio
