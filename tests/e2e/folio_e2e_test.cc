// End-to-end tests of build/folio on a pseudo-terminal read through a terminal emulator:
// the first page and its colours, navigation, key decoding and every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "e2e/pty_term.h"
#include "e2e/reader.h"

namespace folio::e2e {
namespace {

// Colours in the terminal's (ANSI) numbering. The guide's defaults are the PC attributes
// 0x07 text, 0x09 highlight and 0x71 status; ANSI swaps bits 0 and 2 of a PC colour.
constexpr int kBlack = 0, kBlue = 4, kLightGrey = 7, kLightBlue = 12;

const char* const kKeySummary =
    "<F>ind, <R>epeat, F1: Help, \u2191/\u2193,PgUp/Dn,Hm/End, Esc: quit ";

std::string Spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The command line shows the key summary and the status number `bottom`.
bool ShowsStatus(const PtyTerm& t, int bottom) {
  int r = t.Rows();
  return t.Text(18, r, 58) == kKeySummary && t.Text(76, r, 5) == StatusNumber(bottom) + " ";
}

// Follows the pages that the reader shows and checks that they agree with each other: the
// top row shows line B - (R - 3) when the status reads B, and a line shows the same text
// on whatever row and page it appears.
class PageModel {
 public:
  explicit PageModel(PtyTerm* t) : t_(*t) {}

  // Waits until the page with bottom line `bottom` is shown, then learns its lines.
  bool WaitForPage(int bottom, bool atEnd) {
    bool ok = t_.WaitFor([&] { return Matches(bottom, atEnd); });
    if (ok) Learn(bottom);
    return ok;
  }

  // Waits for the last page (" End   "), and learns the number of the last line from it.
  bool WaitForEnd(int* last) {
    int r = t_.Rows();
    bool ok = t_.WaitFor([&] {
      if (t_.Text(1, r, 7) != " End   ") return false;
      int n = std::atoi(t_.Text(76, r, 4).c_str());
      return n > r - 2 && Matches(n, true);
    });
    if (!ok) return false;
    *last = std::atoi(t_.Text(76, r, 4).c_str());
    Learn(*last);
    return true;
  }

  std::string Line(int n) const {
    auto it = lines_.find(n);
    return it == lines_.end() ? "(not seen)" : it->second;
  }

 private:
  bool Matches(int bottom, bool atEnd) const {
    int r = t_.Rows();
    if (!ShowsStatus(t_, bottom) || t_.Text(1, r, 7) != (atEnd ? " End   " : " More..")) {
      return false;
    }
    for (int row = 2; row <= r - 1; ++row) {
      auto it = lines_.find(bottom - (r - 3) + (row - 2));
      if (it != lines_.end() && it->second != t_.Row(row)) return false;
    }
    return true;
  }

  void Learn(int bottom) {
    int r = t_.Rows();
    for (int row = 2; row <= r - 1; ++row) lines_[bottom - (r - 3) + (row - 2)] = t_.Row(row);
  }

