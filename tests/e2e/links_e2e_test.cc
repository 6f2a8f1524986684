// End-to-end tests of menu picks, links, the help box and the colour parameter: a reader
// made by folio-pack, and the built-in guide, on a pseudo-terminal read through an emulator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/pty_term.h"
#include "e2e/reader.h"

namespace folio::e2e {
namespace {

// Terminal (ANSI) colour numbers: ANSI swaps bits 0 and 2 of a PC colour.
constexpr int kBlack = 0, kRed = 1, kBrown = 3, kBlue = 4, kLightGrey = 7, kLightBlue = 12,
              kYellow = 11, kWhite = 15;

// A reader of 100 lines whose first line is a menu of three links: to lines 40 and 60,
// and to line 500, which the document does not have. Made once per test process.
const std::string& LinksReader() {
  static const TempDir dir;
  static const std::string reader = [] {
    std::string text =
        "#Links test\n"
        "Menu: [1{link 40}] forty, [2{link 60}] sixty, [3{link 500}] nowhere\n";
    for (int i = 2; i <= 100; ++i) text += "Line " + std::to_string(i) + "\n";
    return PackReader(dir, "links", text);
  }();
  return reader;
}

// The built reader with `args`, on a terminal of `rows` rows.
Options Folio(std::vector<std::string> args = {}, int rows = 25) {
  Options o;
  o.argv = {FolioPath()};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.rows = rows;
  return o;
}

bool ShowsPage(const PtyTerm& t, int bottom, const std::string& top) {
  return ShowsBottom(t, bottom) && t.Text(1, 2, static_cast<int>(top.size())) == top;
}

void StartLinksReader(PtyTerm* t) {
  ASSERT_FALSE(LinksReader().empty()) << "folio-pack could not make the reader";
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(t, Reader(LinksReader())));
  ASSERT_TRUE(ShowsPage(*t, 23, "Menu: [1] forty")) << t->Screen();
}

TEST(LinksE2eTest, AltKeysAndDigitKeysFollowLinks) {
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(StartLinksReader(&t));

  t.PressChar('1', kAlt);
  EXPECT_TRUE(t.WaitFor([&] { return ShowsPage(t, 62, "Line 40 "); })) << t.Screen();
  t.PressChar('2', kAlt);
  EXPECT_TRUE(t.WaitFor([&] { return ShowsPage(t, 82, "Line 60 "); })) << t.Screen();
  t.PressChar('0', kAlt);
  EXPECT_TRUE(t.WaitFor([&] { return ShowsPage(t, 23, "Menu: "); })) << t.Screen();

  // The digit shown before a hidden link follows it.
  t.PressChar('2');
  EXPECT_TRUE(t.WaitFor([&] { return ShowsPage(t, 82, "Line 60 "); })) << t.Screen();

  // A link to a line the document lacks rings the bell and says so; the page stays.
  t.Press(TermKey::kHome);
  ASSERT_TRUE(t.WaitFor([&] { return ShowsPage(t, 23, "Menu: "); })) << t.Screen();
  int bells = t.Bells();
  t.PressChar('3');
  EXPECT_TRUE(t.WaitForText(1, 25, "Invalid line number ")) << t.Screen();
  EXPECT_EQ(t.CellAt(1, 25).fg, Indexed(kBlack));
  EXPECT_EQ(t.CellAt(1, 25).bg, Indexed(kWhite));
  EXPECT_TRUE(t.WaitFor([&] { return t.Bells() == bells + 1; }));
  EXPECT_TRUE(t.WaitForText(18, 25, "<F>ind, <R>epeat, ")) << t.Screen();
  EXPECT_TRUE(ShowsPage(t, 23, "Menu: "));
  t.Press(TermKey::kEsc);
  ASSERT_TRUE(t.WaitExit().has_value());
}

TEST(LinksE2eTest, HelpBoxShowsAndAnyKeyPutsThePageBack) {
  struct Case {
    const char* name;
    int rows;
    TermKey close;
  } cases[] = {
      {"25 rows, closed by Esc", 25, TermKey::kEsc},
      {"24 rows, closed by F1", 24, TermKey::kF1},
      {"50 rows, closed by PgDn", 50, TermKey::kPgDn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyTerm t;
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, Folio({}, c.rows)));
    t.Press(TermKey::kPgDn);
    const int bottom = 2 * c.rows - 5;
    ASSERT_TRUE(t.WaitFor([&] { return ShowsBottom(t, bottom); })) << t.Screen();
    const std::string page = t.Screen();

    // The shadow's bottom row is the last row of the box written.
    std::string shadow;
    for (int i = 0; i < 50; ++i) shadow += "\u2593";
    t.Press(TermKey::kF1);
    ASSERT_TRUE(t.WaitForText(14, 23, shadow)) << t.Screen();
    EXPECT_EQ(t.Text(36, 4, 8), "- Help -");
    EXPECT_EQ(t.Text(26, 22, 30), "- Press any key to exit help -");
    EXPECT_EQ(t.Text(19, 19, 43), "Colors: run program with parameter of 0..18");
    EXPECT_EQ(t.Text(20, 14, 27), "Alt-0   : move to main menu");  // the guide has picks
    EXPECT_EQ(t.CellAt(15, 3).bg, Indexed(kBlue));
    EXPECT_EQ(t.CellAt(36, 4).fg, Indexed(kYellow));
    EXPECT_EQ(t.CellAt(20, 10).fg, Indexed(kWhite));
    EXPECT_EQ(t.CellAt(14, 12).text, "\u2593");
    EXPECT_EQ(t.CellAt(14, 12).fg, Indexed(kBlack));
    EXPECT_EQ(t.CellAt(14, 12).bg, Indexed(kLightGrey));

    // The closing key is swallowed: the page comes back unmoved and the reader runs on.
    t.Press(c.close);
    EXPECT_TRUE(t.WaitFor([&] { return t.Screen() == page; })) << t.Screen();
    EXPECT_TRUE(t.Running());
    t.Press(TermKey::kHome);
    EXPECT_TRUE(t.WaitFor([&] { return ShowsBottom(t, c.rows - 2); })) << t.Screen();
  }
}

