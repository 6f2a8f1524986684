// Terminal input to the PC key model: the terminfo key names and the xterm modifier forms
// with their PC scan codes, the Alt combinations typed as Esc + key, and the decoder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "screen/keys.h"

namespace folio {

/// A terminfo key capability and the PC key it stands for.
struct CapKey {
  const char* cap;
  Key key;
};

/// Every terminfo key the reader understands. The shifted, Ctrl and Alt forms of the cursor
/// keys are the extended names of xterm-style descriptions (kUP5 = Ctrl-Up, kPRV3 =
/// Alt-PgUp, ...); function keys 13..63 are the modified F-keys (kf13 = Shift-F1, kf25 =
/// Ctrl-F1, kf37 = Ctrl-Shift-F1, kf49 = Alt-F1, kf61 = Alt-Shift-F1). Where the PC has
/// no code of its own for a combination, the key takes the code of the nearest one
/// (Shift-Up is Up, Ctrl-Shift-F1 is Ctrl-F1, Ctrl-Alt-Up is Alt-Up).
inline constexpr CapKey kCapKeys[] = {
    {"kcuu1", Ext(scan::kUp)},
    {"kcud1", Ext(scan::kDown)},
    {"kcub1", Ext(scan::kLeft)},
    {"kcuf1", Ext(scan::kRight)},
    {"khome", Ext(scan::kHome)},
    {"kend", Ext(scan::kEnd)},
    {"kpp", Ext(scan::kPgUp)},
    {"knp", Ext(scan::kPgDn)},
    {"kich1", Ext(scan::kIns)},
    {"kdch1", Ext(scan::kDel)},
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
    // Shifted cursor keys: the PC gives them the plain codes.
    {"kri", Ext(scan::kUp)},
    {"kind", Ext(scan::kDown)},
    {"kUP", Ext(scan::kUp)},
    {"kDN", Ext(scan::kDown)},
    {"kLFT", Ext(scan::kLeft)},
    {"kRIT", Ext(scan::kRight)},
    {"kHOM", Ext(scan::kHome)},
    {"kEND", Ext(scan::kEnd)},
    {"kPRV", Ext(scan::kPgUp)},
    {"kNXT", Ext(scan::kPgDn)},
    {"kIC", Ext(scan::kIns)},
    {"kDC", Ext(scan::kDel)},
    // Alt (3), Alt-Shift (4).
    {"kUP3", Ext(152)},
    {"kDN3", Ext(160)},
    {"kLFT3", Ext(155)},
    {"kRIT3", Ext(157)},
    {"kHOM3", Ext(151)},
    {"kEND3", Ext(159)},
    {"kPRV3", Ext(153)},
    {"kNXT3", Ext(161)},
    {"kIC3", Ext(162)},
    {"kDC3", Ext(163)},
    {"kUP4", Ext(152)},
    {"kDN4", Ext(160)},
    {"kLFT4", Ext(155)},
    {"kRIT4", Ext(157)},
    {"kHOM4", Ext(151)},
    {"kEND4", Ext(159)},
    {"kPRV4", Ext(153)},
    {"kNXT4", Ext(161)},
    {"kIC4", Ext(162)},
    {"kDC4", Ext(163)},
    // Ctrl (5), Ctrl-Shift (6).
    {"kUP5", Ext(scan::kCtrlUp)},
    {"kDN5", Ext(scan::kCtrlDown)},
    {"kLFT5", Ext(scan::kCtrlLeft)},
    {"kRIT5", Ext(scan::kCtrlRight)},
    {"kHOM5", Ext(scan::kCtrlHome)},
    {"kEND5", Ext(scan::kCtrlEnd)},
    {"kPRV5", Ext(scan::kCtrlPgUp)},
    {"kNXT5", Ext(scan::kCtrlPgDn)},
    {"kIC5", Ext(scan::kCtrlIns)},
    {"kDC5", Ext(scan::kCtrlDel)},
    {"kUP6", Ext(scan::kCtrlUp)},
    {"kDN6", Ext(scan::kCtrlDown)},
    {"kLFT6", Ext(scan::kCtrlLeft)},
    {"kRIT6", Ext(scan::kCtrlRight)},
    {"kHOM6", Ext(scan::kCtrlHome)},
    {"kEND6", Ext(scan::kCtrlEnd)},
    {"kPRV6", Ext(scan::kCtrlPgUp)},
    {"kNXT6", Ext(scan::kCtrlPgDn)},
    {"kIC6", Ext(scan::kCtrlIns)},
    {"kDC6", Ext(scan::kCtrlDel)},
    // Ctrl-Alt (7): the PC reads Alt first.
    {"kUP7", Ext(152)},
    {"kDN7", Ext(160)},
    {"kLFT7", Ext(155)},
    {"kRIT7", Ext(157)},
    {"kHOM7", Ext(151)},
    {"kEND7", Ext(159)},
    {"kPRV7", Ext(153)},
    {"kNXT7", Ext(161)},
    {"kIC7", Ext(162)},
    {"kDC7", Ext(163)},
    // Function keys.
    {"kf1", Ext(59)},
    {"kf2", Ext(60)},
    {"kf3", Ext(61)},
    {"kf4", Ext(62)},
    {"kf5", Ext(63)},
    {"kf6", Ext(64)},
    {"kf7", Ext(65)},
    {"kf8", Ext(66)},
    {"kf9", Ext(67)},
    {"kf10", Ext(68)},
    {"kf11", Ext(133)},
    {"kf12", Ext(134)},
    {"kf13", Ext(84)},
    {"kf14", Ext(85)},
    {"kf15", Ext(86)},
    {"kf16", Ext(87)},
    {"kf17", Ext(88)},
    {"kf18", Ext(89)},
    {"kf19", Ext(90)},
    {"kf20", Ext(91)},
    {"kf21", Ext(92)},
    {"kf22", Ext(93)},
    {"kf23", Ext(135)},
    {"kf24", Ext(136)},
    {"kf25", Ext(94)},
    {"kf26", Ext(95)},
    {"kf27", Ext(96)},
    {"kf28", Ext(97)},
    {"kf29", Ext(98)},
    {"kf30", Ext(99)},
    {"kf31", Ext(100)},
    {"kf32", Ext(101)},
    {"kf33", Ext(102)},
    {"kf34", Ext(103)},
    {"kf35", Ext(137)},
    {"kf36", Ext(138)},
    {"kf37", Ext(94)},
    {"kf38", Ext(95)},
    {"kf39", Ext(96)},
    {"kf40", Ext(97)},
    {"kf41", Ext(98)},
    {"kf42", Ext(99)},
    {"kf43", Ext(100)},
    {"kf44", Ext(101)},
    {"kf45", Ext(102)},
    {"kf46", Ext(103)},
    {"kf47", Ext(137)},
    {"kf48", Ext(138)},
    {"kf49", Ext(104)},
    {"kf50", Ext(105)},
    {"kf51", Ext(106)},
    {"kf52", Ext(107)},
    {"kf53", Ext(108)},
    {"kf54", Ext(109)},
    {"kf55", Ext(110)},
    {"kf56", Ext(111)},
    {"kf57", Ext(112)},
    {"kf58", Ext(113)},
    {"kf59", Ext(139)},
    {"kf60", Ext(140)},
    {"kf61", Ext(104)},
    {"kf62", Ext(105)},
    {"kf63", Ext(106)},
};

/// A key that xterm-compatible terminals send with a modifier parameter: `CSI 1 ; m F`
/// (`number` 0, `final` F) or `CSI number ; m ~`, where m = 1 + Shift 1 + Alt 2 + Ctrl 4.
/// Used where a terminal description is silent about the modified keys.
struct ModifiedKey {
  char final;                       ///< the final byte, or '~' for the numbered forms
  uint8_t number;                   ///< the first parameter of the numbered forms
  uint8_t plain, shift, ctrl, alt;  ///< PC scan codes
};

inline constexpr ModifiedKey kModifiedKeys[] = {
    {'A', 0, 72, 72, 141, 152},     // Up
    {'B', 0, 80, 80, 145, 160},     // Down
    {'C', 0, 77, 77, 116, 157},     // Right
    {'D', 0, 75, 75, 115, 155},     // Left
    {'H', 0, 71, 71, 119, 151},     // Home
    {'F', 0, 79, 79, 117, 159},     // End
    {'P', 0, 59, 84, 94, 104},      // F1
    {'Q', 0, 60, 85, 95, 105},      // F2
    {'R', 0, 61, 86, 96, 106},      // F3
    {'S', 0, 62, 87, 97, 107},      // F4
    {'~', 2, 82, 82, 146, 162},     // Ins
    {'~', 3, 83, 83, 147, 163},     // Del
    {'~', 5, 73, 73, 132, 153},     // PgUp
    {'~', 6, 81, 81, 118, 161},     // PgDn
    {'~', 15, 63, 88, 98, 108},     // F5
    {'~', 17, 64, 89, 99, 109},     // F6
    {'~', 18, 65, 90, 100, 110},    // F7
    {'~', 19, 66, 91, 101, 111},    // F8
    {'~', 20, 67, 92, 102, 112},    // F9
    {'~', 21, 68, 93, 103, 113},    // F10
    {'~', 23, 133, 135, 137, 139},  // F11
    {'~', 24, 134, 136, 138, 140},  // F12
};

/// The PC key for `k` with the xterm modifier parameter `m` (1..16). Alt wins over Ctrl and
/// Ctrl over Shift, as on the PC keyboard.
constexpr Key ModifiedPcKey(const ModifiedKey& k, int m) {
  int bits = m - 1;
  if (bits & 2) return Ext(k.alt);
  if (bits & 4) return Ext(k.ctrl);
  if (bits & 1) return Ext(k.shift);
  return Ext(k.plain);
}

/// The escape sequence of `k` with modifier parameter `m` (m = 1: the unmodified CSI form),
/// NUL-terminated in `out`.
void ModifiedSequence(const ModifiedKey& k, int m, char (&out)[16]);

/// The Alt combination of the character `ch` typed after Esc (Alt-A = 30, Alt-1 = 120,
/// Alt-Esc = 1, Alt-Backspace = 14, ...; shifted characters of the US layout count as their
/// key). False when the PC keyboard has no Alt code for it.
bool AltKeyFor(uint32_t ch, Key* out);

/// The Alt form of an extended key (Esc followed by a cursor or function key); keys that
/// already carry a modifier stay as they are.
Key AltOf(Key k);

/// Codes of known key sequences to PC keys, filled from terminfo when the terminal opens.
struct KeyCodeMap {
  static constexpr int kSize = 4096;
  std::array<Key, kSize> key{};
  std::array<bool, kSize> known{};

