// Typography without a code page 437 glyph: what the encoder writes for it and the one
// warning of each kind.
#include "encode/typography.h"

#include <gtest/gtest.h>

#include <string>

#include "encode/encoder.h"

namespace folio {
namespace {

// The warnings of a result, "LINE:COL: warning: ..." each on a line.
std::string Warnings(const EncodeResult& r) {
  std::string s;
  for (const Diagnostic& d : r.diagnostics) s += FormatDiagnostic("", d).substr(1) + "\n";
  return s;
}

TEST(Typography, EachKindIsWrittenWithPlainCharacters) {
  struct Case {
    std::string input;
    std::string text;
    std::string warnings;
  };
  const Case kCases[] = {
      {"\u00a9 2024 \u00a9", "(c) 2024 (c)\r",
       "1:1: warning: copyright signs written as (c) (2 in all, the first here)\n"},
      {"x\u00ae", "x(R)\r", "1:2: warning: registered signs written as (R) (1 in all)\n"},
      {"Brand\u2122", "BrandTM\r", "1:6: warning: trade mark signs written as TM (1 in all)\n"},
      {"a\u2013b\u2014c\u2010d\u2011e\u2212f", "a-b-c-d-e-f\r",
       "1:2: warning: dashes and hyphens written as - (5 in all, the first here)\n"},
      {"\u2018x\u2019 \u201cy\u201d 5\u2032", "'x' \"y\" 5'\r",
       "1:1: warning: curly quotes and primes written as ' and \" (5 in all, the first here)\n"},
      {"wait\u2026", "wait...\r", "1:5: warning: ellipses written as ... (1 in all)\n"},
      {"a\u2009b\u202fc\u3000d", "a b c d\r",
       "1:2: warning: spaces of other widths written as a space (3 in all, the first here)\n"},
      {"soft\u00adly\u200b\u200d", "softly\r",
       "1:5: warning: soft hyphens and zero-width characters left out (3 in all, the first "
       "here)\n"},
      {"3\u00d74", "3x4\r", "1:2: warning: multiplication signs written as x (1 in all)\n"},
      {"\u25cf a\n\u25e6 b", "\x07 a\r* b\r",
       "1:1: warning: bullets written as the code page 437 bullet or * (2 in all, the first "
       "here)\n"},
      // Characters that have a glyph keep it.
      {"\u2022 \u00a0\u00ab\u00bb", "\x07 \xff\xae\xaf\r", ""},
      // Two kinds: one warning each, in the order of the text.
      {"\u201cx\u201d\n\u00a9", "\"x\"\r(c)\r",
       "1:1: warning: curly quotes and primes written as ' and \" (2 in all, the first here)\n"
       "2:1: warning: copyright signs written as (c) (1 in all)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EncodeResult r = EncodeDocument(c.input, {.classic = true});
    ASSERT_TRUE(r.ok()) << Warnings(r);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(Warnings(r), c.warnings);
  }
  // Those of --title have no line to point at.
  EncodeResult titled = EncodeDocument("x", {.title = "\u201cT\u201d \u00a9", .classic = true});
  EXPECT_EQ(Warnings(titled),
            " warning: copyright signs written as (c) (1 in --title)\n"
            " warning: curly quotes and primes written as ' and \" (2 in --title)\n");
  EncodeResult counted = EncodeDocument("\u00a9\u2014\u2014", {.classic = true});
  EXPECT_EQ(counted.summary.changes.transliterated, 3);
  // Others without a glyph stay errors, with their place.
  EncodeResult euro = EncodeDocument("ok\n10 \u20ac", {.classic = true});
  EXPECT_EQ(Warnings(euro), "2:4: error: '\u20ac' (U+20AC) has no code page 437 form\n");
  // The table of stand-ins is what the lookup finds.
  ASSERT_NE(Transliterate(0x2014), nullptr);
  EXPECT_EQ(Transliterate(0x2014)->kind, Typography::kDash);
  EXPECT_EQ(Transliterate(0x00E9), nullptr);
}

}  // namespace
}  // namespace folio
