// The key loop's dispatch and the navigation actions.
#include <gtest/gtest.h>

#include <string>

#include "support/viewer_harness.h"
#include "viewer/key_loop.h"

namespace folio {
namespace {

using testing::Harness;
using testing::NumberedLines;

// The line number shown on the top text row.
int TopLine(const Harness& h) {
  // "L23" on row 2 gives 23 once the letter is dropped, and a blank row gives 0. Other text can
  // make std::stoi throw, so this suits NumberedLines pages.
  std::string s = h.Trimmed(2);
  return s.empty() ? 0 : std::stoi(s.substr(1));
}

// Rows 2 to 24 hold 23 lines, so the bottom is the top plus 22. A page key moves 22 lines and
// keeps one in sight: 1..23 becomes 23..45. Near the end the move is cut so that the last line
// stays on the bottom row: 67..89 goes to 78..100.
TEST(Navigation, WorkedExampleOnA100LineDocument) {
  struct Step {
    Key key;
    int top, bottom;
  } steps[] = {
      {Ext(scan::kPgDn), 23, 45},  {Ext(scan::kPgDn), 45, 67},      {Ext(scan::kPgDn), 67, 89},
      {Ext(scan::kPgDn), 78, 100}, {Ext(scan::kPgDn), 78, 100},     {Ext(scan::kPgUp), 56, 78},
      {Ext(scan::kHome), 1, 23},   {Ext(scan::kPgDn), 23, 45},      {Ext(scan::kPgUp), 1, 23},
      {Ext(scan::kEnd), 78, 100},  {Ext(scan::kDown), 78, 100},     {Ext(scan::kUp), 77, 99},
      {Plain(' '), 78, 100},       {Ext(scan::kHome), 1, 23},       {Ext(scan::kUp), 1, 23},
      {Ext(scan::kDown), 2, 24},   {Ext(scan::kCtrlPgDn), 78, 100}, {Ext(scan::kCtrlPgUp), 1, 23},
  };
  Harness h(NumberedLines(100));
  h.Run();
  // Each step starts from the page the one before it left, so adding or moving a step changes the
  // numbers expected after it.
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << "key " << int(s.key.code) << " to " << s.top);
    h.surface.Press(s.key);
    h.Resume();
    EXPECT_EQ(TopLine(h), s.top);
    EXPECT_EQ(h.v.BottomLine, s.bottom);
    EXPECT_EQ(h.Trimmed(24), "L" + std::to_string(s.bottom));
    // The number is padded to three columns after a space: 45 gives two spaces and 45, 100 gives
    // one space and 100. The pad count holds for up to three digits.
    EXPECT_EQ(h.Row(25).substr(75, 4),
              " " + std::to_string(s.bottom).insert(0, 3 - std::to_string(s.bottom).size(), ' '));
  }
}

TEST(Navigation, OneLineMovesScrollAndDrawOneRow) {
  Harness h(NumberedLines(100));
  h.Run();
  // Taken after the first page is drawn, so that only the scrolls of the two keys count.
  int scrolls = h.surface.scrolls;
  h.surface.PressExt(scan::kDown);
  h.Resume();
  EXPECT_EQ(h.surface.scrolls, scrolls + 1);
  EXPECT_EQ(h.Trimmed(24), "L24");
  h.surface.PressExt(scan::kUp);
  h.Resume();
  EXPECT_EQ(h.surface.scrolls, scrolls + 2);
  EXPECT_EQ(h.Trimmed(2), "L1");
  EXPECT_EQ(h.Trimmed(1), "");  // title row and command line never move
  EXPECT_EQ(h.Row(25).substr(17, 18), "<F>ind, <R>epeat, ");
}

TEST(Navigation, UpAfterAnOpenHighlightStartsTheTopRowInTextColour) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += (i == 5 ? "open\x06" : "x") + std::string("\r");
  Harness h(text);
  h.Run();
  for (int i = 0; i < 10; ++i) h.surface.PressExt(scan::kDown);
  h.surface.PressExt(scan::kUp);
  h.Resume();
  EXPECT_EQ(h.v.BottomLine, 32);
  EXPECT_EQ(h.Attr(1, 2), 0x07);  // line 10, drawn fresh by Up
}

