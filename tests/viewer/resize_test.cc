// The page follows the terminal's height; a terminal too small gets a notice.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/viewer_harness.h"

namespace folio {
namespace {

using testing::Harness;
using testing::NumberedLines;

// The in-memory surface, also recording the last row of the screen at every pause.
struct PauseSpy : MemorySurface {
  std::vector<std::pair<int, std::string>> paused;  // rows, and the last row's text
  bool Delay(int ms) override {
    paused.emplace_back(rows, Row(rows));
    return MemorySurface::Delay(ms);
  }
};

TEST(Resize, KeepsTheTopLineAndRedrawsForTheNewHeight) {
  Harness h(NumberedLines(200, "fGuide"));
  h.surface.PressExt(scan::kPgDn);  // lines 23..45
  h.surface.Resize(40);
  h.Run();
  EXPECT_EQ(h.con.ScreenRows, 40);
  EXPECT_EQ(h.Trimmed(1), "Guide");
  EXPECT_EQ(h.Trimmed(2), "L23");
  EXPECT_EQ(h.Trimmed(39), "L60");
  EXPECT_EQ(h.v.BottomLine, 60);
  EXPECT_EQ(h.Row(40).substr(17, 6), "<F>ind");
  EXPECT_EQ(h.Row(40).substr(75, 4), "  60");
  // Navigation uses the new height.
  h.surface.PressExt(scan::kPgDn);
  h.Resume();
  EXPECT_EQ(h.Trimmed(2), "L60");
}

TEST(Resize, TooSmallShowsANoticeAndRecovers) {
  Harness h(NumberedLines(200));
  h.surface.PressExt(scan::kDown);  // lines 2..24
  h.surface.Resize(20, 60);
  h.surface.PressExt(scan::kDown);  // ignored while too small
  h.surface.Resize(30, 100);
  h.Run();
  EXPECT_EQ(h.con.ScreenRows, 30);
  EXPECT_EQ(h.Trimmed(2), "L2");
  EXPECT_EQ(h.Trimmed(29), "L29");
}

TEST(Resize, EscQuitsFromTheNotice) {
  Harness h(NumberedLines(200));
  h.surface.Resize(10, 40);
  h.surface.Type("\x1b");
  h.Run();
  EXPECT_EQ(h.exitCode, 0);
}

// The notice is broken at spaces into rows that fit the width, and says how to quit on
// its last row whatever the size.
TEST(Resize, NoticeFitsTheTerminal) {
  struct Case {
    int rows, cols;
    std::vector<std::string> shown;  // rows 1.. of the notice, trimmed
  } cases[] = {
      {20, 79, {"folio needs a terminal of at least 80x24 (this one is 79x20); Esc quits"}},
      {20, 50, {"folio needs a terminal of at least 80x24 (this one", "is 50x20); Esc quits"}},
      {12,
       20,
       {"folio needs a", "terminal of at least", "80x24 (this one is", "20x12); Esc quits"}},
      {3, 20, {"folio needs a", "terminal of at least", "Esc quits"}},
      {1, 30, {"Esc quits"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    Harness h(NumberedLines(200, "fGuide"));
    h.surface.Resize(c.rows, c.cols);
    h.Run();
    ASSERT_EQ(h.con.ScreenRows, c.rows);
    for (int row = 1; row <= c.rows; ++row) {
      const std::string want = row <= static_cast<int>(c.shown.size()) ? c.shown[row - 1] : "";
      EXPECT_EQ(h.Trimmed(row), want) << "row " << row;
    }
    // Esc still quits from it.
    h.surface.Type("\x1b");
    h.Resume();
    EXPECT_EQ(h.exitCode, 0);
  }
}

// A resize while the help is open draws the page, the command line and the box again at
// once; the key that closes the help then puts back the page of the new size.
TEST(Resize, HelpIsDrawnAgainAtTheNewSize) {
  Harness open(NumberedLines(200, "fGuide"));
  open.surface.PressExt(scan::kF1);
  open.surface.Resize(40);
  open.Run();
  EXPECT_EQ(open.Trimmed(1), "Guide");
  EXPECT_EQ(open.Row(4).substr(35, 8), "- Help -");
  EXPECT_EQ(open.Row(5).substr(18, 40), "This program was created with folio-pack");
  EXPECT_EQ(open.Attr(19, 5), 0x1E);
  EXPECT_EQ(open.Row(23).substr(13, 50), std::string(50, static_cast<char>(178)));
  EXPECT_EQ(open.Trimmed(2), "L1");
  EXPECT_EQ(open.Trimmed(39), "L38");
  EXPECT_EQ(open.Row(40).substr(17, 6), "<F>ind");
  EXPECT_EQ(open.Row(40).substr(75, 4), "  38");

  Harness closed(NumberedLines(200, "fGuide"));
  closed.surface.PressExt(scan::kF1);
  closed.surface.Resize(40);
  closed.surface.Type("x");
  closed.Run();
  EXPECT_EQ(closed.Trimmed(4), "L3");
  EXPECT_EQ(closed.Trimmed(39), "L38");
  EXPECT_EQ(closed.v.BottomLine, 38);
}

// A resize while a field is edited carries the prompt, the text typed so far and the
// cursor to the new last row; the edit goes on there.
TEST(Resize, PromptIsDrawnAgainOnTheNewLastRow) {
  for (int rows : {40, 24}) {
    SCOPED_TRACE(rows);
    auto start = [rows](Harness& h) {
      h.surface.Type("fL1");
      h.surface.PressExt(scan::kLeft);
      h.surface.Resize(rows);
    };
    Harness open(NumberedLines(200));
    start(open);
    open.Run();
    EXPECT_EQ(open.Row(rows).substr(0, 10), "Find: L1  ");
    EXPECT_EQ(open.Attr(1, rows), 0x1E);
    EXPECT_EQ(open.Attr(7, rows), 0x1F);
    EXPECT_EQ(open.Row(rows).substr(35, 8), "F1: Help");  // the key summary past the field
    EXPECT_EQ(open.Row(rows).substr(75, 4), rows == 40 ? "  38" : "  22");  // the new status
    EXPECT_TRUE(open.surface.shownCursor.visible);
    EXPECT_EQ(open.surface.shownCursor.col, 8);
    EXPECT_EQ(open.surface.shownCursor.row, rows);
    EXPECT_EQ(open.Trimmed(rows - 1), "L" + std::to_string(rows - 2));

    Harness done(NumberedLines(200));
    start(done);
    done.surface.Type("5\r");  // "L51": its line comes to row 12
    done.Run();
    EXPECT_EQ(done.v.FoundLine, 51);
    EXPECT_EQ(done.Trimmed(12), "L51");
    EXPECT_EQ(done.Row(rows).substr(17, 6), "<F>ind");
    EXPECT_FALSE(done.surface.shownCursor.visible);
  }
}

// A second resize that comes while the screen is drawn for the first (a console write
// takes it from the surface) is followed before the reader waits for the next key: the
// prompt ends on the last row of the second size, not of the first.
TEST(Resize, OneThatComesWhileTheScreenIsDrawnAgainIsFollowed) {
  struct SecondResizeWhileDrawing : MemorySurface {
    InputEvent TakeSignal() override {
      InputEvent e = MemorySurface::TakeSignal();
      if (e != InputEvent::kKey || rows != 40) return e;
      rows = 31;
      return InputEvent::kResize;
    }
  };
  Harness h(NumberedLines(200));
  h.Run();
  SecondResizeWhileDrawing spy;
  h.MoveTo(spy);
  spy.Type("fzz");
  spy.Resize(40);
  h.Resume();
  EXPECT_EQ(h.con.ScreenRows, 31);
  EXPECT_EQ(spy.Row(31).substr(0, 9), "Find: zz ");
  EXPECT_EQ(spy.Row(31).substr(75, 4), "  29");
  EXPECT_EQ(spy.shownCursor.row, 31);
  EXPECT_EQ(spy.Row(30).substr(0, 4), "L29 ");
}

// A resize during a two-second message shows it on the new last row for the rest of its
// time: it is never cut short.
TEST(Resize, MessageStaysForItsTwoSeconds) {
  Harness h(NumberedLines(200));
  h.Run();
  PauseSpy spy;
  h.MoveTo(spy);
  spy.Type("fzzz\r");
  spy.ResizeDuringPause(500, 40);
  spy.PressExt(scan::kPgDn);
  h.Resume();
  ASSERT_EQ(spy.paused.size(), 2u);
  EXPECT_EQ(spy.paused[0].first, 25);
  EXPECT_EQ(spy.paused[1].first, 40);
  EXPECT_EQ(spy.paused[1].second.substr(0, 16), "    NOT FOUND   ");
  EXPECT_EQ(spy.clockMs, 2000);
  EXPECT_EQ(spy.Row(2).substr(0, 4), "L38 ");  // PgDn after the message, at the new height
  EXPECT_EQ(spy.Row(40).substr(17, 6), "<F>ind");
}

}  // namespace
}  // namespace folio
