// Find and repeat through the whole viewer: the prompt, the scan, the page moved to the
// match, the highlight, and the notices on the command line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/extended_file.h"
#include "support/viewer_harness.h"

namespace folio {
namespace {

using testing::Harness;

constexpr uint8_t kColourHighlight = 0x1A;
constexpr uint8_t kMonoHighlight = 0x70;

// The in-memory surface, also recording the command line at every present and at every
// pause, so notices that are gone by the end of a run can still be checked.
struct SpySurface : MemorySurface {
  std::vector<std::string> presented;  // the command line at each present
  std::vector<std::string> paused;     // the command line when a pause began
  std::vector<uint8_t> pausedAttr;     // its first cell's attribute then

  void Present(const CellBuffer& cells, const CursorState& cursor) override {
    MemorySurface::Present(cells, cursor);
    presented.push_back(Row(rows));
  }
  bool Delay(int ms) override {
    paused.push_back(Row(rows));
    pausedAttr.push_back(At(1, rows).attr);
    return MemorySurface::Delay(ms);
  }
  bool Saw(std::string_view prefix) const {
    for (const std::string& s : presented)
      if (s.starts_with(prefix)) return true;
    return false;
  }
};

// A viewer started on `text`, then moved onto the spy surface for the keys of the test.
struct Viewer {
  Harness h;
  SpySurface spy;