  void Set(int code, Key k) {
    if (code > 0 && code < kSize) {
      key[code] = k;
      known[code] = true;
    }
  }
  bool Find(int code, Key* k) const {
    if (code <= 0 || code >= kSize || !known[code]) return false;
    *k = key[code];
    return true;
  }
};

/// One unit of terminal input: a character, or the code of a known key sequence.
struct RawInput {
  enum Kind : uint8_t { kNone, kChar, kCode };
  Kind kind = kNone;
  uint32_t value = 0;
};

/// What a unit of input means to the reader.
struct Decoded {
  enum Kind : uint8_t {
    kIgnore,   ///< nothing the PC keyboard could send (an unknown key, a mouse report)
    kKey,      ///< `key`
    kBreak,    ///< Ctrl-C: the break request
    kSuspend,  ///< the terminal's suspend character (Ctrl-Z)
  };
  Kind kind = kIgnore;
  Key key;
};

struct DecodeOptions {
  const KeyCodeMap* codes = nullptr;
  int suspendChar = -1;  ///< the terminal's suspend character, or -1
};

constexpr uint32_t kEsc = 27;

/// Decodes one unit that is not an Esc prefix (a lone Esc here is Plain(27)). Characters
/// above 127 become their code page 437 byte.
Decoded DecodeInput(RawInput in, const DecodeOptions& options);

/// Decodes Esc followed at once by `next` (kNone: a lone Esc).
Decoded DecodeAfterEsc(RawInput next, const DecodeOptions& options);

/// The escape sequences a terminal sends for its keys: entry i stands for the key that
/// `codes` holds for code i + 1, so `DecodeInput` turns a found sequence into its key.
struct KeySequences {
  static constexpr int kMax = 1024;
  static constexpr int kMaxLength = 15;
  struct Entry {
    char bytes[kMaxLength + 1];
    uint8_t length;
  };
  std::array<Entry, kMax> entries;  // the first `count` are in use
  int count = 0;
  KeyCodeMap codes;
  // The entries, and every shorter beginning of one, in hash tables (open addressing), so
  // that a lookup reads a few slots instead of every entry. Should a table grow past half
  // full (a description with very many keys), lookups go through the entries one by one.
  static constexpr int kSlots = 2048;
  std::array<uint16_t, kSlots> whole{};   // entry index + 1
  std::array<uint16_t, kSlots> starts{};  // (entry index + 1) << 4 | length of the beginning
  int startCount = 0;
  bool hashed = true;