TEST(LinksE2eTest, InvalidColourParameterPrintsTheUsageLine) {
  for (const char* arg : {"19", "x", "-1"}) {
    SCOPED_TRACE(arg);
    PtyTerm t;
    t.Emulate(std::string("$ folio ") + arg + "\r\n");
    ASSERT_NO_FATAL_FAILURE(StartReader(&t, Folio({arg})));
    auto status = t.WaitExit();
    ASSERT_TRUE(status.has_value()) << t.Screen();
    EXPECT_TRUE(status->exited) << status->ToString();
    EXPECT_EQ(status->code, 0);
    // On the normal screen, under the command: an empty line, then the usage line.
    EXPECT_EQ(t.AltScreenEntries(), 0);
    EXPECT_EQ(t.Row(2), std::string(80, ' ')) << t.Screen();
    EXPECT_EQ(t.Text(1, 3, 20), "Valid colours 0..18 ") << t.Screen();
    EXPECT_EQ(t.CursorState().row, 4);
    EXPECT_TRUE(t.CursorState().visible);
    EXPECT_TRUE(SameModes(t.InitialModes(), t.Modes()))
        << ModesString(t.InitialModes()) << " became " << ModesString(t.Modes());
  }
}

TEST(LinksE2eTest, ColourParameterPicksTheScheme) {
  struct Case {
    const char* arg;
    int textFg, textBg, statusFg, statusBg;
  } cases[] = {
      {"10", kWhite, kBlue, kBlack, kLightBlue},       // 0x1F text, 0x90 status
      {"15", kWhite, kLightBlue, kBlack, kLightGrey},  // 0x9F: a bright background
      {"$12", kYellow, kBrown, kBlack, kRed},          // scheme 18: 0x6E, 0x40
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    PtyTerm t;
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, Folio({c.arg})));
    for (int row = 2; row <= 24; ++row) {
      Cell cell = t.CellAt(80, row);  // past every line's text: normal text colours
      EXPECT_EQ(cell.bg, Indexed(c.textBg)) << row << " " << cell.bg.ToString();
      EXPECT_FALSE(cell.blink) << row;
    }
    for (int col : {1, 40, 80}) {
      EXPECT_EQ(t.CellAt(col, 25).fg, Indexed(c.statusFg)) << col;
      EXPECT_EQ(t.CellAt(col, 25).bg, Indexed(c.statusBg)) << col;
      EXPECT_FALSE(t.CellAt(col, 25).blink) << col;
      EXPECT_EQ(t.CellAt(col, 1).bg, Indexed(c.statusBg)) << col;  // the title line
    }
    // Some text cell of the first page shows the scheme's text foreground.
    bool textFg = false;
    for (int row = 2; row <= 24 && !textFg; ++row)
      for (int col = 1; col <= 80 && !textFg; ++col)
        textFg = t.CellAt(col, row).text != " " && t.CellAt(col, row).fg == Indexed(c.textFg);
    EXPECT_TRUE(textFg) << t.Screen();
    t.Press(TermKey::kEsc);
    ASSERT_TRUE(t.WaitExit().has_value());
  }
}

}  // namespace
}  // namespace folio::e2e
