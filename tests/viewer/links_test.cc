// Menu picks, the main menu, the digit keys and following links, on the in-memory surface.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/viewer_harness.h"

namespace folio {
namespace {

using testing::Harness;

// A document of `n` lines "L1".."Ln" in which the lines named in `lines` hold their own text.
std::string Doc(int n, const std::map<int, std::string>& lines) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    auto it = lines.find(i);
    s += (it != lines.end() ? it->second : "L" + std::to_string(i)) + "\r";
  }
  return s;
}

// The number of the line shown on `row` ("L<n>" or a line that starts with it).
int LineOn(const Harness& h, int row) {
  std::string s = h.Trimmed(row);
  if (s.size() < 2 || s[0] != 'L') return 0;
  return std::stoi(s.substr(1));
}

// Puts a cell on the screen that only a redraw of row 2 would remove.
void MarkRow2(Harness& h) { WriteAt(h.con, 1, 2, 0x4F, "#"); }
bool Row2Marked(Harness& h) {
  Sync(h.con);
  return h.surface.At(1, 2).ch == '#' && h.Attr(1, 2) == 0x4F;
}

// An in-memory surface that also notes the command line each time the viewer pauses, so
// a two-second message can be read while it is shown.
struct MessageSurface : MemorySurface {
  struct Seen {
    std::string text;
    uint8_t attr;
    int bells;  // bells rung before the pause
  };
  std::vector<Seen> messages;
  bool Delay(int ms) override {
    messages.push_back({Row(rows), At(1, rows).attr, bells});
    return MemorySurface::Delay(ms);
  }
};

// Runs the whole viewer on a MessageSurface until the keys run out.
struct MessageRun {
  MessageSurface surface;
  Console con;
  ViewerState v;
  DocumentBlock block;

  MessageRun(const std::string& text, std::initializer_list<Key> keys) {
    block = MakeBlock(text);
    for (Key k : keys) surface.Press(k);
    InitConsole(con, &surface);
    InitScreenServices(con);
    v.con = &con;
    LoadDocument(block.data(), &v.doc);
    try {
      RunViewer(v);
    } catch (const KeysExhausted&) {
      Sync(con);
    }
  }
};

TEST(MainMenu, PlacesTheFirstPicksLine) {
  struct Case {
    const char* name;
    int lines;
    std::map<int, std::string> text;
    int top;      // expected top line; 0: nothing happens
    int pickRow;  // row of the line that holds the pick
    int pickLine;
  } cases[] = {
      {"pick inside line 30",
       60,
       {{30,
         "L30 menu \x0F"
         "40"}},
       23,
       9,
       30},
      {"pick opens line 30",
       60,
       {{30,
         "\x0F"
         "40L30"}},
       22,
       10,
       30},
      {"pick in line 4",
       60,
       {{4,
         "L4 \x0F"
         "40"}},
       1,
       5,
       4},
      {"pick in line 4 of five",
       5,
       {{4,
         "L4 \x0F"
         "2"}},
       0,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(Doc(c.lines, c.text));
    if (c.lines > 23) h.surface.PressExt(scan::kEnd);
    h.Run();
    MarkRow2(h);
    int bottom = h.v.BottomLine;
    h.surface.PressExt(scan::kAlt0);
    h.Resume();
    if (c.top == 0) {
      EXPECT_TRUE(Row2Marked(h));
      EXPECT_EQ(h.v.BottomLine, bottom);
      continue;
    }
    EXPECT_EQ(LineOn(h, 2), c.top);
    EXPECT_EQ(h.v.BottomLine, c.top + 22);
    EXPECT_EQ(LineOn(h, c.pickRow), c.pickLine);
  }
}

TEST(MenuPicks, AltKeysFollowTheirPick) {
  // Three picks in lines 1..99 and a marker in line 100, which is a link but no pick.
  std::string text = Doc(150, {{2,
                                "L2 \x0F"
                                "50"},
                               {3,
                                "L3 \x0F"
                                "60"},
                               {99,
                                "L99 \x0F"
                                "70"},
                               {100,
                                "L100 \x0F"
                                "80"}});
  struct Case {
    uint8_t scan;
    int top;  // 0: nothing happens
  } cases[] = {
      {scan::kAlt1, 50},    {scan::kAlt1 + 1, 60}, {scan::kAlt1 + 2, 70},
      {scan::kAlt1 + 3, 0}, {scan::kAlt1 + 8, 0},  {scan::kAlt0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.scan));
    Harness h(text);
    h.surface.PressExt(scan::kPgDn);
    h.Run();
    ASSERT_EQ(h.v.doc.PickCount, 3);
    MarkRow2(h);
    h.surface.PressExt(c.scan);
    h.Resume();
    if (c.top == 0) {
      EXPECT_TRUE(Row2Marked(h));
      EXPECT_EQ(LineOn(h, 3), 24);
    } else {
      EXPECT_EQ(LineOn(h, 2), c.top);
    }
    EXPECT_EQ(h.surface.bells, 0);
  }
}

