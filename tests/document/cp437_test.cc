// The code page 437 glyph table, its inverse, and UTF-8 decoding.
#include "document/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace folio {
namespace {

// Starts at 1 because bytes 0 and 32 share the blank: with 0 included, the glyph would count as
// used twice and map back to 32. Byte 255 passes, since its no-break space U+00A0 is a different
// character from U+0020.
TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  std::set<char32_t> seen;
  for (int c = 1; c < 256; ++c) {
    SCOPED_TRACE(c);
    char32_t u = Cp437ToUnicode(static_cast<uint8_t>(c));
    EXPECT_TRUE(seen.insert(u).second) << "glyph used twice";
    EXPECT_EQ(UnicodeToCp437(u), c);
  }
  // Byte 0 is drawn as a blank, and a blank is byte 32.
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
  EXPECT_EQ(UnicodeToCp437(U' '), 32);
}

TEST(Cp437, TableHoldsTheScreenGlyphs) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  };
  // The round trip above would also hold for a table with two glyphs swapped, so these rows pin
  // single bytes to their glyphs. Some are easily confused, such as 0xE1, which is ß and not a
  // Greek beta.
  const Case kCases[] = {
      {0x01, 0x263A}, {0x03, 0x2665}, {0x09, 0x25CB}, {0x0D, 0x266A}, {0x0F, 0x263C},
      {0x10, 0x25BA}, {0x11, 0x25C4}, {0x1F, 0x25BC}, {0x7E, U'~'},   {0x7F, 0x2302},
      {0x80, 0x00C7}, {0x9B, 0x00A2}, {0x9E, 0x20A7}, {0xA8, 0x00BF}, {0xB0, 0x2591},
      {0xB3, 0x2502}, {0xC5, 0x253C}, {0xC9, 0x2554}, {0xDB, 0x2588}, {0xDF, 0x2580},
      {0xE0, 0x03B1}, {0xE1, 0x00DF}, {0xEE, 0x03B5}, {0xF9, 0x2219}, {0xFA, 0x00B7},
      {0xFD, 0x00B2}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph);
  }
}

// A byte's number is not its character: byte 3 draws the heart U+2665, so the control character
// U+0003 has no byte and gives -1.
TEST(Cp437, CharactersWithoutAGlyph) {
  for (char32_t u : {char32_t{0}, char32_t{3}, char32_t{0x0A}, char32_t{0x1F}, char32_t{0x7F},
                     char32_t{0x80}, char32_t{0x2019}, char32_t{0x20AC}, char32_t{0x1F600}}) {
    SCOPED_TRACE(static_cast<unsigned>(u));
    EXPECT_EQ(UnicodeToCp437(u), -1);
  }
}

TEST(Utf8, DecodesAndRejects) {
  struct Case {
    std::string bytes;
    bool ok;
    char32_t u;
    size_t next;
  };
  // A refused sequence moves the position by one byte only, whatever its length, so decoding can
  // resume at the next byte. The overlong 0xC0 0x80 would otherwise read as U+0000. The literal
  // with the A is split because A would be taken as a further hex digit.
  const Case kCases[] = {
      {"A", true, U'A', 1},
      {"\xc3\xa9", true, 0xE9, 2},
      {"\xe2\x95\x94", true, 0x2554, 3},
      {"\xf0\x9f\x98\x80", true, 0x1F600, 4},
      {"\x80", false, 0, 1},              // a continuation byte first
      {"\xc0\x80", false, 0, 1},          // overlong
      {"\xe0\x80\xaf", false, 0, 1},      // overlong
      {"\xed\xa0\x80", false, 0, 1},      // a surrogate
      {"\xf4\x90\x80\x80", false, 0, 1},  // above U+10FFFF
      {"\xe2\x95", false, 0, 1},          // cut short
      {"\xe2"
       "A",
       false, 0, 1},  // a lead byte without its continuation
      {"\xff", false, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes);
    size_t pos = 0;
    char32_t u = 0;
    EXPECT_EQ(DecodeUtf8(c.bytes, &pos, &u), c.ok);
    EXPECT_EQ(pos, c.next);
    if (c.ok) {
      EXPECT_EQ(u, c.u);
    }
  }
  std::string all;
  for (char32_t u : {char32_t{0x41}, char32_t{0xE9}, char32_t{0x2554}, char32_t{0x1F600}}) {
    AppendUtf8(u, &all);
  }
  EXPECT_EQ(all, "A\xc3\xa9\xe2\x95\x94\xf0\x9f\x98\x80");
  // Each of the three box characters takes three bytes in UTF-8, so 3 bytes become 9.
  EXPECT_EQ(Cp437ToUtf8("\xc9\xcd\xbb"), "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97");
}

}  // namespace
}  // namespace folio
