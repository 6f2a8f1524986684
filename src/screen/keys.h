// The PC key model: an ordinary key is its character, an extended key is 0 then its scan code.
#pragma once

#include <cstdint>

namespace folio {

struct CodePage;  // document/code_page.h

/// One key as the keyboard delivers it.
struct Key {
  uint8_t code = 0;       ///< the character, or the scan code when `extended`
  bool extended = false;  ///< an extended key: arrives as the bytes 0, code
  /// The trail byte of an extended document's two-column character typed as one key: it
  /// arrives as the bytes code, trail.
  uint8_t trail = 0;
  bool operator==(const Key&) const = default;
};

/// The Esc key's code, and the byte that opens a terminal's escape sequences.
inline constexpr uint8_t kEsc = 27;

constexpr Key Plain(uint8_t c) { return Key{c, false}; }
constexpr Key Ext(uint8_t scan) { return Key{scan, true}; }

/// Scan codes of the extended keys (after the 0 byte).
namespace scan {
inline constexpr uint8_t kAltEsc = 1;
inline constexpr uint8_t kNul = 3;  // Ctrl-2
inline constexpr uint8_t kAltBackspace = 14;
inline constexpr uint8_t kShiftTab = 15;
inline constexpr uint8_t kAltQ = 16;  // Q W E R T Y U I O P [ ]: 16..27
inline constexpr uint8_t kAltLeftBracket = 26;
inline constexpr uint8_t kAltRightBracket = 27;
inline constexpr uint8_t kAltEnter = 28;
inline constexpr uint8_t kAltA = 30;  // A S D F G H J K L ; ' `: 30..41
inline constexpr uint8_t kAltD = 32;
inline constexpr uint8_t kAltBackslash = 43;  // \ Z X C V B N M , . /: 43..53
inline constexpr uint8_t kAltZ = 44;
inline constexpr uint8_t kF1 = 59;  // F1..F10: 59..68
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPgUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kCentre = 76;  // the keypad's 5
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPgDn = 81;
inline constexpr uint8_t kIns = 82;
inline constexpr uint8_t kDel = 83;
inline constexpr uint8_t kShiftF1 = 84;  // Shift-F1..F10: 84..93
inline constexpr uint8_t kCtrlF1 = 94;   // Ctrl-F1..F10: 94..103
inline constexpr uint8_t kAltF1 = 104;   // Alt-F1..F10: 104..113
inline constexpr uint8_t kCtrlLeft = 115;
inline constexpr uint8_t kCtrlRight = 116;
inline constexpr uint8_t kCtrlEnd = 117;
inline constexpr uint8_t kCtrlPgDn = 118;
inline constexpr uint8_t kCtrlHome = 119;
inline constexpr uint8_t kAlt1 = 120;  // Alt-1..Alt-9, Alt-0, Alt--, Alt-=: 120..131
inline constexpr uint8_t kAlt0 = 129;
inline constexpr uint8_t kCtrlPgUp = 132;
inline constexpr uint8_t kF11 = 133;
inline constexpr uint8_t kF12 = 134;
inline constexpr uint8_t kShiftF11 = 135;
inline constexpr uint8_t kShiftF12 = 136;
inline constexpr uint8_t kCtrlF11 = 137;
inline constexpr uint8_t kCtrlF12 = 138;
inline constexpr uint8_t kAltF11 = 139;
inline constexpr uint8_t kAltF12 = 140;
inline constexpr uint8_t kCtrlUp = 141;
inline constexpr uint8_t kCtrlDown = 145;
inline constexpr uint8_t kCtrlIns = 146;
inline constexpr uint8_t kCtrlDel = 147;
inline constexpr uint8_t kAltHome = 151;
inline constexpr uint8_t kAltUp = 152;
inline constexpr uint8_t kAltPgUp = 153;
inline constexpr uint8_t kAltLeft = 155;
inline constexpr uint8_t kAltRight = 157;
inline constexpr uint8_t kAltEnd = 159;
inline constexpr uint8_t kAltDown = 160;
inline constexpr uint8_t kAltPgDn = 161;
inline constexpr uint8_t kAltIns = 162;
inline constexpr uint8_t kAltDel = 163;
inline constexpr uint8_t kAltTab = 165;

/// Function key `n` (1..12) of the set whose F1 and F11 are `f1` and `f11`: F1..F10 and
/// F11, F12 lie in two runs of codes.
constexpr uint8_t FunctionKey(uint8_t f1, uint8_t f11, int n) {
  return static_cast<uint8_t>(n <= 10 ? f1 + n - 1 : f11 + n - 11);
}
/// Function key `n` (1..12), plain and with one modifier.
constexpr uint8_t F(int n) { return FunctionKey(kF1, kF11, n); }
constexpr uint8_t ShiftF(int n) { return FunctionKey(kShiftF1, kShiftF11, n); }
constexpr uint8_t CtrlF(int n) { return FunctionKey(kCtrlF1, kCtrlF11, n); }
constexpr uint8_t AltF(int n) { return FunctionKey(kAltF1, kAltF11, n); }
/// Alt and a digit (0..9).
constexpr uint8_t AltDigit(int d) { return static_cast<uint8_t>(d == 0 ? kAlt0 : kAlt1 + d - 1); }
}  // namespace scan

/// The key that types the character `u`: in an extended document (`page`), the byte, or
/// the lead and trail bytes, of its character that is `u` or, failing that, whose other
/// case is `u`; else the byte of code page 437 that shows `u`. False when there is none.
bool CharacterKey(const CodePage* page, char32_t u, Key* key);

}  // namespace folio
