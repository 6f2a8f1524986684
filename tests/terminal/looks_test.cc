// Attribute bytes as pens, bytes as glyphs and pen changes as bytes, on real terminal
// descriptions, against literal expected values.
#include "terminal/looks.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

#include "document/cp437.h"

namespace folio {
namespace {

// Checks the tables BuildLooks makes from a terminal description and a few settings, and the bytes
// ChangePen produces from them. Caps loads a description by name, a test may then overwrite single
// capabilities, and Build turns the result into a Looks. From there the tests read pens by
// attribute byte and glyphs by character byte, or ask for the change between two pens. The changes
// to the capabilities have to come before Build, since that is where they are read into the looks.
// The locale is process-wide state, which two of the tests set before they build anything.
constexpr uint32_t kNone = kDefaultColour;
// The tag bit marks a 24-bit value, so that Rgb(0), black, stays distinct from the palette index
// 0.
constexpr uint32_t Rgb(uint32_t rgb) { return kRgbColour | rgb; }

// Build maps these to two settings: kMono clears both, kIndexed sets colour alone and kTrue sets
// colour and truecolour.
enum Mode { kMono, kIndexed, kTrue };

TermCaps Caps(const char* term) {
  TermCaps caps;
  // EXPECT_TRUE records a failed load but does not stop the test, so the checks that follow may
  // fail too; the first message names the terminal.
  EXPECT_TRUE(LoadTermCaps(term, &caps)) << term;
  return caps;
}

Looks Build(const TermCaps& caps, Mode mode, bool bright, bool unicode = true) {
  RenderSettings s;
  s.colour = mode != kMono;
  s.truecolour = mode == kTrue;
  s.unicode = unicode;
  Looks looks;
  BuildLooks(caps, s, bright, &looks);
  return looks;
}

TEST(Looks, AttributesBecomePensInEveryColourDepth) {
  struct Case {
    const char* term;
    Mode mode;
    bool bright;
    uint8_t attr;
    uint32_t fg, bg;
    uint8_t flags;
    // The flag blank means that characters in this attribute show as spaces; erasable means that
    // erasing leaves the same result as writing such spaces, which a reversed or underlined pen
    // does not allow.
    bool blank, erasable;
  };
  // The low four bits of an attribute are the foreground and the next three the background. Going
  // from PC to ANSI order swaps the red and blue bits: 0x1E has foreground 14, which is 8 + 6 and
  // becomes 8 + 3 = 11, and background 1, which becomes 4. With bright set, bit 7 joins the
  // background: 0x9A has background 9, or 8 + 1, which becomes 8 + 4 = 12.
  const Case cases[] = {
      // 16 or more colours: ANSI order (PC blue 1 is ANSI 4), bit 7 as blink or bright.
      {"xterm-256color", kIndexed, false, 0x07, 7, 0, 0, false, true},
      {"xterm-256color", kIndexed, false, 0x1E, 11, 4, 0, false, true},
      {"xterm-256color", kIndexed, false, 0x4F, 15, 1, 0, false, true},
      {"xterm-256color", kIndexed, false, 0x87, 7, 0, kBlink, false, true},
      {"xterm-256color", kIndexed, true, 0x87, 7, 8, 0, false, true},
      {"xterm-256color", kIndexed, true, 0xF0, 0, 15, 0, false, true},
      {"xterm-256color", kIndexed, true, 0x9A, 10, 12, 0, false, true},
      // Without colour erasing no colour pen erases to its own blank.
      {"screen-256color", kIndexed, false, 0x07, 7, 0, 0, false, false},
      // Eight colours: intensity as bold, a bright background as its dark colour.
      {"linux", kIndexed, false, 0x1E, 3, 4, kBold, false, true},
      {"linux", kIndexed, true, 0x9A, 2, 4, kBold, false, true},
      {"linux", kIndexed, false, 0x9A, 2, 4, kBold | kBlink, false, true},
      // 24-bit: the PC palette itself.
      {"xterm-256color", kTrue, false, 0x1E, Rgb(0xFFFF55), Rgb(0x0000AA), 0, false, true},
      {"xterm-256color", kTrue, true, 0xF0, Rgb(0x000000), Rgb(0xFFFFFF), 0, false, true},
      {"xterm-256color", kTrue, false, 0x6C, Rgb(0xFF5555), Rgb(0xAA5500), 0, false, true},
      // Monochrome: reverse, underline, blank, bold and blink only.
      {"xterm-256color", kMono, false, 0x07, kNone, kNone, 0, false, true},
      {"xterm-256color", kMono, false, 0x70, kNone, kNone, kReverse, false, false},
      {"xterm-256color", kMono, false, 0x78, kNone, kNone, kReverse | kBold, false, false},
      {"xterm-256color", kMono, false, 0x01, kNone, kNone, kUnderline, false, false},
      {"xterm-256color", kMono, false, 0x09, kNone, kNone, kUnderline | kBold, false, false},
      {"xterm-256color", kMono, false, 0x00, kNone, kNone, 0, true, true},
      {"xterm-256color", kMono, false, 0x08, kNone, kNone, 0, true, true},
      {"xterm-256color", kMono, false, 0x1E, kNone, kNone, kBold, false, true},
      {"xterm-256color", kMono, true, 0x87, kNone, kNone, kBlink, false, true},
      {"screen-256color", kMono, false, 0x07, kNone, kNone, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " mode " + std::to_string(c.mode) + " bright " +
                 std::to_string(c.bright) + " attribute " + std::to_string(c.attr));
    const Looks looks = Build(Caps(c.term), c.mode, c.bright);
    const Look& look = looks.Of(c.attr);
    EXPECT_EQ(look.pen.fg, c.fg);
    EXPECT_EQ(look.pen.bg, c.bg);
    EXPECT_EQ(look.pen.flags, c.flags);
    EXPECT_EQ(look.blank, c.blank);
    EXPECT_EQ(look.erasable, c.erasable);
  }
}

TEST(Looks, PcColourOrderWhereTheTerminalSetsColoursThatWay) {
  TermCaps caps = Caps("xterm");
  // With setaf and setab emptied, colours can only be set through setf and setb, which count in PC
  // order, so the numbers must go through unswapped.
  caps[Cap::kSetaf] = caps[Cap::kSetab] = "";
  caps[Cap::kSetf] = "\x1b[3%p1%dm";
  caps[Cap::kSetb] = "\x1b[4%p1%dm";
  const Looks looks = Build(caps, kIndexed, false);
  // Foreground 14 splits into colour 6 and bold, and background 1 stays 1; in ANSI order these
  // would be 3 and 4.
  EXPECT_EQ(looks.Of(0x1E).pen, (Pen{6, 1, kBold}));
  EXPECT_EQ(looks.Of(0x4C).pen, (Pen{4, 4, kBold}));
}

TEST(Looks, GlyphsAsUtf8TheLineDrawingSetOrAscii) {
  struct Case {
    const char* term;
    bool unicode, noLineDrawing;
    uint8_t byte;
    const char* bytes;
    bool acs;
  };
  const Case cases[] = {
      {"xterm-256color", true, false, 0xC4, "\xE2\x94\x80", false},
      {"xterm-256color", true, false, 0x01, "\xE2\x98\xBA", false},
      {"xterm-256color", true, false, 0x00, " ", false},
      {"xterm-256color", true, false, 'A', "A", false},
      {"vt100", false, false, 0xC4, "q", true},
      {"vt100", false, false, 0xDA, "l", true},
      {"vt100", false, false, 0xB2, "a", true},
      {"vt100", false, false, 0x18, "^", false},  // no arrow in its set
      {"linux", false, false, 0x18, "-", true},
      {"vt100", false, false, 0x82, "e", false},
      {"vt100", false, false, 0x9C, "}", true},
      {"vt100", false, true, 0xC4, "-", false},
      {"vt100", false, true, 0xCD, "=", false},
      {"vt100", false, true, 0xB3, "|", false},
      {"vt100", false, true, 0xDB, "#", false},
      {"vt100", false, true, 0xE0, "a", false},
  };
  // The first cases expect UTF-8 bytes even under "C", so the choice of glyph has to follow the
  // unicode setting and not the locale.
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " byte " + std::to_string(c.byte));
    TermCaps caps = Caps(c.term);
    // Without smacs there is no way to switch to the line-drawing set, so 0xC4 comes out as '-'
    // instead of 'q'.
    if (c.noLineDrawing) caps[Cap::kSmacs].clear();
    const Looks looks = Build(caps, kIndexed, false, c.unicode);
    const Glyph& g = looks.glyphs[c.byte];
    EXPECT_EQ(std::string(g.bytes, g.length), c.bytes);
    // The same letter can mean two things: 'q' with acs set is a horizontal line, without it a
    // plain q.
    EXPECT_EQ(g.acs, c.acs);
    // Only a glyph that is a plain space counts as neutral, as byte 0x00 does here.
    EXPECT_EQ(g.neutral, std::string(c.bytes) == " ");
  }
  // A blank look shows every byte as a space.
  const Looks mono = Build(Caps("xterm-256color"), kMono, false);
  // The same character under two attributes: 0x00 hides it, 0x07 shows it.
  EXPECT_TRUE(mono.IsBlank(Cell{'x', 0x00}));
  EXPECT_FALSE(mono.IsBlank(Cell{'x', 0x07}));
}

