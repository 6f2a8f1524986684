// Start-up and page display, cell by cell, on the in-memory surface.
#include <gtest/gtest.h>

#include <string>

#include "support/viewer_harness.h"

namespace folio {
namespace {

using testing::Harness;
using testing::NumberedLines;

// Runs the viewer on small documents and compares what the in-memory surface then holds, cell by
// cell. A test builds a Harness from the text, queues keys beforehand if it needs any, calls Run
// and reads rows, attributes and the cursor; ShowMessage is tried after Run, since it writes over
// a command line already drawn. The expected bottom line starts from CommandLine, 79 characters
// without status, print offer or line number, and a test puts in those it expects.
std::string CommandLine() {
  return std::string(17, ' ') +
         "<F>ind, <R>epeat, F1: Help, \x18/\x19,PgUp/Dn,Hm/End, Esc: quit L:  ";
}

TEST(Display, ShortDocumentShowsBlankRowsAndEnd) {
  Harness h(NumberedLines(3, "#Title"));
  h.Run();
  // The number counts blank rows too: 3 lines of text still give 23.
  EXPECT_EQ(h.v.BottomLine, 23);
  EXPECT_EQ(h.Trimmed(2), "L1");
  EXPECT_EQ(h.Trimmed(4), "L3");
  EXPECT_EQ(h.Trimmed(5), "");
  EXPECT_EQ(h.Row(25).substr(0, 7), " End   ");
  EXPECT_EQ(h.Row(25).substr(75, 5), "  23 ");
  EXPECT_EQ(h.Trimmed(1), "Title");
}

// 23 lines just fill the rows between row 1 and the command line, and a 24th is left over. Row 1
// stays reserved even though these documents have no title line.
TEST(Display, EndOrMoreByLength) {
  struct Case {
    int lines;
    const char* status;
  } cases[] = {{23, " End   "}, {24, " More.."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    Harness h(NumberedLines(c.lines));
    h.Run();
    EXPECT_EQ(h.Row(25).substr(0, 7), c.status);
  }
}

TEST(Display, CommandLineCellByCell) {
  struct Case {
    const char* text;
    bool print;
  } cases[] = {{"fT\rx\r", true}, {"pT\rx\r", true}, {"#T\rx\r", false}, {"x\r", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Harness h(c.text);
    h.Run();
    h.v.BottomLine = 23;
    // The print offer is 9 characters at index 8 and ends right before <F>ind, the number covers
    // the "L:  " at index 75, and a last blank brings the 79 characters to 80 cells.
    std::string expect = CommandLine();
    if (c.print) expect.replace(8, 9, "<P>rint, ");
    expect.replace(0, 7, " End   ");
    expect.replace(75, 4, "  23");
    expect += ' ';
    EXPECT_EQ(h.Row(25), expect);
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(h.Attr(col, 25), 0x71) << col;
    EXPECT_EQ(CommandLine().size(), 79u);
  }
}

TEST(Display, TitleLineWithTabAndDefaults) {
  Harness h("p\tA\rbody\r");
  h.Run();
  // The p takes no cell, so the tab runs from column 1 to the stop at column 9.
  EXPECT_EQ(h.Row(1), std::string(8, ' ') + "A" + std::string(71, ' '));
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(h.Attr(col, 1), 0x71);
  EXPECT_EQ(h.Attr(1, 2), 0x07);

  // Without a title line row 1 keeps what it showed.
  Harness none("body\r");
  none.Run();
  EXPECT_EQ(none.Trimmed(2), "body");
  EXPECT_EQ(none.Attr(1, 1), 0x07);
}

TEST(Display, HighlightRunsToTheRowEndAndIntoFollowingRows) {
  // The literals are broken up because a hex escape takes in the hex digits that follow it: \x06cd
  // would be read as one character.
  Harness h(
      "ab\x06"
      "cd\rnext\r\x05"
      "back\r");
  h.Run();
  EXPECT_EQ(h.Attr(2, 2), 0x07);
  EXPECT_EQ(h.Attr(3, 2), 0x09);
  EXPECT_EQ(h.Attr(80, 2), 0x09);  // padded in the attribute in force at the CR
  EXPECT_EQ(h.Attr(1, 3), 0x09);   // the next row starts highlighted
  EXPECT_EQ(h.Attr(1, 4), 0x07);
  EXPECT_EQ(h.Trimmed(2), "abcd");
}

TEST(Display, RowsClipAtColumn80AndMarkupTakesNoCells) {
  std::string eighty(80, 'x');
  std::string tabEnd = std::string(72, 'y') + "\t";
  std::string wide = std::string(85, 'w');
  // 72 characters and a tab end exactly at column 80. The code 0Fh and the three characters after
  // it take no cells, so that line shows as "ab".
  Harness h(eighty + "\r" + tabEnd + "\r" +
            "a\x0f"
            "123b\r" +
            wide + "\rafter\r" + "~5\r");
  h.Run();
  EXPECT_EQ(h.Row(2), eighty);
  EXPECT_EQ(h.Row(3), std::string(72, 'y') + std::string(8, ' '));
  EXPECT_EQ(h.Trimmed(4), "ab");
  EXPECT_EQ(h.Row(5), std::string(80, 'w'));  // a wide line is cut at column 80
  EXPECT_EQ(h.Trimmed(6), "after");           // and the next row is the next line
  EXPECT_EQ(h.Trimmed(7), "~5");
}

TEST(Display, ShowMessageHoldsTwoSecondsThenRedrawsTheCommandLine) {
  Harness h(NumberedLines(3));
  h.Run();
  long before = h.surface.clockMs;
  int presents = h.surface.presents;
  ShowMessage(h.v, "Hello, world!");
  // What was shown during the pause: the text, a space, the rest of the command line.
  EXPECT_EQ(h.surface.clockMs - before, 2000);
  EXPECT_GT(h.surface.presents, presents);
  Sync(h.con);
  // The redrawn line has neither status nor number, so it equals CommandLine as it stands.
  EXPECT_EQ(h.Row(25).substr(0, 79), CommandLine());
}

TEST(Display, MessageIsVisibleDuringItsPause) {
  struct Spy : MemorySurface {
    std::string during;
    // The message is gone again once ShowMessage returns, so the row is copied at the start of the
    // pause.
    bool Delay(int ms) override {
      during = Row(rows);
      return MemorySurface::Delay(ms);
    }
  };
  Harness h(NumberedLines(3));
  Spy spy;
  h.Run();
  std::string before = h.Row(25);
  // Swapped in after Run, so the row kept in "before" comes from the harness's own surface.
  h.con.surface = &spy;
  ShowMessage(h.v, "13 characters");
  EXPECT_EQ(spy.during.substr(0, 14), "13 characters ");
  EXPECT_EQ(spy.during.substr(14), before.substr(14));
  for (int col = 1; col <= 14; ++col) EXPECT_EQ(spy.At(col, 25).attr, 0xF0);
  EXPECT_EQ(spy.At(15, 25).attr, 0x71);
}

TEST(Display, QuitBlanksTheScreenInTheStartAttribute) {
  Harness h(NumberedLines(30, "fT"));
  // The Esc has to be queued before Run; without a key to read the run ends with exit code -1 and
  // the page still up.
  h.surface.Type("\x1b");
  h.Run();
  EXPECT_EQ(h.exitCode, 0);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(h.Row(row), std::string(80, ' '));
    EXPECT_EQ(h.Attr(40, row), 0x07);
  }
  EXPECT_TRUE(h.surface.shownCursor.visible);
  EXPECT_EQ(h.surface.shownCursor.col, 1);
  EXPECT_EQ(h.surface.shownCursor.row, 1);
  EXPECT_FALSE(h.surface.brightBackgrounds);
}

TEST(Display, StartUpColoursByDisplay) {
  Harness colour("x\r", 25, true, {0x1F, 0x1E, 0x30});
  colour.Run();
  EXPECT_EQ(colour.v.TextColour, 0x1F);
  EXPECT_EQ(colour.v.StatusColour, 0x30);
  EXPECT_TRUE(colour.surface.brightBackgrounds);
  EXPECT_FALSE(colour.surface.shownCursor.visible);

  // The same three colours are handed in, but a monochrome display starts in 07h, 0Eh and 70h
  // instead.
  Harness mono("x\r", 25, false, {0x1F, 0x1E, 0x30});
  mono.Run();
  EXPECT_EQ(mono.v.TextColour, 0x07);
  EXPECT_EQ(mono.v.HighlightColour, 0x0E);
  EXPECT_EQ(mono.v.StatusColour, 0x70);
  EXPECT_FALSE(mono.surface.brightBackgrounds);
}

}  // namespace
}  // namespace folio
