// Console key events to PC keys. The cursor, editing and function keys are recognised by
// their virtual key, which every keyboard layout shares; an Alt combination takes the PC
// code of the key's place (its scan code), as the PC keyboard did.
#include "console_windows/console_keys.h"

#include <initializer_list>


namespace folio {
namespace {

// Virtual key codes of the keys that need more than their character.
constexpr uint16_t kVkBack = 0x08;
constexpr uint16_t kVkTab = 0x09;
constexpr uint16_t kVkClear = 0x0C;  // the keypad's 5 without Num Lock
constexpr uint16_t kVkReturn = 0x0D;
constexpr uint16_t kVkMenu = 0x12;  // Alt
constexpr uint16_t kVkEscape = 0x1B;
constexpr uint16_t kVkPrior = 0x21;  // PgUp; then PgDn, End, Home, Left, Up, Right, Down
constexpr uint16_t kVkDown = 0x28;
constexpr uint16_t kVkInsert = 0x2D;
constexpr uint16_t kVkDelete = 0x2E;
constexpr uint16_t kVkF1 = 0x70;
constexpr uint16_t kVkF12 = 0x7B;

// The cursor and editing keys: their virtual key, plain code, Ctrl code and Alt code
// (0 where the PC keyboard sends nothing).
struct EditKey {
  uint16_t vk;
  uint8_t plain, ctrl, alt;
};
constexpr EditKey kEditKeys[] = {
    {kVkPrior, scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp},
    {kVkPrior + 1, scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn},
    {kVkPrior + 2, scan::kEnd, scan::kCtrlEnd, scan::kAltEnd},
    {kVkPrior + 3, scan::kHome, scan::kCtrlHome, scan::kAltHome},
    {kVkPrior + 4, scan::kLeft, scan::kCtrlLeft, scan::kAltLeft},
    {kVkPrior + 5, scan::kUp, scan::kCtrlUp, scan::kAltUp},
    {kVkPrior + 6, scan::kRight, scan::kCtrlRight, scan::kAltRight},
    {kVkDown, scan::kDown, scan::kCtrlDown, scan::kAltDown},
    {kVkInsert, scan::kIns, scan::kCtrlIns, scan::kAltIns},
    {kVkDelete, scan::kDel, scan::kCtrlDel, scan::kAltDel},
    {kVkClear, scan::kCentre, 143, 0},
};

// The scan codes of the main keys by virtual key on the US layout, for an event that
// carries none: digits 1..9, 0 and the letters.
constexpr uint8_t kDigitScan[10] = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

uint8_t ScanOf(const ConsoleKeyEvent& e) {
  if (e.scanCode != 0) return static_cast<uint8_t>(e.scanCode);
  uint16_t vk = e.virtualKey;
  if (vk >= '0' && vk <= '9') return kDigitScan[vk - '0'];
  if (vk >= 'A' && vk <= 'Z') return kLetterScan[vk - 'A'];
  switch (vk) {
    case kVkEscape:
      return 1;
    case kVkBack:
      return 14;
    case kVkTab:
      return 15;
    case kVkReturn:
      return 28;
    default:
      return 0;
  }
}

// Alt and a main key: the PC code of the key's place, or 0 for none.
uint8_t AltCode(uint8_t scanCode) {
  if (scanCode >= 2 && scanCode <= 13) return static_cast<uint8_t>(scanCode + 118);  // 1..=
  if (scanCode == 15) return scan::kAltTab;
  bool letters = (scanCode >= 16 && scanCode <= 27) || (scanCode >= 30 && scanCode <= 41) ||
                 (scanCode >= 43 && scanCode <= 53);
  if (letters || scanCode == 1 || scanCode == 14 || scanCode == 28) return scanCode;
  return 0;
}

ConsoleKeyKind Extended(uint8_t code, Key* key) {
  if (code == 0) return ConsoleKeyKind::kNone;
  *key = Ext(code);
  return ConsoleKeyKind::kKey;
}

// A typed character: an extended document's own when it has one, else a byte of code
// page 437.
ConsoleKeyKind Character(char32_t ch, const CodePage* page, Key* key) {
  if (ch == 3) return ConsoleKeyKind::kBreak;
  if (ch == 0 || !CharacterKey(page, ch, key)) return ConsoleKeyKind::kNone;
  return ConsoleKeyKind::kKey;
}

}  // namespace

char32_t JoinHalves(char16_t* held, char16_t unit) {
  const char16_t high = *held;
  *held = 0;
  if (unit >= 0xD800 && unit < 0xDC00) {
    *held = unit;
    return 0;
  }
  if (unit < 0xDC00 || unit >= 0xE000) return unit;
  return high == 0 ? 0 : 0x10000 + ((char32_t{high} - 0xD800) << 10) + (unit - 0xDC00);
}

ConsoleKeyKind PcKeyOf(const ConsoleKeyEvent& e, const CodePage* page, Key* key) {
  // A character typed as Alt and keypad digits arrives with the release of Alt.
  if (!e.down) {
    return e.virtualKey == kVkMenu && e.ch != 0 ? Character(e.ch, page, key)
                                                : ConsoleKeyKind::kNone;
  }
  const bool ctrl = (e.controlKeys & (console::kLeftCtrl | console::kRightCtrl)) != 0;
  const bool shift = (e.controlKeys & console::kShift) != 0;
  // Right Alt with Ctrl is AltGr when it types a character.
  const bool altGr = (e.controlKeys & console::kRightAlt) != 0 && ctrl && e.ch != 0;
  const bool alt = !altGr && (e.controlKeys & (console::kLeftAlt | console::kRightAlt)) != 0;
  if (e.virtualKey >= kVkF1 && e.virtualKey <= kVkF12) {
    int n = e.virtualKey - kVkF1 + 1;
    return Extended(alt     ? scan::AltF(n)
                    : ctrl  ? scan::CtrlF(n)
                    : shift ? scan::ShiftF(n)
                            : scan::F(n),
                    key);
  }
  for (const EditKey& k : kEditKeys) {
    if (k.vk != e.virtualKey) continue;
    // The keypad's keys type their digit with Num Lock: that character comes instead.
    if (e.ch != 0 && !alt) return Character(e.ch, page, key);
    return Extended(alt ? k.alt : ctrl ? k.ctrl : k.plain, key);
  }
  if (alt) {
    uint8_t code = AltCode(ScanOf(e));
    if (code != 0) return Extended(code, key);
    return e.ch != 0 ? Character(e.ch, page, key) : ConsoleKeyKind::kNone;
  }
  if (e.virtualKey == kVkTab && shift) return Extended(scan::kShiftTab, key);
  if (e.ch == 0) {
    // Some consoles leave out the character of Esc, Enter, Backspace and Tab, whose
    // virtual keys are their characters. Ctrl-2
    // (Ctrl-@) is the PC's NUL key; any other key without a character is a modifier or a
    // key the PC keyboard lacks.
    if (!ctrl) {
      for (uint16_t vk : {kVkEscape, kVkReturn, kVkBack, kVkTab})
        if (e.virtualKey == vk) return Character(vk, page, key);
    }
    return ctrl && e.virtualKey == '2' ? Extended(scan::kNul, key) : ConsoleKeyKind::kNone;
  }
  return Character(e.ch, page, key);
}

}  // namespace folio