  PtyTerm& t_;
  std::map<int, std::string> lines_;
};

// The first page: title line, text area and command line, cell by cell with colours, on
// colour and monochrome terminals and on a terminal larger than the screen.
TEST(FolioE2eTest, FirstPageShowsTitleTextAndCommandLineInTheirColours) {
  struct Case {
    const char* name;
    int cols, rows;
    bool mono;
  };
  const Case kCases[] = {
      {"80x25 colour", 80, 25, false},
      {"100x30 colour", 100, 30, false},
      {"80x25 NO_COLOR", 80, 25, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PtyTerm t;
    Options o;
    o.cols = c.cols;
    o.rows = c.rows;
    if (c.mono) o.env = {{"NO_COLOR", "1"}};
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, o));
    const int r = c.rows;

    // Title line and command line: every one of the 80 cells in the status colour
    // (blue on light grey; reverse video on a monochrome terminal).
    for (int row : {1, r}) {
      for (int col = 1; col <= 80; ++col) {
        SCOPED_TRACE("row " + std::to_string(row) + " col " + std::to_string(col));
        Cell cell = t.CellAt(col, row);
        if (c.mono) {
          EXPECT_TRUE(cell.reverse);
          EXPECT_EQ(cell.fg, DefaultColour());
          EXPECT_EQ(cell.bg, DefaultColour());
        } else {
          EXPECT_FALSE(cell.reverse);
          ASSERT_EQ(cell.fg, Indexed(kBlue)) << cell.fg.ToString();
          ASSERT_EQ(cell.bg, Indexed(kLightGrey)) << cell.bg.ToString();
        }
      }
    }
    EXPECT_NE(t.Text(1, 1, 80), Spaces(80)) << "no title line";

    // The command line: the end indicator, the key summary from column 18, the number of
    // the bottom line in columns 76 to 79 and a blank column 80. Columns 9 to 17 hold
    // "<P>rint, " when the document may be printed or exported, else blanks.
    EXPECT_EQ(t.Text(1, r, 8), " More.. ");
    std::string print = t.Text(9, r, 9);
    EXPECT_TRUE(print == "<P>rint, " || print == Spaces(9)) << print;
    EXPECT_EQ(t.Text(18, r, 63), kKeySummary + StatusNumber(r - 2) + " ");

    // The text area: text in light grey on black, emphasis in light blue on black
    // (normal and bold on a monochrome terminal); not all of it blank.
    bool anyText = false;
    for (int row = 2; row <= r - 1; ++row) {
      anyText = anyText || t.Text(1, row, 80) != Spaces(80);
      for (int col = 1; col <= 80; ++col) {
        SCOPED_TRACE("row " + std::to_string(row) + " col " + std::to_string(col));
        Cell cell = t.CellAt(col, row);
        if (c.mono) {
          ASSERT_FALSE(cell.reverse || cell.underline || cell.blink);
          ASSERT_EQ(cell.fg, DefaultColour());
          ASSERT_EQ(cell.bg, DefaultColour());
        } else {
          ASSERT_EQ(cell.bg, Indexed(kBlack)) << cell.bg.ToString();
          ASSERT_TRUE(cell.fg == Indexed(kLightGrey) || cell.fg == Indexed(kLightBlue))
              << cell.fg.ToString();
        }
      }
    }
    EXPECT_TRUE(anyText) << t.Screen();

    // Columns past 80 stay blank.
    for (int row = 1; row <= r; ++row) {
      EXPECT_EQ(t.Text(81, row, c.cols - 80), Spaces(c.cols - 80)) << "row " << row;
    }
    EXPECT_FALSE(t.CursorState().visible);
  }
}

// Every navigation key and every key that arrives with the same code, from a known page
// to the page the arithmetic of the key loop gives; the pages must agree on every line.
TEST(FolioE2eTest, NavigationKeysMoveThePage) {
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t));
  PageModel pages(&t);
  ASSERT_TRUE(pages.WaitForPage(23, false));

  int last = 0;  // LastLine, read from the last page
  t.Press(TermKey::kEnd);
  ASSERT_TRUE(pages.WaitForEnd(&last)) << t.Screen();
  ASSERT_GE(last, 70) << "the guide is too short to exercise paging";
  t.Press(TermKey::kHome);
  ASSERT_TRUE(pages.WaitForPage(23, false)) << t.Screen();

  const int L = last;
  auto press = [&](TermKey k, int mods = 0) { return [=](PtyTerm& p) { p.Press(k, mods); }; };
  auto type = [&](char32_t c, int mods = 0) { return [=](PtyTerm& p) { p.PressChar(c, mods); }; };
  constexpr int kNoChange = -1;  // the key does nothing; the next step shows it
  struct Step {
    const char* name;
    std::function<void(PtyTerm&)> key;
    int bottom;
  };
  const Step kSteps[] = {
      {"Down", press(TermKey::kDown), 24},
      {"Up", press(TermKey::kUp), 23},
      {"Up on the first page", press(TermKey::kUp), kNoChange},
      {"Down", press(TermKey::kDown), 24},
      {"Home", press(TermKey::kHome), 23},
      {"PgDn: the bottom line becomes the top line", press(TermKey::kPgDn), 45},
      {"PgDn", press(TermKey::kPgDn), 67},
      {"PgUp: the top line becomes the bottom line", press(TermKey::kPgUp), 45},
      {"PgUp from 45: the first page", press(TermKey::kPgUp), 23},
      {"End", press(TermKey::kEnd), L},
      {"Down on the last line", press(TermKey::kDown), kNoChange},
      {"PgDn on the last line", press(TermKey::kPgDn), kNoChange},
      {"Up", press(TermKey::kUp), L - 1},
      {"PgDn short of a full step: the last page", press(TermKey::kPgDn), L},
      {"PgUp", press(TermKey::kPgUp), L - 22},
      {"Home", press(TermKey::kHome), 23},
      // Keys that share a code with a navigation key.
      {"Alt-F9 as Down", press(FKey(9), kAlt), 24},
      {"space as Down", type(' '), 25},
      {"Alt-D as space", type('d', kAlt), 26},
      {"Alt-F1 as Up", press(FKey(1), kAlt), 25},
      {"Alt-F10 as PgDn", press(FKey(10), kAlt), 47},
      {"Alt-F2 as PgUp", press(FKey(2), kAlt), 25},
      {"Alt-F8 as End", press(FKey(8), kAlt), L},
      {"Ctrl-F10 as Home", press(FKey(10), kCtrl), 23},
      {"Ctrl-PgDn as End", press(TermKey::kPgDn, kCtrl), L},
      {"Ctrl-PgUp as Home", press(TermKey::kPgUp, kCtrl), 23},
      {"Shift-F3 as Ctrl-PgDn", press(FKey(3), kShift), L},
      // Home and End as tmux, screen and PuTTY send them, which xterm-256color leaves out.
      {"Home as ESC [ 1 ~", [](PtyTerm& p) { p.Send("\x1b[1~"); }, 23},
      {"End as ESC [ 4 ~", [](PtyTerm& p) { p.Send("\x1b[4~"); }, L},
      {"Home", press(TermKey::kHome), 23},
      // Letters are not cursor keys; keys that do nothing stay silent.
      {"h, q, g, x, 0", [](PtyTerm& p) { p.Send("hqgx0"); }, kNoChange},
      {"Down", press(TermKey::kDown), 24},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    s.key(t);
    if (s.bottom == kNoChange) continue;
    ASSERT_TRUE(pages.WaitForPage(s.bottom, s.bottom >= L))
        << "expected bottom line " << s.bottom << " of " << L << "\n"
        << t.Screen();
  }
  EXPECT_EQ(t.Bells(), 0) << "a key rang the bell";
}