TEST(Navigation, KeyTables) {
  struct Case {
    uint8_t code;
    // One code can stand for two keys: 59 is F1 when extended and a semicolon when plain, and 72,
    // 81 and 71 move the page when extended but are the letters H, Q and G when plain.
    bool extended;
    Action action;
  } cases[] = {
      {88, true, Action::kPick1},  // Alt-1 (120) upper-cased, and Shift-F5
      {UpperCase(120), true, Action::kPick1},
      {89, true, Action::kPick2},
      {90, true, Action::kPick3},
      {UpperCase(118), true, Action::kEnd},          // Ctrl-PgDn arrives as 86
      {86, true, Action::kEnd},                     // Shift-F3
      {UpperCase(104), true, Action::kLineBack},     // Alt-F1
      {UpperCase(105), true, Action::kPageBack},     // Alt-F2
      {UpperCase(111), true, Action::kEnd},          // Alt-F8
      {UpperCase(112), true, Action::kLineForward},  // Alt-F9
      {UpperCase(113), true, Action::kPageForward},  // Alt-F10
      {UpperCase(103), true, Action::kStart},        // Ctrl-F10
      {32, true, Action::kLineForward},             // Alt-D
      {32, false, Action::kLineForward},            // space
      {129, true, Action::kPick0},
      {132, true, Action::kStart},
      {UpperCase(128), true, Action::kPick8},  // Alt-9 arrives as 96? no: 128 stays
      {27, true, Action::kNone},              // Alt-] is not Esc
      {27, false, Action::kQuit},
      {UpperCase('f'), false, Action::kFind},
      {UpperCase('r'), false, Action::kRepeat},
      {UpperCase('p'), false, Action::kPrint},
      {'H', false, Action::kNone},
      {'Q', false, Action::kNone},
      {'G', false, Action::kNone},
      {'0', false, Action::kNone},
      {'5', false, Action::kPageLink},
      {59, true, Action::kHelp},
      {';', false, Action::kNone},
  };
  for (const Case& c : cases) {
    // Without the cast a uint8_t would be printed as a character.
    SCOPED_TRACE(::testing::Message() << int(c.code) << (c.extended ? " ext" : ""));
    if (c.code == 128) {
      EXPECT_EQ(KeyAction(c.code, c.extended), Action::kPick9);
      continue;
    }
    EXPECT_EQ(KeyAction(c.code, c.extended), c.action);
  }
}

TEST(Navigation, ShortDocumentAndBlankRowsAtTheEnd) {
  Harness h(NumberedLines(5));
  h.Run();
  for (Key k :
       {Ext(scan::kDown), Ext(scan::kPgDn), Ext(scan::kEnd), Ext(scan::kPgUp), Ext(scan::kHome)}) {
    h.surface.Press(k);
    h.Resume();
    EXPECT_EQ(h.v.BottomLine, 23);
    EXPECT_EQ(TopLine(h), 1);
  }
  // With blank rows after the last line (a jump near the end), Down and PgDn do nothing,
  // Up scrolls back, End shows line LastLine on the bottom row.
  Harness far(NumberedLines(40));
  far.Run();
  ShowPageFrom(far.v, 35);
  EXPECT_EQ(far.v.BottomLine, 57);
  for (Key k : {Ext(scan::kDown), Ext(scan::kPgDn)}) {
    far.surface.Press(k);
    far.Resume();
    EXPECT_EQ(far.v.BottomLine, 57);
  }
  far.surface.PressExt(scan::kUp);
  far.Resume();
  EXPECT_EQ(TopLine(far), 34);
  far.surface.PressExt(scan::kEnd);
  far.Resume();
  EXPECT_EQ(far.v.BottomLine, 40);
  EXPECT_EQ(far.Trimmed(24), "L40");
}

// KeyAction gives kPrint for P without seeing the document, so the permission has to be checked
// after the lookup.
TEST(Navigation, PrintKeyNeedsAPermission) {
  Harness h(NumberedLines(5, "#T"));
  h.surface.Type("pP");
  h.Run();
  EXPECT_EQ(h.exitCode, -1);
  EXPECT_EQ(h.Row(25).substr(8, 9), std::string(9, ' '));
}

TEST(Navigation, TallerScreens) {
  for (int rows : {24, 43, 50}) {
    SCOPED_TRACE(rows);
    Harness h(NumberedLines(200), rows);
    h.surface.PressExt(scan::kPgDn);
    h.Run();
    EXPECT_EQ(TopLine(h), rows - 2);
    EXPECT_EQ(h.v.BottomLine, 2 * rows - 5);
    EXPECT_EQ(h.Row(rows).substr(17, 6), "<F>ind");
  }
}

}  // namespace
}  // namespace folio
