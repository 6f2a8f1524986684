// The keys a terminal sends, as tables: the terminfo key names and the xterm modifier forms
// with their PC scan codes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "screen/keys.h"

namespace folio {

/// A key that xterm-compatible terminals send with a modifier parameter: `CSI 1 ; m F`
/// (`number` 0, `final` F) or `CSI number ; m ~`, where m = 1 + Shift 1 + Alt 2 + Ctrl 4.
/// Used where a terminal description is silent about the modified keys, and for the
/// extended terminfo names of the modified cursor keys (kUP5 = Ctrl-Up).
struct ModifiedKey {
  char final;                       ///< the final byte, or '~' for the numbered forms
  uint8_t number;                   ///< the first parameter of the numbered forms
  const char* stem;                 ///< of the terminfo names (kUP, kUP3, ...); "" for F-keys
  const char* name;                 ///< the terminfo name of the plain key; "" for F-keys
  uint8_t plain, shift, ctrl, alt;  ///< PC scan codes
};

inline constexpr ModifiedKey kModifiedKeys[] = {
    {'A', 0, "UP", "kcuu1", scan::kUp, scan::kUp, scan::kCtrlUp, scan::kAltUp},
    {'B', 0, "DN", "kcud1", scan::kDown, scan::kDown, scan::kCtrlDown, scan::kAltDown},
    {'D', 0, "LFT", "kcub1", scan::kLeft, scan::kLeft, scan::kCtrlLeft, scan::kAltLeft},
    {'C', 0, "RIT", "kcuf1", scan::kRight, scan::kRight, scan::kCtrlRight, scan::kAltRight},
    {'H', 0, "HOM", "khome", scan::kHome, scan::kHome, scan::kCtrlHome, scan::kAltHome},
    {'F', 0, "END", "kend", scan::kEnd, scan::kEnd, scan::kCtrlEnd, scan::kAltEnd},
    {'~', 5, "PRV", "kpp", scan::kPgUp, scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp},
    {'~', 6, "NXT", "knp", scan::kPgDn, scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn},
    {'~', 2, "IC", "kich1", scan::kIns, scan::kIns, scan::kCtrlIns, scan::kAltIns},
    {'~', 3, "DC", "kdch1", scan::kDel, scan::kDel, scan::kCtrlDel, scan::kAltDel},
    {'P', 0, "", "", scan::F(1), scan::ShiftF(1), scan::CtrlF(1), scan::AltF(1)},
    {'Q', 0, "", "", scan::F(2), scan::ShiftF(2), scan::CtrlF(2), scan::AltF(2)},
    {'R', 0, "", "", scan::F(3), scan::ShiftF(3), scan::CtrlF(3), scan::AltF(3)},
    {'S', 0, "", "", scan::F(4), scan::ShiftF(4), scan::CtrlF(4), scan::AltF(4)},
    {'~', 15, "", "", scan::F(5), scan::ShiftF(5), scan::CtrlF(5), scan::AltF(5)},
    {'~', 17, "", "", scan::F(6), scan::ShiftF(6), scan::CtrlF(6), scan::AltF(6)},
    {'~', 18, "", "", scan::F(7), scan::ShiftF(7), scan::CtrlF(7), scan::AltF(7)},
    {'~', 19, "", "", scan::F(8), scan::ShiftF(8), scan::CtrlF(8), scan::AltF(8)},
    {'~', 20, "", "", scan::F(9), scan::ShiftF(9), scan::CtrlF(9), scan::AltF(9)},
    {'~', 21, "", "", scan::F(10), scan::ShiftF(10), scan::CtrlF(10), scan::AltF(10)},
    {'~', 23, "", "", scan::F(11), scan::ShiftF(11), scan::CtrlF(11), scan::AltF(11)},
    {'~', 24, "", "", scan::F(12), scan::ShiftF(12), scan::CtrlF(12), scan::AltF(12)},
};

/// The PC key for `k` with the xterm modifier parameter `m` (1..16). Alt wins over Ctrl and
/// Ctrl over Shift, as on the PC keyboard; where the PC has no code of its own for a
/// combination, the key takes the code of the nearest one (Shift-Up is Up).
constexpr Key ModifiedPcKey(const ModifiedKey& k, int m) {
  int bits = m - 1;
  if (bits & 2) return Ext(k.alt);
  if (bits & 4) return Ext(k.ctrl);
  if (bits & 1) return Ext(k.shift);
  return Ext(k.plain);
}

/// A terminfo key capability and the PC key it stands for.
struct CapKey {
  char cap[8];
  Key key;
};

/// The other terminfo keys with names of their own.
inline constexpr CapKey kNamedKeys[] = {
    {"kcbt", Ext(scan::kShiftTab)},
    {"kbs", Plain(8)},
    {"kent", Plain(13)},
    // The keypad's corners, as terminfo names them.
    {"ka1", Ext(scan::kHome)},
    {"ka3", Ext(scan::kPgUp)},
    {"kc1", Ext(scan::kEnd)},
    {"kc3", Ext(scan::kPgDn)},
    {"kpADD", Plain('+')},
    {"kpSUB", Plain('-')},
    {"kpMUL", Plain('*')},
    {"kpDIV", Plain('/')},
    {"kpCMA", Plain(',')},
    // Shift-Up and Shift-Down: the PC gives them the plain codes.
    {"kri", Ext(scan::kUp)},
    {"kind", Ext(scan::kDown)},
};

/// Calls `f(name, key)` for every terminfo key the reader understands: the plain cursor
/// and editing keys, kNamedKeys, the extended names of xterm-style descriptions for the
/// modified cursor keys (kUP for Shift, then kUP3 .. kUP7: kUP5 = Ctrl-Up, kPRV3 =
/// Alt-PgUp), and the function keys 1..63 with their modified forms (kf13 = Shift-F1,
/// kf25 = Ctrl-F1, kf37 = Ctrl-Shift-F1, kf49 = Alt-F1, kf61 = Alt-Shift-F1).
template <class F>
void ForEachCapKey(F f) {
  constexpr int kCursorKeys = 10;  // the first entries of kModifiedKeys
  char name[16];
  for (int m = 1; m <= 7; ++m) {
    for (int i = 0; i < kCursorKeys; ++i) {
      const ModifiedKey& mk = kModifiedKeys[i];
      std::snprintf(name, sizeof name, m == 2 ? "k%s" : "k%s%d", mk.stem, m);
      f(m == 1 ? mk.name : name, ModifiedPcKey(mk, m));
    }
    if (m == 1)
      for (const CapKey& k : kNamedKeys) f(k.cap, k.key);  // after the plain cursor keys
  }
  constexpr int kFunctionModifiers[] = {1, 2, 5, 6, 3, 4};  // kf1, kf13, kf25, ..., kf61
  for (int n = 1; n <= 63; ++n) {
    const ModifiedKey& mk = kModifiedKeys[kCursorKeys + (n - 1) % 12];
    std::snprintf(name, sizeof name, "kf%d", n);
    f(name, ModifiedPcKey(mk, kFunctionModifiers[(n - 1) / 12]));
  }
}

}  // namespace folio
