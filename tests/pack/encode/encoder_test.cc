// The document text pipeline: line ends, form feeds, UTF-8 conversion, the limit checks, the
// warnings and the summary, from input text to the block a reader indexes.
#include "encode/encoder.h"

#include <gtest/gtest.h>

#include <string>

#include "encode_fixture.h"

namespace folio {
namespace {

using Severity = Diagnostic::Severity;

// Designated initialisers must follow the order in which EncodeOptions declares its fields, so
// markup comes before classic here, and cp437 before title before allow in the cases below.
const EncodeOptions kMarkup = {.markup = true};
// The cases that expect the 81-column error on a body line turn wrap off. A title that is too wide
// is an error with wrap left at its default.
const EncodeOptions kNoWrap = {.wrap = false};
// With classic set, passing 29999 characters or 6998 lines is an error, which the limit tests rely
// on.
const EncodeOptions kClassic = {.classic = true};
const EncodeOptions kClassicMarkup = {.markup = true, .classic = true};

// "LINE:COL: error: message" for the first diagnostic of a severity, or "" when none.
std::string First(const EncodeResult& r, Severity severity) {
  // The search follows the order of the list, so "first" means first recorded, not smallest line
  // number.
  for (const Diagnostic& d : r.diagnostics) {
    if (d.severity == severity) {
      // An empty file name gives ":2:1: warning: ...". A diagnostic that has no place in the text,
      // such as one about --title, starts ": error:", so its result here keeps a leading space.
      std::string s = FormatDiagnostic("", d);
      return s.substr(1);  // drop the ':' after the empty file name
    }
  }
  // Tests compare against this empty string to assert that no diagnostic of the severity exists.
  return "";
}

TEST(Encoder, AShortTitledDocumentGivesItsBlockAndIndex) {
  // Allow::kNone becomes the marker '#', and the title with its own CR goes in front of the text.
  EncodeResult r = EncodeDocument("ab\nc\n", {.title = "T", .allow = Allow::kNone});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.text, "#T\rab\rc\r");
  Document doc;
  DocumentBlock b = MakeBlock(r.text);
  LoadDocument(b.data(), &doc);
  BuildLineIndex(&doc);
  // Positions count from 1. The text fills 1 to 8, and the length is one more because a space
  // follows the last CR.
  EXPECT_EQ(doc.DocLength, 9);
  EXPECT_EQ(doc.Text(9), ' ');
  EXPECT_EQ(doc.TextStart, 4);
  EXPECT_EQ(doc.DocEnd, 8);
  EXPECT_EQ(doc.LastLine, 2);
  EXPECT_EQ(doc.LineTable[1], 4);
  EXPECT_EQ(doc.LineTable[2], 7);
  EXPECT_EQ(doc.LineTable[3], 9);
  EXPECT_EQ(doc.LineTable[4], kLineSentinel);
  EXPECT_EQ(doc.PrinterAllowed, 0);
  EXPECT_EQ(doc.FileAllowed, 0);
  EXPECT_EQ(doc.PickCount, 0);
  // The character count takes in the title line and every CR but not the space at position 9. The
  // line count leaves the title out.
  EXPECT_EQ(r.summary.characters, 8);
  EXPECT_EQ(r.summary.lines, 2);
}

// Each case compares the exact output bytes, so a wrong glyph, a doubled CR or a lost empty line
// all show up as a text difference.
TEST(Encoder, ConvertsTextToCodePage437) {
  struct Case {
    const char* name;
    std::string input;
    bool cp437;
    std::string text;
    int formFeeds = 0;  // counted as written as empty lines
  };
  // A literal is split after a hex escape when the next character is itself a hex digit: "\x06b"
  // would be read as one escape. In the control code case u, b and i take three columns, so the
  // TAB becomes five spaces and x lands after column 8.
  const Case kCases[] = {
      {"LF, CR LF and CR each end one line", "a\r\nb\rc\nd", false, "a\rb\rc\rd\r"},
      {"LF then CR is two line ends", "a\n\rb\n", false, "a\r\rb\r"},
      {"a final CR is not doubled", "a\r", false, "a\r"},
      {"empty lines at the end stay", "a\n\n\n", false, "a\r\r\r"},
      {"an empty input is one empty line", "", false, "\r"},
      {"accented letters and box drawing", "caf\u00e9 \u2554\u2550\u2557 \u00c7\u00fc", false,
       "caf\x82 \xc9\xcd\xbb \x80\x81\r"},
      {"glyphs of control bytes and 127", "\u263a\u2022\u25d9\u2191\u2302", false,
       "\x01\x07\x0a\x18\x7f\r"},
      {"no-break space is 255, Greek letters", "\u00a0\u03b1\u00df\u03c0", false,
       "\xff\xe0\xe1\xe3\r"},
      {"look-alike letters map to their glyph", "\u03b2\u03bc\u2126", false, "\xe1\xe6\xea\r"},
      {"markup control codes pass through",
       "\x03u\x04\x06"
       "b\x05\x10i\x11\tx\x0f"
       "12\n",
       false,
       "\x03u\x04\x06"
       "b\x05\x10i\x11     x\x0f"
       "12\r"},
      {"a byte-order mark is dropped", "\xef\xbb\xbfx", false, "x\r"},
      {"a form feed alone on its line is an empty line", "a\n\f\nb\n", false, "a\r\rb\r", 1},
      {"a form feed at the start of a line", "a\n\fb\n", false, "a\r\rb\r", 1},
      {"a form feed inside a line", "a\fb", false, "a\r\rb\r", 1},
      {"a form feed at the end of a line", "a\f\nb", false, "a\r\rb\r", 1},
      {"a form feed as the only character", "\f", false, "\r", 1},
      {"code page 437 input stands as it is, a form feed too", "\x82\xc9\xff\x01\x0c\n", true,
       "\x82\xc9\xff\x01\x0c\r"},
      {"code page 437 input still gets CR line ends", "a\r\nb", true, "a\rb\r"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EncodeResult r = EncodeDocument(c.input, {.cp437 = c.cp437});
    // Only errors are ruled out, because the form feed cases also give a warning.
    EXPECT_EQ(First(r, Severity::kError), "");
    EXPECT_EQ(r.text, c.text);
    // In code page 437 input the byte 0x0C stays in the text as a glyph, so the count must stay 0
    // there.
    EXPECT_EQ(r.summary.changes.formFeeds, c.formFeeds);
  }
  // Form feeds are told of once, at the first.
  EncodeResult feeds = EncodeDocument("a\n\f\nb\n\fc", {});
  ASSERT_EQ(feeds.diagnostics.size(), 1u);
  EXPECT_EQ(First(feeds, Severity::kWarning),
            "2:1: warning: 2 form feeds written as an empty line: a reader has no page breaks");
}

// Places are counted in characters of the input, while widths are counted in screen columns, so
// the two numbers in one message can differ.
TEST(Encoder, ReportsErrorsWithLineAndColumn) {
  struct Case {
    const char* name;
    std::string input;
    std::string error;  // the first error, "LINE:COL: error: ..." (a prefix of it)
    EncodeOptions options = {};
  };
  const std::string k80 = Repeat("x", 80);
  // In the TAB case ten characters of 8 columns fill 80, so the x is column 81 but only character
  // 11. In the style code case the link marker and the style code take no column, and the digits
  // 123 are shown because the code cuts them off from the link: 78 + 3 = 81, reached at character
  // 83.
  const Case kCases[] = {
      {"a character with no code page 437 form", "ab\nc\u0101d",
       "2:2: error: '\u0101' (U+0101) has no code page 437 form"},
      {"columns count characters, not bytes", "\u00e9\u00e9\u20ac",
       "1:3: error: '\u20ac' (U+20AC)"},
      {"invalid UTF-8", "ok\nab\xff", "2:3: error: invalid UTF-8 (byte 0xFF)"},
      {"a cut-short sequence", "a\xe2\x95", "1:2: error: invalid UTF-8 (byte 0xE2)"},
      {"another control character, with its glyph", "x\vy",
       "1:2: error: control character U+000B has no meaning in a document; to show its "
       "glyph, write '\u2642' (U+2642)"},
      {"DEL", "\x7f", "1:1: error: control character U+007F"},
      {"NUL", std::string("a\0", 2), "1:2: error: control character U+0000 has no meaning"},
      {"the glyph of the line end", "a\u266a", "1:2: error: '\u266a' (U+266A) is the glyph"},
      {"a line of 81 columns", "ok\n" + k80 + "y\n",
       "2:81: error: line is 81 columns wide; at most 80 fit", kNoWrap},
      {"TABs count 8", Repeat("\xe2\x97\x8b", 10) + "x",
       "1:11: error: line is 81 columns wide; at most 80 fit (a TAB counts 8)", kNoWrap},
      {"a style code ends the hidden digits",
       Repeat("x", 78) + "\x0f\x03"
                         "123",
       "1:83: error: line is 81 columns wide", kNoWrap},
      {"a title wider than 80", "#" + k80 + "y\nx", "1:82: error: the title is 81 columns",
       kMarkup},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Every case runs with classic on, added to whatever options the case itself sets.
    EncodeOptions classic = c.options;
    classic.classic = true;
    EncodeResult r = EncodeDocument(c.input, classic);
    EXPECT_FALSE(r.ok());
    // Only as many characters as the case gives are compared, so a case may stop before the end of
    // a long message.
    EXPECT_EQ(First(r, Severity::kError).substr(0, c.error.size()), c.error);
  }
}

TEST(Encoder, AcceptsLinesThatFitExactly) {
  const std::string k80 = Repeat("x", 80);
  // Each input comes to exactly 80 columns, for example 72 letters and a TAB that counts 8, or 75
  // letters and "abcde" after a link whose five digits are hidden.
  const std::string kCases[] = {
      k80,
      Repeat("\t", 10),
      Repeat("x", 72) + "\t",
      "\x06" + k80 + "\x05\x03\x04\x10\x11",  // style codes take no column
      Repeat("x", 75) +
          "\x0f"
          "12345"
          "abcde",  // nor do a link's digits
  };
  for (const std::string& input : kCases) {
    SCOPED_TRACE(input);
    EncodeResult r = EncodeDocument(input, {});
    EXPECT_EQ(First(r, Severity::kError), "");
  }
  const std::string kTitles[] = {
      "#" + k80 + "\nx",                      // the marker is not shown
      "#\x03\x0f" + Repeat("x", 78) + "\nx",  // in the title codes are glyphs
  };
  // In the second title the two codes count as a column each, so 2 + 78 makes 80. In a body line
  // the same codes would take none.
  for (const std::string& input : kTitles) {
    SCOPED_TRACE(input);
    EncodeResult r = EncodeDocument(input, kMarkup);
    EXPECT_EQ(First(r, Severity::kError), "");
  }
}

TEST(Encoder, ATitleWithNothingAfterItIsADocumentOfNoLines) {
  // The inputs cover the three title markers and a title ended by nothing, by LF and by CR LF.
  // None of them may produce an empty body line.
  for (const char* input : {"#Title", "fTitle\n", "p\r\n"}) {
    SCOPED_TRACE(input);
    EncodeResult r = EncodeDocument(input, kMarkup);
    // The streamed message is evaluated only when the check fails, that is when the list is not
    // empty, so reading element 0 is valid there.
    EXPECT_TRUE(r.diagnostics.empty()) << FormatDiagnostic("f", r.diagnostics[0]);
    EXPECT_EQ(r.summary.lines, 0);
    EXPECT_EQ(r.text.back(), '\r');
    // Together with the check above, this proves that the CR ending the title is the only one in
    // the text.
    EXPECT_EQ(r.text.find('\r'), r.text.size() - 1);
  }
}

TEST(Encoder, LimitsOfCharactersAndLines) {
  // 374 lines of 79 characters and a CR, then a last line: 29999 characters in all.
  std::string full = Repeat(Repeat("a", 79) + "\n", 374) + Repeat("a", 78) + "\n";
  // 374 × 80 is 29920, and the last line adds 78 letters and a CR, which makes 29999.
  EncodeResult fits = EncodeDocument(full, kClassic);
  EXPECT_TRUE(fits.ok()) << First(fits, Severity::kError);
  EXPECT_EQ(fits.summary.characters, 29999);

  EncodeResult over = EncodeDocument(full + "b", kClassic);
  EXPECT_EQ(First(over, Severity::kError),
            "376:1: error: the document is 30001 characters long; at most 29999 fit, so it is "
            "2 over (the limit is passed here)");
  // The 30000th character is the added final CR when the text is one short of that.
  EncodeResult oneOver =
      EncodeDocument(Repeat(Repeat("a", 79) + "\n", 374) + Repeat("a", 79), kClassic);
  EXPECT_EQ(First(oneOver, Severity::kError).substr(0, 7), "375:80:");

  std::string lines = "#T\n" + Repeat("\n", 6998);
  EncodeResult most = EncodeDocument(lines, kClassicMarkup);
  // Exactly 6998 lines after the title still fit, which fixes the limit from below before the next
  // input passes it.
  EXPECT_TRUE(most.ok());
  EXPECT_EQ(most.summary.lines, 6998);
  EncodeResult too_many = EncodeDocument(lines + "\n\n", kClassicMarkup);
  EXPECT_EQ(First(too_many, Severity::kError),
            "7000:1: error: the document has 7000 lines after the title line; at most 6998 "
            "fit, so it is 2 over (the first line past the limit starts here)");
  // Without a title line the 6999th line is the 6999th line of the file.
  EncodeResult untitled = EncodeDocument(Repeat("\n", 6999), kClassic);
  EXPECT_EQ(First(untitled, Severity::kError).substr(0, 7), "6999:1:");
}

// A bad link is never an error in these cases: the document is still produced, and the warning
// stands at the link marker.
TEST(Encoder, WarnsAboutLinksThatLeadNowhere) {
  struct Case {
    const char* name;
    std::string input;
    std::string warning;  // "" when none
    EncodeOptions options = {};
  };
  const Case kCases[] = {
      {"a link to the last line",
       "a\x0f"
       "3\nb\nc\n",
       ""},
      {"a link to line 0",
       "a\nb\x0f"
       "0\n",
       "2:2: warning: link to line 0"},
      {"a link past the last line",
       "a\nb\nx\x0f"
       "4",
       "3:2: warning: link to line 4, but "
       "the document has only 3 lines"},
      {"a link without digits", "\x0fx\n", "1:1: warning: link without a line number"},
      {"a style code before the digits",
       "\x0f\x03"
       "1\n",
       "1:1: warning: link without a line number"},
      {"more than five digits",
       "\x0f"
       "000012\n",
       "1:1: warning: link with 6 digits: the reader reads only the first five, line 1"},
      {"the title line counts no links",
       "#\x0f"
       "9\nx\n",
       "", kMarkup},
      {"lines are counted after the title",
       "#\x0f\nx\x0f"
       "2\n",
       "2:2: warning: link to line 2, but the document has only 1 line", kMarkup},
      {"a glyph that becomes a style code", "a\u2665b\u2665",
       "1:2: warning: '\u2665' (U+2665) is byte 3, the underline-on code"},
      {"the same glyph in the title is shown", "#\u2665\u263c\u25cb\nx", "", kMarkup},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EncodeResult r = EncodeDocument(c.input, c.options);
    EXPECT_TRUE(r.ok()) << First(r, Severity::kError);
    EXPECT_EQ(First(r, Severity::kWarning).substr(0, c.warning.size()), c.warning);
    // Comparing a prefix of length zero passes for any warning, so the cases that expect none need
    // this separate check.
    if (c.warning.empty()) {
      EXPECT_EQ(First(r, Severity::kWarning), "");
    }
  }
  // One warning for each kind of glyph, not one for each of them.
  EncodeResult r = EncodeDocument("\u2665\u2665\u2665\u2666", {});
  // Three hearts and one diamond are two kinds of glyph, hence two warnings.
  EXPECT_EQ(r.diagnostics.size(), 2u);
}

TEST(Encoder, SummaryCountsPicksAsTheReaderDoes) {
  // Twelve links in lines 1..99 and one in line 100: nine picks, thirteen links.
  std::string text = "#Title\n" +
                     Repeat(
                         "\x0f"
                         "1\n",
                         12) +
                     Repeat("\n", 87) +
                     "\x0f"
                     "2\n";
  // The title is not counted: 12 link lines, 87 empty lines and the last link line make 100.
  EncodeResult r = EncodeDocument(text, kMarkup);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.summary.lines, 100);
  // Nine is the cap on picks, while the link count below goes on to take in all thirteen.
  EXPECT_EQ(r.summary.picks, 9);
  EXPECT_EQ(r.summary.links, 13);
  EncodeResult late = EncodeDocument(Repeat("\n", 99) +
                                         "\x0f"
                                         "1\n",
                                     {});
  EXPECT_EQ(late.summary.picks, 0);
  EXPECT_EQ(late.summary.links, 1);
}

TEST(Encoder, ParsesColours) {
  BlockColours c;
  std::string err;
  // Each field is one or two hex digits in either case, in the order text, highlight, status; a
  // single E reads as 0x0E.
  ASSERT_TRUE(ParseColours("1f,E,70", &c, &err));
  EXPECT_EQ(c.text, 0x1F);
  EXPECT_EQ(c.highlight, 0x0E);
  EXPECT_EQ(c.status, 0x70);
  // The rejected forms are too few fields, a comma at the end, a third digit, a wrong separator, a
  // digit that is not hex, an empty field and a trailing space.
  for (const char* bad :
       {"", "07,09", "07,09,71,", "07,09,711", "07;09;71", "0g,09,71", ",09,71", "07,09,71 "}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseColours(bad, &c, &err));
  }
}