  /// Forgets every entry and code.
  void Clear();
  /// Adds `seq` for `key`. Only sequences that begin with Esc and are longer than it are
  /// kept (single bytes are read as characters); the first key given for a sequence stays.
  void Add(const char* seq, Key key);
  /// The code of the longest entry that `bytes` begins with, its length in `*length`, or 0;
  /// `*longer` tells whether `bytes` is also the beginning of a longer entry.
  int Match(const uint8_t* bytes, size_t n, size_t* length, bool* longer) const;

 private:
  int FindWhole(const uint8_t* bytes, size_t n, uint32_t hash) const;
  bool FindStart(const uint8_t* bytes, size_t n, uint32_t hash) const;
  int MatchEach(const uint8_t* bytes, size_t n, size_t* length, bool* longer) const;
};

/// Adds the forms that xterm-compatible terminals send whatever their description says:
/// `kModifiedKeys` with every modifier, and the unmodified keys in both cursor-key modes.
void AddXtermSequences(KeySequences* seqs);

/// Whether the input so far makes a key.
enum class Scan : uint8_t {
  kUnit,      ///< the first `*used` bytes are one key press (or something to ignore)
  kNeedMore,  ///< they may be the beginning of a longer key: wait for more bytes
};

/// Reads one key press from the start of terminal input `bytes` (`n` > 0) into `*out`:
/// a known sequence, Esc followed by a key (Alt), a character in the locale's encoding, or
/// an unknown control sequence to ignore. With `final` (nothing more arrived within the
/// escape delay) a possible beginning is taken as it stands: a lone Esc, Alt-[.
Scan ScanInput(const uint8_t* bytes, size_t n, bool final, const KeySequences& seqs,
               const DecodeOptions& options, Decoded* out, size_t* used);

}  // namespace folio