TEST(Looks, EveryGlyphIsOneColumnWideAndEveryFallbackPrintableAscii) {
  // A wide glyph would push the rest of the row out of place.
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    // wcwidth gives -1 for an unprintable character, 0 for a combining one and 2 for a wide one,
    // so comparing with 1 rules out all three.
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(b)))), 1);
  }
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  TermCaps caps = Caps("vt100");
  caps[Cap::kSmacs].clear();
  const Looks looks = Build(caps, kIndexed, false, false);
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const Glyph& g = looks.glyphs[b];
    // The length is asserted first because the checks below look at the first byte alone.
    ASSERT_EQ(g.length, 1);
    EXPECT_GE(g.bytes[0], 32);
    EXPECT_LE(g.bytes[0], 126);
    if (b >= 32 && b < 127) {
      EXPECT_EQ(g.bytes[0], b);
    }
  }
}

// ChangePen gets the pen in force, or null when it is not known, and the pen wanted. Colours and
// added flags can be set on top of the old pen, but switching a flag off takes a reset, which also
// drops the colours.
TEST(Looks, PenChangesSetOnlyWhatDiffersAndResetOnlyToSwitchOff) {
  const Looks xterm = Build(Caps("xterm-256color"), kIndexed, false);
  const Looks rgb = Build(Caps("xterm-256color"), kTrue, false);
  // A description whose strings are not SGR: each goes out on its own.
  TermCaps plain = Caps("xterm");
  // The reset string contains the rmacs byte, so sending it also leaves the line-drawing set; that
  // is what endsAcs reports in the last case.
  plain[Cap::kSgr0] = "S0\x0f";
  plain[Cap::kRmacs] = "\x0f";
  plain[Cap::kBold] = "B";
  plain[Cap::kSetaf] = "F%p1%d";
  plain[Cap::kSetab] = "G%p1%d";
  const Looks other = Build(plain, kIndexed, false);
  const Pen grey{7, 0, 0}, boldYellow{11, 4, kBold}, boldBrown{3, 4, kBold};
  struct Case {
    const char* name;
    const Looks* looks;
    const Pen* from;
    Pen to;
    const char* bytes;
    bool endsAcs;
  };
  // In "flag off" both pens have colours 11 and 4, yet 93 and 44 are sent again because the 0
  // before them cleared both. Index 11 becomes 90 + 3 and background 4 becomes 40 + 4. In "plain
  // strings" nothing is switched off, so B, F3 and G4 go out without S0.
  const Case cases[] = {
      {"unknown pen", &xterm, nullptr, grey, "\x1b[0;37;40m", false},
      {"same pen", &xterm, &grey, grey, "", false},
      {"colours", &xterm, &grey, Pen{11, 4, 0}, "\x1b[93;44m", false},
      {"flags added", &xterm, &grey, Pen{7, 0, kBold | kUnderline}, "\x1b[1;4m", false},
      {"flag off", &xterm, &boldYellow, Pen{11, 4, 0}, "\x1b[0;93;44m", false},
      {"default", &xterm, &grey, Pen{}, "\x1b[m", false},
      {"24-bit", &rgb, nullptr, Pen{Rgb(0xAAAAAA), Rgb(0), 0},
       "\x1b[0;38;2;170;170;170;48;2;0;0;0m", false},
      {"plain strings", &other, &grey, Pen{3, 4, kBold}, "BF3G4", false},
      {"plain reset", &other, &boldBrown, Pen{3, 4, 0},
       "S0\x0f"
       "F3G4",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PenChange change = ChangePen(*c.looks, c.from, c.to);
    // The string is built from the stored length, so the comparison also catches extra bytes and,
    // for "same pen", requires a length of zero.
    EXPECT_EQ(std::string(change.bytes, change.length), c.bytes);
    EXPECT_EQ(change.endsAcs, c.endsAcs);
  }
}

}  // namespace
}  // namespace folio
