// Console key events to PC keys: what a Windows keyboard sends for each kind of key, and
// what the reader must see.
#include "console_windows/console_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "console_windows/sample_page.h"

namespace folio {
namespace {

using console::kLeftAlt;
using console::kLeftCtrl;
using console::kRightAlt;
using console::kShift;
// These values and the modifier bits are those Windows puts in a key event's control key state, so
// a row can combine them with the or operator.
constexpr uint32_t kEnhanced = 0x0100;  // ENHANCED_KEY: the grey cursor keys
constexpr uint32_t kNumLock = 0x0020;

// Builds a key press, as the leading true marks the key as going down. A release has to be written
// out as a ConsoleKeyEvent, as the tests below do.
ConsoleKeyEvent Down(uint16_t vk, uint16_t scanCode, char32_t ch, uint32_t mods = 0) {
  return ConsoleKeyEvent{true, vk, scanCode, ch, mods};
}

// No page is passed here, so characters are looked up in code page 437: é must come back as 0x82.
// Plain expects a character's byte, Ext an extended code.
TEST(ConsoleKeys, KeysBecomeTheirPcCodes) {
  struct Case {
    const char* name;
    ConsoleKeyEvent event;
    Key key;
  };
  // Several rows differ in one field to show which one decides. Scan code 72 is Up with virtual
  // key 0x26, but '8' with 0x68 and a character. With Alt, the scan code wins over the letter: 'A'
  // at scan code 16 gives Alt-Q. Only a scan code of 0 leaves the letter or digit to decide. Right
  // Alt with left Ctrl is AltGr, so '@' stays a plain character and does not become Alt-Q.
  const Case kCases[] = {
      {"a letter", Down('A', 30, u'a'), Plain('a')},
      {"a capital", Down('A', 30, u'A', kShift), Plain('A')},
      {"Enter", Down(0x0D, 28, u'\r'), Plain(13)},
      {"Esc", Down(0x1B, 1, 0x1B), Plain(27)},
      {"Esc without its character", Down(0x1B, 1, 0), Plain(27)},
      {"Backspace", Down(0x08, 14, 8), Plain(8)},
      {"Ctrl and a letter", Down('F', 33, 6, kLeftCtrl), Plain(6)},
      {"a letter code page 437 has", Down(0xDE, 40, u'é'), Plain(0x82)},
      {"AltGr and a key", Down('Q', 16, u'@', kRightAlt | kLeftCtrl), Plain('@')},
      {"Shift-Tab", Down(0x09, 15, u'\t', kShift), Ext(scan::kShiftTab)},
      {"Ctrl-2", Down('2', 3, 0, kLeftCtrl), Ext(scan::kNul)},
      {"F1", Down(0x70, 59, 0), Ext(scan::F(1))},
      {"F12", Down(0x7B, 88, 0), Ext(scan::F(12))},
      {"Shift-F3", Down(0x72, 61, 0, kShift), Ext(scan::ShiftF(3))},
      {"Ctrl-F11", Down(0x7A, 87, 0, kLeftCtrl), Ext(scan::CtrlF(11))},
      {"Alt-F10", Down(0x79, 68, 0, kLeftAlt), Ext(scan::AltF(10))},
      {"the grey PgDn", Down(0x22, 81, 0, kEnhanced), Ext(scan::kPgDn)},
      {"the keypad's Up without Num Lock", Down(0x26, 72, 0), Ext(scan::kUp)},
      {"the keypad's 8 with Num Lock", Down(0x68, 72, u'8', kNumLock), Plain('8')},
      {"Ctrl-Home", Down(0x24, 71, 0, kLeftCtrl | kEnhanced), Ext(scan::kCtrlHome)},
      {"Ctrl-PgUp", Down(0x21, 73, 0, kLeftCtrl | kEnhanced), Ext(scan::kCtrlPgUp)},
      {"Alt-Down", Down(0x28, 80, 0, kLeftAlt | kEnhanced), Ext(scan::kAltDown)},
      {"Delete", Down(0x2E, 83, 0, kEnhanced), Ext(scan::kDel)},
      {"Alt and a letter", Down('D', 32, u'd', kLeftAlt), Ext(scan::kAltD)},
      {"Alt and a digit", Down('3', 4, u'3', kLeftAlt), Ext(scan::AltDigit(3))},
      {"Alt-0", Down('0', 11, u'0', kLeftAlt), Ext(scan::kAlt0)},
      {"Alt and = ", Down(0xBB, 13, u'=', kLeftAlt), Ext(131)},
      {"Alt-Backspace", Down(0x08, 14, 8, kLeftAlt), Ext(scan::kAltBackspace)},
      {"Alt-Enter", Down(0x0D, 28, 13, kLeftAlt), Ext(scan::kAltEnter)},
      {"Alt and the key at Q's place on another layout", Down('A', 16, u'a', kLeftAlt),
       Ext(scan::kAltQ)},
      {"Alt and a letter without a scan code", Down('Z', 0, u'z', kLeftAlt), Ext(scan::kAltZ)},
      {"Alt and a digit without a scan code", Down('1', 0, u'1', kLeftAlt), Ext(scan::AltDigit(1))},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Key key;
    // The assertion ends the whole test at the first row that gives no key, so the key is compared
    // only after PcKeyOf has reported one.
    ASSERT_EQ(PcKeyOf(c.event, nullptr, &key), ConsoleKeyKind::kKey);
    EXPECT_EQ(key, c.key) << int(key.code) << (key.extended ? " extended" : "");
  }
}

TEST(ConsoleKeys, ReleasesModifiersAndForeignCharactersAreNoKeys) {
  // The lone half is refused because PcKeyOf takes whole characters; JoinHalves, tested below,
  // puts the halves together first.
  const ConsoleKeyEvent kNone[] = {
      ConsoleKeyEvent{false, 'A', 30, u'a', 0},  // a release
      Down(0x10, 42, 0, kShift),                 // Shift alone
      Down(0x11, 29, 0, kLeftCtrl),              // Ctrl alone
      Down(0x12, 56, 0, kLeftAlt),               // Alt alone
      Down('A', 30, u'\u0101'),                  // a letter code page 437 lacks
      Down(0, 0, 0xD83D),                        // half of a character outside the BMP
      Down(0x0C, 76, 0, kLeftAlt),               // Alt and the keypad's 5
  };
  for (const ConsoleKeyEvent& e : kNone) {
    Key key;
    // The message shows the virtual key in decimal, and 65 stands for two rows: the release and
    // the letter that code page 437 lacks.
    EXPECT_EQ(PcKeyOf(e, nullptr, &key), ConsoleKeyKind::kNone) << e.virtualKey;
  }
}

// Ctrl-C is told apart from other Ctrl letters: Ctrl-F above types its control character 6, while
// this one is reported as a break and not as character 3.
TEST(ConsoleKeys, CtrlCIsTheBreakAndAltDigitsTypeOnRelease) {
  Key key;
  EXPECT_EQ(PcKeyOf(Down('C', 46, 3, kLeftCtrl), nullptr, &key), ConsoleKeyKind::kBreak);
  // Alt held while 1, 3, 0 are typed on the keypad: the character comes with Alt's release.
  ConsoleKeyEvent release{false, 0x12, 56, u'é', 0};
  // This is the exception to the rule that releases are no keys: the virtual key is Alt's and the
  // event carries a character. 130 is 0x82, which is é in code page 437.
  ASSERT_EQ(PcKeyOf(release, nullptr, &key), ConsoleKeyKind::kKey);
  EXPECT_EQ(key, Plain(0x82));
}

TEST(ConsoleKeys, CharactersOutsideTheBmpJoinTheirTwoHalves) {
  struct Case {
    const char* name;
    std::u16string units;
    std::u32string chars;  // what each unit gives
  };
  // U+1F44D arrives as 0xD83D and 0xDC4D: 0x10000 + (0x3D << 10) + 0x4D = 0x1F44D. The high half
  // gives 0 and the low half gives the character. In the last row the x comes between them and
  // drops the held half, so the low half that follows gives 0 too.
  const Case kCases[] = {
      {"an emoji", u"\U0001F44D", {0, U'\U0001F44D'}},
      {"plain units between", u"a\U0001F44Db", {U'a', 0, U'\U0001F44D', U'b'}},
      {"a low half alone", u"\xDC4Dx", {0, U'x'}},
      {"a high half left alone", u"\xD83Dx\xDC4D", {0, U'x', 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The held half lives with the caller and must last from one unit to the next, starting at 0
    // for each new input.
    char16_t held = 0;
    std::u32string got;
    for (char16_t unit : c.units) got += JoinHalves(&held, unit);
    EXPECT_EQ(got, c.chars);
  }
}

TEST(ConsoleKeys, AnExtendedDocumentsCharactersTypeItsBytes) {
  struct Case {
    const char* name;
    char32_t ch;
    ConsoleKeyKind kind;
    Key key;
  };
  // The document's page replaces code page 437 above ASCII, so é gives no key here although 437
  // has it. Both cases of ø type the one byte 200. A two-column character needs two bytes, carried
  // in one Key: 中 is lead 202 with trail 128.
  const Case kCases[] = {
      {"its narrow letter", u'\u00f8', ConsoleKeyKind::kKey, Plain(sample::kO)},
      {"that letter's other case", u'\u00d8', ConsoleKeyKind::kKey, Plain(sample::kO)},
      {"its two-column character", U'\u4e2d', ConsoleKeyKind::kKey,
       Key{sample::kLead, false, sample::kMiddle}},
      {"its emoji", U'\U0001F44D', ConsoleKeyKind::kKey, Key{sample::kLead, false, sample::kThumb}},
      {"a letter of 437 it lacks", u'\u00e9', ConsoleKeyKind::kNone, {}},
      {"ASCII as it is", u'a', ConsoleKeyKind::kKey, Plain('a')},
  };
  // The code page points into the glyph arrays inside p, so p has to outlive every use of p.page.
  const sample::Page p;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Key key;
    // Virtual key and scan code are both 0, which leaves the character alone to decide the result.
    ASSERT_EQ(PcKeyOf(Down(0, 0, c.ch), &p.page, &key), c.kind);
    if (c.kind == ConsoleKeyKind::kKey) {
      EXPECT_EQ(key, c.key);
    }
  }
}

}  // namespace
}  // namespace folio