// One line forward or back scrolls the text area and draws one row; it does not repaint
// the page.
TEST(FolioE2eTest, OneLineMovesWriteAboutOneLine) {
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t));
  PageModel pages(&t);
  ASSERT_TRUE(pages.WaitForPage(23, false));
  struct Move {
    TermKey key;
    int bottom;
    size_t bytes = 0;
  };
  Move moves[] = {{TermKey::kPgDn, 45}, {TermKey::kDown, 46}, {TermKey::kUp, 45}};
  for (Move& m : moves) {
    size_t before = t.BytesOut();
    t.Press(m.key);
    ASSERT_TRUE(pages.WaitForPage(m.bottom, false)) << t.Screen();
    m.bytes = t.BytesOut() - before;
  }
  // A row of text, the scroll and the status, against a page of 23 new rows.
  EXPECT_LT(moves[1].bytes, 400u) << "Down wrote " << moves[1].bytes << " bytes";
  EXPECT_LT(moves[2].bytes, 400u) << "Up wrote " << moves[2].bytes << " bytes";
  EXPECT_GT(moves[0].bytes, 3 * moves[1].bytes) << "PgDn wrote " << moves[0].bytes;
}

// Every way out gives the terminal back as it was: the modes, the primary screen with
// what the shell showed, a visible cursor.
TEST(FolioE2eTest, EveryWayOutRestoresTheTerminal) {
  struct Case {
    const char* name;
    std::function<void(PtyTerm&)> end;
    int code;
  };
  const Case kCases[] = {
      {"Esc", [](PtyTerm& t) { t.Press(TermKey::kEsc); }, 0},
      {"Ctrl-C", [](PtyTerm& t) { t.Send("\x03"); }, 255},
      {"SIGTERM", [](PtyTerm& t) { t.Signal(SIGTERM); }, 128 + SIGTERM},
      {"SIGHUP", [](PtyTerm& t) { t.Signal(SIGHUP); }, 128 + SIGHUP},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PtyTerm t;
    t.Emulate("$ folio\r\n");  // the shell's prompt and the echoed line end
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t));
    c.end(t);
    auto status = t.WaitExit();
    ASSERT_TRUE(status.has_value()) << "still running\n" << t.Screen();
    EXPECT_TRUE(status->exited) << status->ToString();
    EXPECT_EQ(status->code, c.code) << t.Stderr();
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(SameModes(t.InitialModes(), t.Modes()))
        << ModesString(t.InitialModes()) << " became " << ModesString(t.Modes());
    // The shell's screen is back, the cursor visible where the shell left it; a break
    // adds "^C" and a line end there.
    EXPECT_EQ(t.Row(1), "$ folio" + Spaces(73));
    EXPECT_EQ(t.Row(2), (c.code == 255 ? "^C" + Spaces(78) : Spaces(80))) << t.Screen();
    Cursor cursor = t.CursorState();
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.col, 1);
    EXPECT_EQ(cursor.row, c.code == 255 ? 3 : 2);
  }
}

