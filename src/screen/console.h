// Screen and keyboard services: the cell screen, its attributes, the console window and
// cursor, console output and the PC key model, over a Surface (surface.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/cell_buffer.h"
#include "screen/fixed_string.h"
#include "screen/keys.h"
#include "screen/surface.h"

namespace folio {

/// Thrown to end the program with `code`; caught at the top (main, or a test) after the
/// surface has been given back.
struct ProgramExit {
  int code;
};

/// The state of the screen services and the console layer.
struct Console {
  Surface* surface = nullptr;
  CellBuffer screen;

  // Detection, set by InitScreenServices.
  bool colour = true;

  // Set by the viewer's start-up.
  int ScreenRows = 25;

  uint8_t ConsoleAttr = 0x07;
  uint8_t startAttr = 0x07;  ///< ConsoleAttr at start-up; a resize blanks the cells in it

  // Console window, screen coordinates, inclusive.
  int winX1 = 1, winY1 = 1, winX2 = kColumns, winY2 = 25;
  CursorState cursor;  ///< absolute position; visible per CursorOn/CursorOff

  int pendingScan = -1;      ///< scan code left by ReadKeyByte after the 0 of an extended key
  bool bufferedKey = false;  ///< a key taken from the surface by KeyAvailable, not yet read
  Key buffered;
  bool ExtendedKey = false;

  bool active = false;  ///< the cell screen is in use (first cell write or cursor change)
  bool dirty = true;    ///< cells or cursor changed since the last Present
  bool resizePending = false;
  /// Called when the device changed size during a key wait inside an action (ReadKeyByte)
  /// or a pause (DelayMs), so the screen follows at once; it takes the new size
  /// (ResizeConsole). Without it the resize stays pending for WaitForKey's caller.
  void (*onResize)(void* context) = nullptr;
  void* onResizeContext = nullptr;
};

/// Console layer start: takes the surface, reads its rows, makes the window the whole
/// screen and the start-up attribute 0x07 (a terminal's normal text).
void InitConsole(Console& con, Surface* surface);
/// Detection: whether the surface shows colours.
void InitScreenServices(Console& con);

bool ColourScreen(const Console& con);
/// (bg * 16) | fg, truncated to 8 bits; nothing masked.
constexpr uint8_t MakeAttr(int fg, int bg) { return static_cast<uint8_t>((bg * 16) | fg); }
String255 FillString(char ch, int n);
/// `c` with the letters a..z made capitals, every other byte as it is: the one upper-casing
/// of keys (extended scan codes included), answers and Find.
constexpr uint8_t UpperCase(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}
String255 UpperCaseCopy(std::string_view s);

/// Writes `s` in `attr` from (col, row) on, wrapping after column 80 to the next row; cells
/// past the last cell of the screen are dropped. Does not move the cursor.
void WriteAt(Console& con, int col, int row, uint8_t attr, std::string_view s);
/// Writes `n` cells as they are (a document's characters with their kinds) from (col, row).
void WriteCells(Console& con, int col, int row, const Cell* cells, int n);
/// Writes only the characters of `s`, keeping each cell's attribute.
void WriteChars(Console& con, int col, int row, std::string_view s);
/// Gives `n` cells from (col, row) on the attribute, keeping their characters.
void WriteAttrRun(Console& con, int col, int row, uint8_t attr, int n);
/// Like WriteAt with `n` copies of `ch` (wrapping the same way).
void FillAt(Console& con, int col, int row, uint8_t attr, uint8_t ch, int n);

void SetTextWindow(Console& con, int x1, int y1, int x2, int y2);
void InsertLine(Console& con);
void DeleteLine(Console& con);
void SetCursorPos(Console& con, int col, int row);  ///< window-relative
int CursorColumn(const Console& con);               ///< window-relative
int CursorRow(const Console& con);                  ///< window-relative
void CursorOn(Console& con);
void CursorOff(Console& con);

/// The bell character: written to the console, it rings the surface's bell.
inline constexpr char kBell = 7;
/// Rings the bell, after showing what was written so far.
void Bell(Console& con);

void ConsoleWrite(Console& con, char c);
void ConsoleWrite(Console& con, std::string_view s);
void ConsoleWriteNumber(Console& con, long value, int width);
void ConsoleWriteLn(Console& con);

bool KeyAvailable(Console& con);
uint8_t ReadKeyByte(Console& con);
/// Waits for a key (without using the CPU) and returns its code; sets ExtendedKey.
uint8_t GetKey(Console& con);
/// Waits for a key without taking it. Returns false when the device changed size first
/// (resizePending is then set), so the key loop can lay the screen out again.
bool WaitForKey(Console& con);
/// Pauses `ms` milliseconds; a resize meanwhile is followed (onResize) and the pause goes
/// on for the rest of its time.
void DelayMs(Console& con, int ms);
/// Takes the surface's new size: `rows` rows (clamped to 1..kMaxRows), every cell blank in
/// the start-up attribute, the window the whole screen. ScreenRows is the viewer's to set.
void ResizeConsole(Console& con, int rows);
/// On a colour screen, attribute bit 7 is a bright background from here on instead of
/// blinking; a monochrome screen keeps its blinking.
void EnableBrightBackgrounds(Console& con);
/// Gives bit 7 back its blinking meaning (on a colour screen).
void RestoreBlinking(Console& con);

/// The characters of the extended document the cells of kinds other than kCp437Cell stand
/// for (kept for the rest of the run).
void UseCodePage(Console& con, const CodePage* page);

/// Makes every write so far visible (before a long pass or an exit).
void Sync(Console& con);
/// Ends the program with `code` (throws ProgramExit after a Sync).
[[noreturn]] void ExitProgram(Console& con, int code);
/// Acts on a break request or hangup that the surface has noted; returns otherwise.
void CheckSignals(Console& con);
/// Acts on one event of the surface: a resize is noted in resizePending, a break request
/// writes "^C" and ends with 255, a hangup ends with the surface's status.
void HandleEvent(Console& con, InputEvent e);

}  // namespace folio