TEST(Encoder, TitlesAndPermissionsByOption) {
  struct Case {
    const char* name;
    std::string input;
    EncodeOptions options;
    std::string text;
    uint8_t printer, file;  // the flags the reader's index ends with
    int warnings;
  };
  const Allow kNone = Allow::kNone, kPrint = Allow::kPrint, kFile = Allow::kFile;
  // In plain text that starts with 'f', 'p' or '#', that letter would be read as a title marker.
  // An empty title line holding only the real marker goes in front to prevent it. Text starting
  // otherwise gets no title line, and the permission travels in the block's flags.
  const Case kCases[] = {
      {"plain text keeps a first 'f' as text",
       "fakeroot can be built\n",
       {},
       "f\rfakeroot can be built\r",
       0,
       1,
       0},
      {"and a first 'p' under its --allow", "plain\n", {.allow = kPrint}, "p\rplain\r", 1, 0, 0},
      {"and a first '#'", "# heading\n", {.allow = kNone}, "#\r# heading\r", 0, 0, 0},
      {"without a title the block's flags carry --allow",
       "text\n",
       {.allow = kPrint},
       "text\r",
       1,
       0,
       0},
      {"the default is printing or a file", "text\n", {}, "text\r", 0, 1, 0},
      {"--title makes the title line",
       "text\n",
       {.title = "Notes", .allow = kPrint},
       "pNotes\rtext\r",
       1,
       0,
       0},
      {"markup keeps its title line", "pPrinted\nx\n", kMarkup, "pPrinted\rx\r", 1, 0, 0},
      {"--title and --allow replace it, with warnings",
       "pPrinted\nx\n",
       {.markup = true, .title = "New", .allow = kFile},
       "fNew\rx\r",
       0,
       1,
       2},
      {"an --allow that says what the marker says",
       "#T\nx\n",
       {.markup = true, .allow = kNone},
       "#T\rx\r",
       0,
       0,
       0},
      {"code page 437 keeps its title line",
       "pT\nx\n",
       {.cp437 = true, .allow = kNone},
       "#T\rx\r",
       0,
       0,
       1},
      {"--title is UTF-8 even with --cp437",
       "x\n",
       {.cp437 = true, .title = "\u00e9t\u00e9"},
       "f\x82t\x82\rx\r",
       0,
       1,
       0},
      {"braces in --title are text in markup",
       "x\n",
       {.markup = true, .title = "{a}}"},
       "f{a}}\rx\r",
       0,
       1,
       0},
      {"typography in --title is transliterated",
       "x\n",
       {.title = "a\u2014b", .classic = true},
       "fa-b\rx\r",
       0,
       1,
       1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EncodeResult r = EncodeDocument(c.input, c.options);
    ASSERT_TRUE(r.ok()) << First(r, Severity::kError);
    EXPECT_EQ(r.text, c.text);
    // All diagnostics are counted, so a case with 0 also proves that none was given. Replacing
    // both the title and its marker gives two.
    EXPECT_EQ(static_cast<int>(r.diagnostics.size()), c.warnings) << First(r, Severity::kWarning);
    Document doc;
    // r.allow must be handed to the block: with no title line the text itself holds no trace of
    // the permission.
    DocumentBlock b = MakeBlock(r.text, {}, r.allow);
    LoadDocument(b.data(), &doc);
    BuildLineIndex(&doc);
    EXPECT_EQ(doc.PrinterAllowed, c.printer);
    EXPECT_EQ(doc.FileAllowed, c.file);
  }
  EncodeResult twoLines = EncodeDocument("x\n", {.title = "a\nb"});
  // These errors belong to the option and not to a place in the input, which is why they begin
  // with a space instead of a line and column.
  EXPECT_EQ(First(twoLines, Severity::kError), " error: --title is one line: it holds a line end");
  EncodeResult wide = EncodeDocument("x\n", {.title = Repeat("w", 81)});
  EXPECT_EQ(First(wide, Severity::kError),
            " error: --title: the title is 81 columns wide; at most 80 fit");
  EXPECT_EQ(ParseAllow("print"), Allow::kPrint);
  // An unknown word gives no value rather than falling back to a default permission.
  EXPECT_EQ(ParseAllow("all"), std::nullopt);
}

}  // namespace
}  // namespace folio