// A terminal that cannot show the screen: one clear line on stderr, exit code 1, nothing
// drawn, the terminal untouched.
TEST(FolioE2eTest, UnusableTerminalIsRefusedBeforeDrawing) {
  struct Case {
    const char* name;
    int cols, rows;
    const char* term;
    std::vector<std::string> mentions;  // texts the message must hold
  };
  const Case kCases[] = {
      {"70x20", 70, 20, "xterm-256color", {"80", "24", "70", "20"}},
      {"79 columns", 79, 25, "xterm-256color", {"80", "24", "79"}},
      {"23 rows", 80, 23, "xterm-256color", {"80", "24", "23"}},
      {"TERM=dumb", 80, 25, "dumb", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PtyTerm t;
    Options o;
    o.cols = c.cols;
    o.rows = c.rows;
    o.env = {{"TERM", c.term}};
    ASSERT_NO_FATAL_FAILURE(StartReader(&t, o));
    auto status = t.WaitExit();
    ASSERT_TRUE(status.has_value()) << "still running\n" << t.Screen();
    EXPECT_EQ(status->ToString(), "exit code 1");
    const std::string& err = t.Stderr();
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
    for (const std::string& m : c.mentions) EXPECT_NE(err.find(m), std::string::npos) << err;
    EXPECT_EQ(t.AltScreenEntries(), 0);
    for (int row = 1; row <= c.rows; ++row) EXPECT_EQ(t.Row(row), Spaces(c.cols)) << row;
    EXPECT_TRUE(SameModes(t.InitialModes(), t.Modes()));
  }
}

// The reader talks to its terminal, not to its standard input, and copes with terminal
// descriptions it does not know and with a locale without UTF-8.
TEST(FolioE2eTest, RunsWithRedirectedInputAndUnusualEnvironments) {
  struct Case {
    const char* name;
    Options options;
  };
  Options nullStdin;
  nullStdin.in = ToFile("/dev/null");
  Options noTerm;
  noTerm.env = {{"TERM", std::nullopt}};
  Options unknownTerm;
  unknownTerm.env = {{"TERM", "no-such-terminal"}};
  Options ascii;
  ascii.env = {{"LANG", "C"}};
  const Case kCases[] = {
      {"stdin from /dev/null", nullStdin},
      {"TERM unset", noTerm},
      {"TERM unknown", unknownTerm},
      {"LANG=C", ascii},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PtyTerm t;
    ASSERT_NO_FATAL_FAILURE(StartReader(&t, c.options));
    int r = c.options.rows;
    auto shows = [&](int bottom) {
      return t.Text(18, r, 18) == "<F>ind, <R>epeat, " && t.Text(76, r, 4) == StatusNumber(bottom);
    };
    ASSERT_TRUE(t.WaitFor([&] { return shows(23); })) << t.Screen() << t.Stderr();
    std::string secondRow = t.Row(3);
    t.Press(TermKey::kDown);
    ASSERT_TRUE(t.WaitFor([&] { return shows(24) && t.Row(2) == secondRow; })) << t.Screen();
    t.Press(TermKey::kEsc);
    auto status = t.WaitExit();
    ASSERT_TRUE(status.has_value()) << t.Screen();
    EXPECT_EQ(status->ToString(), "exit code 0") << t.Stderr();
    EXPECT_TRUE(SameModes(t.InitialModes(), t.Modes()));
  }
}

}  // namespace
}  // namespace folio::e2e
