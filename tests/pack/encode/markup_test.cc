// The readable markup: style tags, links by number and by anchor, braces, and the errors
// that catch typos, each with its line and column.
#include "encode/markup.h"

#include <gtest/gtest.h>

#include <string>

#include "encode_fixture.h"

namespace folio {
namespace {

// Only markup is switched on. A test that needs another option, such as wrap off, calls
// EncodeDocument itself.
EncodeResult Encode(std::string_view input) { return EncodeDocument(input, {.markup = true}); }

TEST(Markup, ExpandsToControlCodes) {
  struct Case {
    const char* name;
    std::string input;
    std::string text;
  };
  // Tags become single control bytes, an anchor leaves nothing behind, and a doubled brace becomes
  // one brace, on the title line too. A repeated {b} is not merged: both codes stay in the text.
  const Case kCases[] = {
      {"bold, underline, italic", "{b}B{/b} {u}U{/u} {i}I{/i}",
       "\x06"
       "B\x05 \x03U\x04 \x10I\x11\r"},
      {"a link by number keeps its digits", "see 3{link 120}.",
       "see 3\x0f"
       "120.\r"},
      {"an anchor takes no room", "{#top}a{#second}b", "ab\r"},
      {"literal braces", "{{b}} and }}{{", "{b} and }{\r"},
      {"text around tags is kept", "x{b}{b}y", "x\x06\x06y\r"},
      {"spaces around the link target", "{link   7 }",
       "\x0f"
       "7\r"},
      {"the title line is taken as it stands", "#A {{title}}\nx", "#A {title}\rx\r"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EncodeResult r = Encode(c.input);
    EXPECT_EQ(Errors(r), "");
    EXPECT_EQ(r.text, c.text);
  }
}

TEST(Markup, LinksToAnchorsGetTheirLineNumbers) {
  // With a title line the first line after it is line 1; links may point forward.
  EncodeResult titled = Encode(
      "fGuide\n"
      "1{link keys} Keys  2{link end}\n"
      "{#keys}Keys\n"
      "\n"
      "last{#end}\n"
      "back: {link keys}\n");
  EXPECT_EQ(Errors(titled), "");
  EXPECT_EQ(titled.text,
            "fGuide\r1\x0f"
            "2 Keys  2\x0f"
            "4\rKeys\r\rlast\r"
            "back: \x0f"
            "2\r");
  EXPECT_EQ(titled.summary.picks, 3);
  EXPECT_TRUE(titled.diagnostics.empty());

  // Without a title line the first line of the file is line 1.
  EncodeResult untitled = Encode("{link here}\n{#here}x\n");
  EXPECT_EQ(untitled.text,
            "\x0f"
            "2\rx\r");

  // Anchors at line 10 and beyond: the digits are the line's full number.
  std::string many;
  for (int i = 0; i < 120; ++i) many += "\n";
  EncodeResult far = Encode("{link far}" + many + "{#far}\n");
  // Five characters cover the marker, three digits and the CR, which shows that the number is
  // neither cut nor padded.
  EXPECT_EQ(far.text.substr(0, 5),
            "\x0f"
            "121\r");
}

// A mistake doesn't stop the encoder: the tag broken over two lines and the title with two tags
// each expect two errors, in the order of the text.
TEST(Markup, ReportsMistakesWhereTheyStand) {
  struct Case {
    const char* name;
    std::string input;
    std::string errors;
  };
  const Case kCases[] = {
      {"an unknown tag", "ok\nab{bold}x",
       "f:2:3: error: unknown markup '{bold}': write '{{' for a brace\n"},
      {"tags are lower case", "{B}",
       "f:1:1: error: unknown markup '{B}': write '{{' for a "
       "brace\n"},
      {"columns count characters", "\u00e9\u00e9{x}",
       "f:1:3: error: unknown markup '{x}': write '{{' for a brace\n"},
      {"an unclosed tag", "a {b and more",
       "f:1:3: error: '{' without its '}' on the same line: write '{{' for a brace\n"},
      {"a tag does not span lines", "{link\n1}",
       "f:1:1: error: '{' without its '}' on the same line: write '{{' for a brace\n"
       "f:2:2: error: a lone '}': write '}}' for a brace\n"},
      {"a lone closing brace", "a } b", "f:1:3: error: a lone '}': write '}}' for a brace\n"},
      {"an unknown anchor", "x\n  {link nowhere}",
       "f:2:3: error: link to the unknown anchor 'nowhere'\n"},
      {"a duplicate anchor", "{#a}\n\n {#a}",
       "f:3:2: error: anchor 'a' is already defined at 1:1\n"},
      {"a link without a target", "{link}",
       "f:1:1: error: '{link}': a link needs a line number or an anchor name, as in "
       "{link 120} or {link usage}\n"},
      {"a bad anchor name", "{#a b}",
       "f:1:1: error: bad anchor '{#a b}': a name is letters, digits, '-', '_' and '.', and "
       "not only digits\n"},
      {"an anchor of digits only", "{#12}", "f:1:1: error: bad anchor '{#12}'"},
      {"markup on the title line", "#Title {b}x{/b}\ny",
       "f:1:8: error: '{b}' on the title line: the title carries no markup\n"
       "f:1:12: error: '{/b}' on the title line: the title carries no markup\n"},
      {"an anchor before the title marker", "{#top}fTitle\ny",
       "f:1:1: error: markup before the title marker: 'f' must be the first character of "
       "the text\n"},
      {"an anchor on the title line", "p{#top}Title\ny",
       "f:1:2: error: '{#top}' on the title line: the title carries no markup\n"},
      {"a digit right after a link", "see {link 5}0 items",
       "f:1:5: error: '{link 5}' is followed directly by a digit, which would join its line "
       "number: put a space or a style tag between them\n"},
      {"a digit right after a named link", "{#top}x\n{link top}2024",
       "f:2:1: error: '{link top}' is followed directly by a digit"},
      {"an anchor between a link and a digit", "{link 1}{#a}2",
       "f:1:1: error: '{link 1}' is followed directly by a digit"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EncodeResult r = Encode(c.input);
    EXPECT_FALSE(r.ok());
    // Just the start is compared, so a case can give a shortened message, and errors after the
    // expected ones go unnoticed.
    EXPECT_EQ(Errors(r).substr(0, c.errors.size()), c.errors);
  }
}

TEST(Markup, WarnsAboutStyleTagsThatDoNotPairOnTheirLine) {
  // The shared tail of the message ends in a line break, so a case can append its second warning
  // directly.
  const std::string kOpen =
      "' is not closed on its line: the highlight runs on into the rows after it\n";
  struct Case {
    const char* name;
    std::string input;
    std::string warnings;
  };
  // Pairing is checked line by line and by kind. An {i} closed on the next line gives two
  // warnings, one for each tag, and so does a {b} followed by {/u}.
  const Case kCases[] = {
      {"pairs, and a digit kept apart from a link", "{b}x{/b} {link 1} 2 {link 1}{u}3{/u}", ""},
      {"never closed", "a\nsee {b}this\nnext", "f:2:5: warning: '{b}" + kOpen},
      {"closed on the next line", "{i}a\nb{/i}",
       "f:1:1: warning: '{i}" + kOpen + "f:2:2: warning: '{/i}' closes no '{i}' on its line\n"},
      {"a closing tag alone", "x{/u}", "f:1:2: warning: '{/u}' closes no '{u}' on its line\n"},
      {"closed by another kind", "{b}x{/u}",
       "f:1:1: warning: '{b}" + kOpen + "f:1:5: warning: '{/u}' closes no '{u}' on its line\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EncodeResult r = Encode(c.input);
    EXPECT_TRUE(r.ok()) << Errors(r);
    std::string warnings;
    // Every diagnostic is collected whatever its severity and compared in full, so the case with
    // an empty string proves that nothing at all was reported.
    for (const Diagnostic& d : r.diagnostics) warnings += FormatDiagnostic("f", d) + "\n";
    EXPECT_EQ(warnings, c.warnings);
  }
}

TEST(Markup, ChecksLimitsOnTheExpandedText) {
  // The line fills the 80 columns with letters alone, so a tag or anchor that took even one column
  // would make it fail.
  std::string k80(80, 'x');
  // Tags and anchors take no column; a TAB still counts 8.
  EXPECT_TRUE(Encode("{#a}{b}" + k80 + "{/b}{link a}").ok());
  // The width is 8 for the TAB plus 73 letters, 81 in all. The place is counted in the markup
  // source: {b} and {tab} take 8 characters, and the last letter is number 81. That the two
  // numbers agree is a coincidence of this input.
  EncodeResult wide =
      EncodeDocument("{b}{tab}" + std::string(73, 'x') + "{/b}", {.markup = true, .wrap = false});
  EXPECT_EQ(Errors(wide),
            "f:1:81: error: line is 81 columns wide; at most 80 fit (a TAB "
            "counts 8)\n");
  // Warnings point at the tag that made the link.
  EncodeResult zero = Encode("a\n  {link 0}\n");
  // This must stop the test when the count is wrong, because the next check reads element 0.
  ASSERT_EQ(zero.diagnostics.size(), 1u);
  // The column is that of the opening brace, after two spaces, and not a position in the expanded
  // text.
  EXPECT_EQ(FormatDiagnostic("f", zero.diagnostics[0]),
            "f:2:3: warning: link to line 0, which does not exist");
}

TEST(Markup, WithoutTheOptionBracesAreText) {
  // The extra closing brace would be an error in markup; here it has to pass through unchanged
  // with the rest.
  EncodeResult r = EncodeDocument("{b}x{link 3}}", {});
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.text, "{b}x{link 3}}\r");
}

}  // namespace
}  // namespace folio