TEST(MenuPicks, DocumentWithoutPicksIgnoresEveryAltKey) {
  Harness h(Doc(150, {{120,
                       "L120 \x0F"
                       "5"}}));
  h.surface.PressExt(scan::kPgDn);
  h.Run();
  ASSERT_EQ(h.v.doc.PickCount, 0);
  for (int n = 0; n <= 9; ++n) {
    SCOPED_TRACE(n);
    MarkRow2(h);
    h.surface.PressExt(n == 0 ? scan::kAlt0 : scan::kAlt1 + n - 1);
    h.Resume();
    EXPECT_TRUE(Row2Marked(h));
    EXPECT_EQ(h.v.BottomLine, 45);
  }
  EXPECT_EQ(h.surface.bells, 0);
}

TEST(FollowLink, DigitsNameTheTopLine) {
  struct Case {
    const char* link;  // what follows the marker
    int top;           // 0: invalid
  } cases[] = {
      {"0042", 42},
      {"000012", 1},
      {"12345678", 0},
      {"640", 640},
      {"0", 0},
      {"641", 0},
      {"99999", 0},
      {"", 0},
      {"\x03"
       "42",
       0},
      {"00000", 0},
      {"5x", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // Alt-1 follows the link in line 1 (the document's only pick).
    MessageRun r(Doc(640, {{1, std::string("L1 \x0F") + c.link}}), {Ext(scan::kAlt1)});
    if (c.top > 0) {
      EXPECT_EQ(r.v.BottomLine, c.top - 1 + 23);
      EXPECT_EQ(r.surface.Row(2).substr(0, 1 + std::to_string(c.top).size()),
                "L" + std::to_string(c.top));
      EXPECT_EQ(r.surface.bells, 0);
      EXPECT_TRUE(r.surface.messages.empty());
      continue;
    }
    EXPECT_EQ(r.v.BottomLine, 23);
    EXPECT_EQ(r.surface.bells, 1);
    ASSERT_EQ(r.surface.messages.size(), 1u);
    EXPECT_EQ(r.surface.messages[0].text.substr(0, 20), "Invalid line number ");
    EXPECT_EQ(r.surface.messages[0].attr, 0xF0);
    EXPECT_EQ(r.surface.messages[0].bells, 1);  // the bell comes first
    EXPECT_EQ(r.surface.Row(25).substr(17, 18), "<F>ind, <R>epeat, ");
  }
}

TEST(FollowLink, LinkToTheLastLineLeavesBlankRowsBelow) {
  Harness h(Doc(100, {{1,
                       "L1 \x0F"
                       "100"}}));
  h.surface.PressExt(scan::kAlt1);
  h.Run();
  EXPECT_EQ(h.Trimmed(2), "L100");
  for (int row = 3; row <= 24; ++row) EXPECT_EQ(h.Trimmed(row), "") << row;
  EXPECT_EQ(h.v.BottomLine, 122);
  EXPECT_EQ(h.Row(25).substr(0, 7), " End   ");
  // The digit scan of a page that ends in blank rows stops at the end of the text.
  h.surface.Type("1");
  h.Resume();
  EXPECT_EQ(h.v.BottomLine, 122);
}

TEST(DigitKeys, FollowTheFirstLabelledDigitOnThePage) {
  struct Case {
    const char* name;
    char key;
    std::map<int, std::string> text;
    int top;  // 0: nothing happens
  } cases[] = {
      {"style codes between digit and marker",
       '3',
       {{5,
         "see 3\x03\x06\x0F"
         "50"}},
       50},
      {"space before the link is no label",
       '3',
       {{5,
         "see 3 \x0F"
         "50"}},
       0},
      {"unlabelled 3 passed over for a later one",
       '3',
       {{5,
         "3 \x0F"
         "50 3\x0F"
         "60"}},
       60},
      {"plain 2 first, labelled 2 later",
       '2',
       {{3, "page 2"},
        {9,
         "go 2\x0F"
         "70"}},
       70},
      {"label on the top row",
       '7',
       {{1,
         "7\x0F"
         "77"}},
       77},
      {"label on the bottom row",
       '8',
       {{23,
         "8\x0F"
         "88"}},
       88},
      {"label just below the page",
       '4',
       {{24,
         "4\x0F"
         "44"}},
       0},
      {"hidden digit of a link before a marker",
       '3',
       {{6,
         "\x0F"
         "3\x0F"
         "45"}},
       45},
      {"no such digit",
       '9',
       {{5,
         "3\x0F"
         "50"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(Doc(200, c.text));
    h.surface.Type(std::string(1, c.key));
    h.Run();
    EXPECT_EQ(h.v.BottomLine, c.top == 0 ? 23 : c.top + 22);
    if (c.top > 0) {
      EXPECT_EQ(LineOn(h, 2), c.top);
    }
    EXPECT_EQ(h.surface.bells, 0);
  }
}

TEST(DigitKeys, ScanCoversExactlyTheLinesShown) {
  // Every line ends in a plain 5: the CR after each still counts, so the label on line 24,
  // just below the first page, stays out of reach.
  std::map<int, std::string> fives;
  for (int i = 1; i <= 60; ++i) fives[i] = "L" + std::to_string(i) + " 5";
  fives[24] =
      "L24 5\x0F"
      "3";
  fives[12] =
      "L12 6\x0F"
      "2";
  Harness h(Doc(60, fives));
  h.surface.Type("5");
  h.Run();
  EXPECT_EQ(h.v.BottomLine, 23);

  // One line down, line 24 is on the bottom row.
  h.surface.PressExt(scan::kDown);
  h.surface.Type("5");
  h.Resume();
  EXPECT_EQ(LineOn(h, 2), 3);

  // With line 12 just above the top row, its label is out of reach too.
  for (int i = 0; i < 10; ++i) h.surface.PressExt(scan::kDown);
  h.surface.Type("6");
  h.Resume();
  EXPECT_EQ(LineOn(h, 2), 13);
  EXPECT_EQ(h.v.BottomLine, 35);
}

TEST(DigitKeys, AnInvalidLabelledLinkRingsAndStays) {
  MessageRun r(Doc(30, {{4,
                         "4\x0F"
                         "31"}}),
               {Plain('4')});
  EXPECT_EQ(r.v.BottomLine, 23);
  EXPECT_EQ(r.surface.bells, 1);
  ASSERT_EQ(r.surface.messages.size(), 1u);
  EXPECT_EQ(r.surface.messages[0].text.substr(0, 19), "Invalid line number");
}

}  // namespace
}  // namespace folio
