// The code page 437 glyph table and its fallbacks.
#include "terminal/glyphs.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>

namespace folio {
namespace {

// Runs all 256 byte values through the glyph table and FallbackFor, checking that a glyph takes
// one column and a fallback is printable ASCII, then compares chosen bytes with literal pairs of
// an ASCII character and a line-drawing letter.
TEST(Glyphs, EveryGlyphIsOneColumnWide) {
  // A wide glyph would push the rest of the row out of place.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(kCp437Glyphs[b])), 1);
  }
  // The locale belongs to the whole process, so it goes back to "C" for later tests.
  std::setlocale(LC_CTYPE, "C");
}

TEST(Glyphs, FallbacksArePrintableAsciiWithLineDrawingWhereItExists) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    FallbackGlyph g = FallbackFor(static_cast<uint8_t>(b));
    EXPECT_GE(g.ascii, 32);
    EXPECT_LE(g.ascii, 126);
    if (b >= 32 && b < 127) {
      EXPECT_EQ(g.ascii, b);
    }
  }
  // An acs of '\0' means no line-drawing letter: 0x82 has only its 'e'.
  struct Case {
    uint8_t byte;
    char ascii, acs;
  } cases[] = {
      {0xC4, '-', 'q'}, {0xCD, '=', 'q'}, {0xB3, '|', 'x'}, {0xBA, '|', 'x'},  {0xDA, '+', 'l'},
      {0xBC, '+', 'j'}, {0xC5, '+', 'n'}, {0xB2, '#', 'a'}, {0xDB, '#', '0'},  {0x82, 'e', '\0'},
      {0x9C, 'L', '}'}, {0xF8, 'o', 'f'}, {0x18, '^', '-'}, {0x00, ' ', '\0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(FallbackFor(c.byte).ascii, c.ascii);
    EXPECT_EQ(FallbackFor(c.byte).acs, c.acs);
  }
}

}  // namespace
}  // namespace folio