  explicit Viewer(std::string_view text, bool colour = true, BlockColours colours = {},
                  std::string file = "")
      : h(text, 25, colour, colours) {
    h.file = std::move(file);
    h.Run();
    h.MoveTo(spy);
  }
  /// Types `keys` (Enter as '\r', Esc as '\x1b') and runs until they are used up.
  void Keys(std::string_view keys) {
    spy.presented.clear();
    spy.Type(keys);
    h.Resume();
  }
  std::string Row(int row) const { return spy.Row(row); }
  uint8_t Attr(int col, int row) const { return spy.At(col, row).attr; }
  /// The columns of `row` shown in `attr`, as "first..last" runs ("14..17").
  std::string ColumnsIn(int row, uint8_t attr) const {
    std::string runs;
    for (int col = 1; col <= kColumns; ++col) {
      if (Attr(col, row) != attr || (col > 1 && Attr(col - 1, row) == attr)) continue;
      int last = col;
      while (last < kColumns && Attr(last + 1, row) == attr) ++last;
      if (!runs.empty()) runs += ",";
      runs += std::to_string(col) + ".." + std::to_string(last);
    }
    return runs;
  }
  int TopLine() const { return h.v.BottomLine - 22; }
  bool Searched() const { return spy.Saw("Searching . . . "); }
  bool NotFound() const {
    return !spy.paused.empty() && spy.paused.back().starts_with("    NOT FOUND   ");
  }
};

// A document of `count` lines; the lines named in `special` hold that text, the others a dot.
std::string Lines(int count, const std::map<int, std::string>& special, std::string title = "") {
  std::string s = title.empty() ? "" : title + "\r";
  for (int i = 1; i <= count; ++i) {
    auto it = special.find(i);
    s += (it == special.end() ? std::string(".") : it->second) + "\r";
  }
  return s;
}

TEST(Find, MatchComesToItsRowAndIsHighlighted) {
  struct Case {
    const char* name;
    std::string text;
    std::string keys;  // after f
    int topLine;
    int row;
    std::string columns;  // highlighted on `row`
  };
  const Case cases[] = {
      {"tab before the match", Lines(60, {{40, "ab\tcd plum"}}), "PLUM\r", 30, 12, "14..17"},
      {"first character of the body", Lines(30, {{1, "Orchard rows"}}, "#Orchard"), "orchard\r", 1,
       2, "1..7"},
      {"title line is not searched", Lines(30, {{7, "pear"}}, "fpear"), "Pear\r", 1, 8, "1..4"},
      {"style code inside the match", Lines(30, {{3, "an ap\x06ple pie"}}), "APPLE\r", 1, 4,
       "4..8"},
      {"link inside the match",
       Lines(130, {{2,
                    "1\x0F"
                    "120 Lantern"}}),
       "1 lantern\r", 1, 3, "1..9"},
      {"style codes after a link marker are passed over",
       Lines(30, {{4,
                   "x\x0F\x03\x04"
                   "7y"}}),
       "xy\r", 1, 5, "1..1,3..3"},
      {"line 5", Lines(30, {{5, "zz target"}}), "target\r", 1, 6, "4..9"},
      {"line 11", Lines(30, {{11, "target"}}), "target\r", 1, 12, "1..6"},
      {"line 12", Lines(30, {{12, "target"}}), "target\r", 2, 12, "1..6"},
      {"line 40", Lines(60, {{40, "target"}}), "target\r", 30, 12, "1..6"},
      {"one character at the start of line 20", Lines(30, {{20, "Q"}}), "q\r", 10, 12, "1..1"},
      {"last line of a long document", Lines(100, {{100, "the end"}}), "END\r", 90, 12, "5..7"},
      {"nothing past column 80", Lines(30, {{6, std::string(78, '-') + "abcd"}}), "abcd\r", 1, 7,
       "79..80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Viewer t(c.text);
    t.Keys("f" + c.keys);
    EXPECT_TRUE(t.Searched());
    EXPECT_EQ(t.TopLine(), c.topLine);
    EXPECT_EQ(t.ColumnsIn(c.row, kColourHighlight), c.columns);
    for (int row = 1; row <= 24; ++row)
      if (row != c.row) {
        EXPECT_EQ(t.ColumnsIn(row, kColourHighlight), "") << "row " << row;
      }
    EXPECT_EQ(t.Row(25).substr(17, 18), "<F>ind, <R>epeat, ");
  }
}

// Every occurrence is found: after a partial match the scan starts again one character
// after the partial match began, over the characters the reader sees.
TEST(Find, FindsEveryOccurrence) {
  struct Case {
    const char* name;
    std::string text;
    std::string keys;     // after f
    std::string columns;  // highlighted on row 2
  } cases[] = {
      {"a partial match inside the word", "Mississippi\r", "sip\r", "7..9"},
      {"a digit repeated before the match", "the port 110\r", "10\r", "11..12"},
      {"the match starts inside a partial one", "22001\r", "2001\r", "2..5"},
      {"the first character repeated", "AAB\r", "ab\r", "2..3"},
      {"Repeat resumes after the match", "aaaa\r", "aa\rr", "3..4"},
      {"a style code inside the match", "x pa\x06pa\x04pal\r", "papal\r", "5..9"},
      {"the scan starts again on a link",
       "Missis\x0F"
       "12sippi\r",
       "sip\r", "7..9"},
      {"links inside the match",
       "a\x0F"
       "5a\x0F"
       "77ab\r",
       "aab\r", "2..4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Viewer t(c.text);
    t.Keys("f" + c.keys);
    EXPECT_FALSE(t.NotFound());
    EXPECT_EQ(t.ColumnsIn(2, kColourHighlight), c.columns);
  }
}

TEST(Find, HighlightLeavesTheLineInPlace) {
  Viewer t(Lines(60, {{40, "ab\tcd plum pie"}}));
  t.Keys("fplum\r");
  EXPECT_EQ(t.Row(12).substr(0, 20), "ab        cd plum pi");
  EXPECT_EQ(t.Attr(13, 12), 0x07);
  EXPECT_EQ(t.Attr(18, 12), 0x07);
  EXPECT_EQ(t.h.v.FoundLine, 40);
}

TEST(Find, LastLineMatchLeavesBlankRowsBelow) {
  Viewer t(Lines(100, {{100, "the end"}}));
  t.Keys("Fend\r");
  EXPECT_EQ(t.h.v.BottomLine, 89 + 23);
  EXPECT_EQ(t.Row(12).substr(0, 8), "the end ");
  for (int row = 13; row <= 24; ++row) EXPECT_EQ(t.Row(row), std::string(80, ' '));
  EXPECT_EQ(t.Row(25).substr(0, 7), " End   ");
  EXPECT_EQ(t.Row(25).substr(75, 5), " 112 ");
}

TEST(Find, NotFound) {
  struct Case {
    const char* name;
    std::string text;
    std::string find;
  } cases[] = {
      {"hidden digits of a link",
       Lines(130, {{2,
                    "1\x0F"
                    "120 Lantern"}}),
       "120"},
      {"nothing past the document's end", "ab\r", " "},
      {"nothing past a link that ends the text",
       "ab\x0F"
       "12",
       " "},
      {"the title line", "#title\rbody\r", "title"},
      {"digits of a link right after a link",
       "go\x0F"
       "12\x0F"
       "345 on\r",
       "345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Viewer t(c.text);
    std::string before = t.Row(2);
    t.Keys("f" + c.find + "\r");
    EXPECT_TRUE(t.Searched());
    EXPECT_TRUE(t.NotFound());
    ASSERT_EQ(t.spy.pausedAttr.size(), 1u);
    EXPECT_EQ(t.spy.pausedAttr[0], 0xF0);
    EXPECT_EQ(t.Row(2), before);
    EXPECT_EQ(t.h.v.BottomLine, 23);
    EXPECT_EQ(t.Row(25).substr(17, 18), "<F>ind, <R>epeat, ");
  }
}

TEST(Find, TwoLinksInARowAreBothPassedOver) {
  Viewer t(
      "go\x0F"
      "12\x0F"
      "345 on\r");
  t.Keys("fgo on\r");
  EXPECT_EQ(t.ColumnsIn(2, kColourHighlight), "1..5");
}

TEST(Find, RepeatResumesAfterTheMatchThenReportsNotFound) {
  Viewer t("aaaa\r");
  t.Keys("faa\r");
  EXPECT_EQ(t.ColumnsIn(2, kColourHighlight), "1..2");
  t.Keys("r");
  EXPECT_EQ(t.ColumnsIn(2, kColourHighlight), "3..4");
  EXPECT_EQ(t.h.v.LastFoundPos, 4);
  t.Keys("R");
  EXPECT_TRUE(t.NotFound());
  EXPECT_EQ(t.h.v.LastFoundPos, 4);
  EXPECT_EQ(t.ColumnsIn(2, kColourHighlight), "3..4");  // the old highlight stays
  t.Keys("r");
  EXPECT_TRUE(t.Searched());
  EXPECT_EQ(t.spy.paused.size(), 2u);
  EXPECT_TRUE(t.NotFound());
}

TEST(Find, RepeatBeforeAnyMatchStartsAtTheBody) {
  // No match yet since start-up: Repeat scans the body as Find does, never the title.
  Viewer t(Lines(30, {}, "#pear"));
  t.Keys("fpear\r");
  ASSERT_TRUE(t.NotFound());
  t.Keys("r");
  EXPECT_TRUE(t.Searched());
  EXPECT_EQ(t.spy.paused.size(), 2u);
  EXPECT_TRUE(t.NotFound());
}

TEST(Find, FindStartsAtTheBodyWhateverThePage) {
  Viewer t(Lines(80, {{10, "pear"}, {30, "pear"}, {60, "plum"}}));
  t.Keys("fplum\r");
  EXPECT_EQ(t.TopLine(), 50);
  t.Keys("fpear\r");  // the first key replaces the old text
  EXPECT_EQ(t.h.v.FoundLine, 10);
  t.Keys("r");
  EXPECT_EQ(t.h.v.FoundLine, 30);
  EXPECT_EQ(t.TopLine(), 20);
  t.Keys("r");
  EXPECT_TRUE(t.NotFound());
  EXPECT_EQ(t.TopLine(), 20);
}

TEST(Find, PromptIsShownAndTheFieldStartsWithThePreviousText) {
  Viewer t(Lines(30, {{15, "plum"}}));
  t.spy.Type("fplum\rf");
  t.h.Resume();
  EXPECT_EQ(t.Row(25).substr(0, 34), "Find: plum                        ");
  EXPECT_EQ(t.Attr(1, 25), 0x1E);
  EXPECT_EQ(t.Attr(6, 25), 0x1E);
  EXPECT_EQ(t.Attr(7, 25), 0x1F);
  EXPECT_EQ(t.Attr(34, 25), 0x1F);
  EXPECT_EQ(t.Attr(35, 25), t.h.v.StatusColour);
  EXPECT_TRUE(t.spy.shownCursor.visible);
  EXPECT_EQ(t.spy.shownCursor.col, 11);

  // Enter on the old text finds it again; the cursor is hidden once the prompt is done.
  Viewer again(Lines(30, {{15, "plum"}}));
  again.spy.Type("fplum\r");
  again.spy.PressExt(scan::kHome);
  again.spy.Type("f\r");
  again.h.Resume();
  EXPECT_EQ(again.TopLine(), 5);
  EXPECT_FALSE(again.spy.shownCursor.visible);
}

TEST(Find, EscInThePromptStopsRepeatUntilTheNextFind) {
  Viewer t(Lines(80, {{10, "plum"}, {60, "plum"}}));
  t.Keys("fplum\r");
  EXPECT_EQ(t.h.v.FoundLine, 10);
  t.Keys("fpear\x1b");
  EXPECT_FALSE(t.Searched());
  EXPECT_TRUE(t.spy.paused.empty());
  EXPECT_EQ(std::string(t.h.v.FindText.view()), "plum");
  EXPECT_FALSE(t.h.v.FindAccepted);
  EXPECT_EQ(t.Row(25).substr(17, 18), "<F>ind, <R>epeat, ");
  t.Keys("r");
  EXPECT_FALSE(t.Searched());
  EXPECT_EQ(t.h.v.FoundLine, 10);
  t.Keys("f\rr");
  EXPECT_EQ(t.h.v.FoundLine, 60);  // Find from the start, then Repeat
}

TEST(Find, NothingHappens) {
  struct Case {
    const char* name;
    std::string keys;
  } cases[] = {
      {"Repeat right after start-up", "r"},   {"R right after start-up", "R"},
      {"Enter on an empty field", "f\r"},     {"Enter on an emptied field", "fx\b\r"},
      {"Repeat after an empty Find", "f\rr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Viewer t(Lines(30, {{15, "x"}}));
    std::vector<std::string> before;
    for (int row = 1; row <= 24; ++row) before.push_back(t.Row(row));
    t.Keys(c.keys);
    EXPECT_FALSE(t.Searched());
    EXPECT_TRUE(t.spy.paused.empty());
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(t.Row(row), before[row - 1]) << "row " << row;
    EXPECT_EQ(t.Row(25).substr(17, 18), "<F>ind, <R>epeat, ");
  }
}

TEST(Find, HighlightAttributeFollowsTheDisplayNotTheScheme) {
  Viewer mono(Lines(30, {{5, "plum"}}), false);
  mono.Keys("fplum\r");
  EXPECT_EQ(mono.ColumnsIn(6, kMonoHighlight), "1..4");
  EXPECT_EQ(mono.Attr(5, 6), 0x07);

  Viewer colour(Lines(30, {{5, "plum"}}), true, BlockColours{0x70, 0x4E, 0x1F});
  colour.Keys("fplum\r");
  EXPECT_EQ(colour.ColumnsIn(6, kColourHighlight), "1..4");
  EXPECT_EQ(colour.Attr(5, 6), 0x70);
}

TEST(Find, KeysTypedDuringNotFoundAreNotLost) {
  Viewer t(Lines(60, {}));
  t.Keys("fzzz\r");
  ASSERT_TRUE(t.NotFound());
  t.spy.Type("fzzz\r");
  t.spy.PressExt(scan::kPgDn);
  t.h.Resume();
  EXPECT_EQ(t.spy.paused.size(), 2u);
  EXPECT_EQ(t.TopLine(), 23);
}

// In an extended document a letter matches its other case in every script, two-column
// letters (fullwidth Latin) as one-column ones; other characters match only themselves.
TEST(Find, ExtendedDocumentsMatchLettersOfEveryScriptInEitherCase) {
  std::vector<PageChar> chars = {{U'\u4e2d', 2, "??", 0},        {U'\u6587', 2, "??", 0},
                                 {U'\u00c9', 1, "E", U'\u00e9'}, {U'\u00e9', 1, "e", U'\u00c9'},
                                 {U'\u042f', 1, "?", U'\u044f'}, {U'\u044f', 1, "?", U'\u042f'},
                                 {U'\u0131', 1, "i", U'I'}};
  for (char32_t u = U'\uff21'; u <= U'\uff23'; ++u) {  // fullwidth A..C and a..c
    chars.push_back({u, 2, "??", u + 0x20});
    chars.push_back({u + 0x20, 2, "??", u});
  }
  const std::string file = testing::ExtendedFile(
      chars,
      "\uff21\uff22\uff23 upper\n\uff41\uff42\uff43 lower\n\uff41\uff22\uff43 mixed\n"
      "\u4e2d\u6587 \u00c9T\u00c9 \u00e9t\u00e9 \u042f\u044f\n\uff21b\ndotless \u0131\n");
  ASSERT_FALSE(file.empty());
  const struct {
    const char* typed;       // UTF-8
    std::vector<int> lines;  // of the matches that Find and Repeat find, in order
  } cases[] = {
      {"\uff41\uff42\uff43", {1, 2, 3}},
      {"\uff21\uff22\uff23", {1, 2, 3}},
      {"\uff42", {1, 2, 3}},
      {"\uff21b", {5}},
      {"\u00e9T\u00e9", {4, 4}},
      {"\u044f", {4, 4}},
      {"\u4e2d\u6587", {4}},
      {"\u6587\u4e2d", {}},
      {"\u0131", {3, 6}},  // its other case is I
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Viewer t("\r", true, {}, file);
    ASSERT_EQ(t.h.fileError, "");
    std::vector<int> found;
    std::string key = "f" + testing::DocumentBytes(t.h.v.doc.page, c.typed) + "\r";
    for (int i = 0; i < 6; ++i, key = "r") {
      t.spy.paused.clear();
      t.Keys(key);
      if (t.NotFound()) break;
      found.push_back(t.h.v.FoundLine);
    }
    EXPECT_EQ(found, c.lines);
  }
}

}  // namespace
}  // namespace folio
