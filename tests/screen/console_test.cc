// The screen services and console layer on the in-memory surface.
#include <gtest/gtest.h>

#include <string>

#include "screen/console.h"
#include "support/memory_surface.h"

namespace folio {
namespace {

// Runs the console functions against an in-memory surface and checks the cells, cursor and
// counters they leave. The test framework builds a new fixture for each test, and SetUp ties the
// console to the surface before the screen services start. Tests write through the console, then
// read its screen, or the surface for what was presented, scrolled or sent as plain text. Cell
// positions are one-based and absolute, while cursor positions count from the text window's top
// left corner.
struct ConsoleTest : ::testing::Test {
  MemorySurface surface;
  Console con;
  void SetUp() override {
    InitConsole(con, &surface);
    InitScreenServices(con);
  }
  // Index 0 of the result is column 1, so Row(24).substr(78, 2) holds columns 79 and 80.
  std::string Row(int row) {
    std::string s;
    for (int c = 1; c <= kColumns; ++c) s += static_cast<char>(con.screen.At(c, row).ch);
    return s;
  }
  // Gives each row its own letter, A for row 1 to Y for row 25, so a moved row shows where it came
  // from. The text window does not limit these writes.
  void FillRows() {
    for (int r = 1; r <= con.screen.rows; ++r)
      WriteAt(con, 1, r, 0x07, FillString(static_cast<char>('A' + r - 1), kColumns));
  }
};

TEST_F(ConsoleTest, MakeAttrAndStrings) {
  EXPECT_EQ(MakeAttr(15, 1), 0x1F);
  EXPECT_EQ(MakeAttr(14, 1), 0x1E);
  EXPECT_EQ(MakeAttr(15, 0), 0x0F);
  EXPECT_EQ(MakeAttr(0, 7), 0x70);
  EXPECT_EQ(MakeAttr(0, 15), 0xF0);
  // 17 is 0x11, so the bit above the low four spills into the background half.
  EXPECT_EQ(MakeAttr(17, 0), 0x11);  // nothing masked
  EXPECT_TRUE(FillString(' ', 0).empty());
  EXPECT_EQ(FillString('\xB2', 50).view(), std::string(50, '\xB2'));
  // Only a to z change; the brace just after z and the high byte stay.
  EXPECT_EQ(UpperCaseCopy("abz{~\x81").view(), "ABZ{~\x81");
}

TEST_F(ConsoleTest, WriteAtWrapsAndDropsPastTheLastCell) {
  WriteAt(con, 80, 5, 0x1F, "xy");
  EXPECT_EQ(con.screen.At(80, 5), (Cell{'x', 0x1F}));
  EXPECT_EQ(con.screen.At(1, 6), (Cell{'y', 0x1F}));
  WriteAt(con, 79, 25, 0x70, "abcd");  // c and d would fall off the screen
  EXPECT_EQ(con.screen.At(80, 25), (Cell{'b', 0x70}));
  // Cells are stored from index 0: column 80 of row 25 is 24 * 80 + 79 = 1999, so index 2000 is
  // the first one past it.
  EXPECT_EQ(con.screen.cells[25 * 80].ch, ' ');  // first cell past the screen untouched
  FillAt(con, 80, 7, 0x1E, '*', 2);              // fills wrap and drop the same way
  EXPECT_EQ(con.screen.At(80, 7), (Cell{'*', 0x1E}));
  EXPECT_EQ(con.screen.At(1, 8), (Cell{'*', 0x1E}));
  FillAt(con, 80, 25, 0x1E, '*', 3);
  EXPECT_EQ(con.screen.At(80, 25), (Cell{'*', 0x1E}));
  EXPECT_EQ(con.screen.cells[25 * 80].ch, ' ');
  FillAt(con, 0, 1, 0x1E, '*', 3);  // no such column: nothing written
  EXPECT_EQ(con.screen.At(1, 1), (Cell{' ', 0x07}));
  CursorState before = con.cursor;
  WriteAt(con, 3, 3, 0x70, "");
  EXPECT_EQ(con.screen.At(3, 3), (Cell{' ', 0x07}));
  EXPECT_EQ(con.cursor.col, before.col);
}

TEST_F(ConsoleTest, WriteCharsAndAttrRunKeepTheOtherByte) {
  WriteAt(con, 1, 1, 0x1E, "abc");
  WriteChars(con, 2, 1, "XY");
  // The run covers columns 1 and 2 only, so Y in column 3 keeps the 0x1E it was first written
  // with.
  WriteAttrRun(con, 1, 1, 0x70, 2);
  EXPECT_EQ(con.screen.At(1, 1), (Cell{'a', 0x70}));
  EXPECT_EQ(con.screen.At(2, 1), (Cell{'X', 0x70}));
  EXPECT_EQ(con.screen.At(3, 1), (Cell{'Y', 0x1E}));
}

TEST_F(ConsoleTest, WindowDeleteAndInsertLine) {
  FillRows();
  con.ConsoleAttr = 0x1F;
  SetTextWindow(con, 1, 2, 80, 24);
  SetCursorPos(con, 1, 1);
  // Window row 1 is screen row 2, so B goes, C to X move up to rows 2 to 23, and row 24 is blanked
  // in ConsoleAttr. Rows 1 and 25 lie outside the window and stay.
  DeleteLine(con);
  EXPECT_EQ(Row(1)[0], 'A');
  EXPECT_EQ(Row(2)[0], 'C');
  EXPECT_EQ(Row(23)[0], 'X');
  EXPECT_EQ(con.screen.At(1, 24), (Cell{' ', 0x1F}));
  EXPECT_EQ(Row(25)[0], 'Y');
  EXPECT_EQ(surface.scrolls, 1);

  FillRows();
  SetCursorPos(con, 1, 1);
  // B to W move down one row and X drops out at the window's bottom.
  InsertLine(con);
  EXPECT_EQ(con.screen.At(1, 2), (Cell{' ', 0x1F}));
  EXPECT_EQ(Row(3)[0], 'B');
  EXPECT_EQ(Row(24)[0], 'W');
  EXPECT_EQ(Row(25)[0], 'Y');

  FillRows();
  SetCursorPos(con, 1, 23);  // the window's bottom row: only it is blanked
  InsertLine(con);
  EXPECT_EQ(Row(23)[0], 'W');
  EXPECT_EQ(con.screen.At(1, 24).ch, ' ');
}

TEST_F(ConsoleTest, WindowAndCursorIgnoreBadPositions) {
  SetTextWindow(con, 1, 2, 80, 24);
  // This and the next two windows are refused for column 0, a bottom below row 25, and a left edge
  // right of the right edge. The first window must survive whole.
  SetTextWindow(con, 0, 1, 80, 25);
  SetTextWindow(con, 1, 3, 80, 26);
  SetTextWindow(con, 5, 3, 4, 10);
  EXPECT_EQ(con.winY1, 2);
  EXPECT_EQ(con.winY2, 24);
  SetCursorPos(con, 4, 5);
  SetCursorPos(con, 81, 1);
  SetCursorPos(con, 0, 1);
  // The window has 23 rows, 2 to 24, so row 24 is outside it although the screen has such a row.
  SetCursorPos(con, 1, 24);
  EXPECT_EQ(CursorColumn(con), 4);
  EXPECT_EQ(CursorRow(con), 5);
  // The stored cursor is absolute: window row 5 under top row 2 is 2 + 5 - 1 = 6.
  EXPECT_EQ(con.cursor.row, 6);
}

TEST_F(ConsoleTest, ConsoleWriteNumbersWrapScrollAndBell) {
  // A screen write comes first because console text before it would go to the surface as plain
  // text.
  WriteAt(con, 1, 1, 0x07, " ");
  SetCursorPos(con, 1, 3);
  ConsoleWriteNumber(con, 123, 4);
  EXPECT_EQ(Row(3).substr(0, 4), " 123");
  ConsoleWriteNumber(con, 123, 0);
  // The width is a minimum: 4 pads 123 with one space, while 2 does not cut 12345.
  ConsoleWriteNumber(con, 12345, 2);
  EXPECT_EQ(Row(3).substr(0, 12), " 12312312345");
  int col = CursorColumn(con);
  ConsoleWrite(con, '\x07');
  EXPECT_EQ(surface.bells, 1);
  EXPECT_EQ(CursorColumn(con), col);
  EXPECT_EQ(Row(3).substr(0, 13), " 12312312345 ");

  // Past the right edge the text goes on at the next row; past the bottom it scrolls.
  SetTextWindow(con, 1, 24, 80, 25);
  SetCursorPos(con, 79, 2);
  // a and b fill columns 79 and 80 of screen row 25; c then needs a new row, so the window scrolls
  // and they end up on row 24.
  ConsoleWrite(con, "abc");
  EXPECT_EQ(Row(24).substr(78, 2), "ab");
  EXPECT_EQ(Row(25)[0], 'c');
  ConsoleWriteLn(con);
  EXPECT_EQ(CursorRow(con), 2);
  EXPECT_EQ(CursorColumn(con), 1);
  EXPECT_EQ(Row(24)[0], 'c');
}

TEST_F(ConsoleTest, ConsoleTextBeforeTheScreenIsInUseGoesToTheSurface) {
  ConsoleWriteLn(con);
  ConsoleWrite(con, "Valid colours 0..");
  ConsoleWriteNumber(con, 18, 0);
  ConsoleWriteLn(con);
  EXPECT_EQ(surface.text, "\nValid colours 0..18\n");
  EXPECT_EQ(surface.presents, 0);
}

TEST_F(ConsoleTest, ExtendedKeysArriveAsZeroThenScanCode) {
  surface.PressExt(scan::kF1);
  // A semicolon is also code 59, the same as the F1 scan code, so only ExtendedKey tells the two
  // apart after GetKey.
  surface.Type(";");
  EXPECT_EQ(ReadKeyByte(con), 0);
  EXPECT_TRUE(KeyAvailable(con));
  EXPECT_EQ(ReadKeyByte(con), 59);
  EXPECT_EQ(GetKey(con), 59);
  EXPECT_FALSE(con.ExtendedKey);
  surface.PressExt(scan::kF1);
  EXPECT_EQ(GetKey(con), 59);
  EXPECT_TRUE(con.ExtendedKey);
  EXPECT_FALSE(KeyAvailable(con));
}

TEST_F(ConsoleTest, DelayKeepsKeysQueuedAndPresentsFirst) {
  WriteAt(con, 1, 1, 0x07, "m");
  // Typed before the delay, so a delay that swallowed input would lose it.
  surface.Type("x");
  DelayMs(con, 2000);
  EXPECT_EQ(surface.clockMs, 2000);
  EXPECT_EQ(surface.shown.At(1, 1).ch, 'm');
  EXPECT_EQ(GetKey(con), 'x');
}

TEST_F(ConsoleTest, BreakWritesCaretCAndEndsWith255) {
  WriteAt(con, 1, 1, 0x07, " ");
  SetCursorPos(con, 1, 5);
  surface.Push(InputEvent::kBreak);
  // Queued behind the break, to show that the exit also discards keys not yet read.
  surface.Type("queued");
  try {
    GetKey(con);
    FAIL() << "no exit";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 255);
  }
  EXPECT_EQ(Row(5).substr(0, 2), "^C");
  EXPECT_EQ(CursorRow(con), 6);
  EXPECT_TRUE(surface.script.empty());  // the keyboard buffer was emptied
}

TEST_F(ConsoleTest, HangupEndsWithTheSurfaceStatus) {
  surface.Push(InputEvent::kHangup);
  surface.hangupStatus = 143;
  try {
    GetKey(con);
    FAIL() << "no exit";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 143);
  }
}

TEST_F(ConsoleTest, DetectionFollowsTheSurface) {
  EXPECT_TRUE(ColourScreen(con));
  MemorySurface mono;
  // Set before the console is initialised, so detection sees a monochrome device from the start.
  mono.colour = false;
  Console m;
  InitConsole(m, &mono);
  InitScreenServices(m);
  EXPECT_FALSE(ColourScreen(m));
  EnableBrightBackgrounds(m);
  EXPECT_FALSE(mono.brightBackgrounds);
  EnableBrightBackgrounds(con);
  EXPECT_TRUE(surface.brightBackgrounds);
  RestoreBlinking(con);
  EXPECT_FALSE(surface.brightBackgrounds);
}

}  // namespace
}  // namespace folio
