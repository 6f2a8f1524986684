// Tab stops and wrapping, through the whole encoder: the text they make, the summary's
// counts, and links that still lead to their anchors' lines afterwards.
#include "encode/reflow.h"

#include <gtest/gtest.h>

#include <string>

#include "encode_fixture.h"

namespace folio {
namespace {

// Runs short documents through EncodeDocument and compares the returned text byte for byte, so one
// stray space or style byte fails a case. Input lines end in LF, the expected rows in CR. Wrapping
// is on by default, so both option sets wrap. The last test follows line numbers instead: a link's
// target can be known once wrapping has settled which row its anchor is on.
const EncodeOptions kPlain = {};
const EncodeOptions kMarkup = {.markup = true};

// A TAB that stands on a stop still moves a full eight columns: n = 0 and n = 8 both get 8 spaces,
// while n = 7 gets 1.
TEST(Reflow, TabsMoveToTheNextMultipleOfEight) {
  for (int n = 0; n <= 8; ++n) {
    SCOPED_TRACE(n);
    EncodeResult r = EncodeDocument(Repeat("a", n) + "\tX\n", kPlain);
    EXPECT_EQ(r.text, Repeat("a", n) + Repeat(" ", 8 - n % 8) + "X\r");
    EXPECT_EQ(r.summary.changes.tabs, 1);
  }
  struct Case {
    const char* name;
    std::string input;
    EncodeOptions options;
    std::string text;
  };
  // Some hex escapes stand in a literal of their own because \x takes in the hex digits that
  // follow, a and b among them. In the first case ab and c make three columns, so five spaces
  // reach column 8; counting the link's digit would leave four.
  const Case kCases[] = {
      {"style codes and links take no column", "{b}ab{/b}{link 1}c\td\tx\n", kMarkup,
       "\x06"
       "ab\x05\x0f"
       "1c     d       x\r"},
      {"each line counts from its start", "abc\n\tx\n", kPlain, "abc\r        x\r"},
      {"the title counts after its marker", "#ab\tc\nx\tx\n", kMarkup, "#ab      c\rx       x\r"},
      {"{tab} is the block's TAB byte", "a{tab}b\n", kMarkup, "a\tb\r"},
      {"so is the glyph of byte 9", "a\u25cbb\n", kPlain, "a\tb\r"},
      {"code page 437 keeps its TABs", "a\tb\n", {.cp437 = true}, "a\tb\r"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EncodeResult r = EncodeDocument(c.input, c.options);
    EXPECT_EQ(Errors(r), "");
    EXPECT_EQ(r.text, c.text);
  }
}

TEST(Reflow, LongLinesWrapAtSpaces) {
  const std::string k16 = Repeat("abcd ", 15) + "abcd";  // 79 columns
  struct Case {
    const char* name;
    std::string input;
    EncodeOptions options;
    std::string text;
    int wrapped;
  };
  // An indent is repeated as written but measured in columns: the TAB byte counts 8, so the first
  // row is 8 + 69 = 77 wide and one more word would end at 82. When emphasis spans a break, byte 4
  // closes it before the CR and byte 3 opens it again after the new indent.
  const Case kCases[] = {
      {"at the last space that fits", k16 + " wxyz\n", kPlain, k16 + "\rwxyz\r", 1},
      {"a continuation keeps the indent", "   " + k16 + "\n", kPlain,
       "   " + Repeat("abcd ", 14) + "abcd\r   abcd\r", 1},
      {"an indent of TAB bytes as well",
       "\t" + k16.substr(5) + "\n",
       {.cp437 = true},
       "\t" + Repeat("abcd ", 13) + "abcd\r\tabcd\r",
       1},
      {"but not one that leaves too little room", Repeat(" ", 70) + "abcd efgh ijkl\n", kPlain,
       Repeat(" ", 70) + "abcd efgh\rijkl\r", 1},
      {"a word over 80 is cut", Repeat("x", 100) + "\n", kPlain,
       Repeat("x", 80) + "\r" + Repeat("x", 20) + "\r", 1},
      {"cut rows keep the indent too", "  " + Repeat("x", 100) + "\n", kPlain,
       "  " + Repeat("x", 78) + "\r  " + Repeat("x", 22) + "\r", 1},
      {"spaces past column 80 at the end are dropped", Repeat("a", 80) + "   \n", kPlain,
       Repeat("a", 80) + "\r", 0},
      {"and so are those before a word", Repeat(" ", 85) + "word\n", kPlain,
       Repeat(" ", 80) + "\rword\r", 1},
      {"an opening code goes with its word", Repeat("a", 78) + " {b}bold{/b} tail\n", kMarkup,
       Repeat("a", 78) + "\r\x06"
                         "bold\x05 tail\r",
       1},
      {"a closing code stays with its word", Repeat("a", 75) + " {b}bcd{/b} next\n", kMarkup,
       Repeat("a", 75) + " \x06"
                         "bcd\x05\rnext\r",
       1},
      {"a link goes with the text after it", Repeat("a", 80) + "{link 2}b{/b}c\n", kMarkup,
       Repeat("a", 80) + "\r\x0f"
                         "2b\x05"
                         "c\r",
       1},
      {"an emphasis open at the break is closed and opened again",
       "  {u}" + k16.substr(2) + " and more{/u}\n", kMarkup,
       "  \x03" + k16.substr(2) +
           "\x04\r  \x03"
           "and more\x04\r",
       1},
      {"codes take no column", "{b}" + k16 + "{/b}\n", kMarkup, "\x06" + k16 + "\x05\r", 0},
      {"the title line is never wrapped", "#" + Repeat("t", 80) + "\n" + k16 + " z\n", kMarkup,
       "#" + Repeat("t", 80) + "\r" + k16 + "\rz\r", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EncodeResult r = EncodeDocument(c.input, c.options);
    EXPECT_EQ(Errors(r), "");
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.summary.changes.wrapped, c.wrapped);
  }
}

TEST(Reflow, LinksLeadToTheirAnchorsOnTheWrappedLines) {
  // Line 2 becomes rows 2 and 3, so the anchor's line is 5, not 4; a link written as a
  // number keeps its number.
  std::string input =
      "see {link end} and {link 3}\n" + Repeat("abcd ", 20) + "\n\tx {#mid}y\n" + "{#end}last\n";
  EncodeResult r = EncodeDocument(input, kMarkup);
  ASSERT_EQ(Errors(r), "");
  EXPECT_EQ(r.text,
            "see \x0f"
            "5 and \x0f"
            "3\r" +
                Repeat("abcd ", 15) + "abcd\r" + Repeat("abcd ", 3) + "abcd \r        x y\rlast\r");
  EXPECT_EQ(r.summary.lines, 5);
  int warnings = 0;
  for (const Diagnostic& d : r.diagnostics) {
    warnings +=
        d.message.find("a link written as a number may lead elsewhere") != std::string::npos;
  }
  EXPECT_EQ(warnings, 1);
  // --no-wrap leaves the line as it is and reports it.
  EncodeResult kept = EncodeDocument(input, {.markup = true, .wrap = false});
  // Column 81 is the first that does not fit; the width of 100 includes the space that ends the
  // line.
  EXPECT_EQ(Errors(kept), "f:2:81: error: line is 100 columns wide; at most 80 fit\n");
}

}  // namespace
}  // namespace folio
