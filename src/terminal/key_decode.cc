// The decoder from terminal input to PC keys, and the Alt combinations of the PC keyboard.
#include "terminal/key_decode.h"

#include <cstdio>

#include "terminal/glyphs.h"

namespace folio {
namespace {

// PC scan codes of the Alt combinations of the character keys, by the unshifted character.
struct AltChar {
  char ch;
  uint8_t scan;
};

constexpr AltChar kAltChars[] = {
    {'q', 16},  {'w', 17},  {'e', 18},  {'r', 19},  {'t', 20},  {'y', 21},  {'u', 22},  {'i', 23},
    {'o', 24},  {'p', 25},  {'[', 26},  {']', 27},  {'a', 30},  {'s', 31},  {'d', 32},  {'f', 33},
    {'g', 34},  {'h', 35},  {'j', 36},  {'k', 37},  {'l', 38},  {';', 39},  {'\'', 40}, {'`', 41},
    {'\\', 43}, {'z', 44},  {'x', 45},  {'c', 46},  {'v', 47},  {'b', 48},  {'n', 49},  {'m', 50},
    {',', 51},  {'.', 52},  {'/', 53},  {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123}, {'5', 124},
    {'6', 125}, {'7', 126}, {'8', 127}, {'9', 128}, {'0', 129}, {'-', 130}, {'=', 131},
};

// Shifted characters of the US layout and the key they are on.
constexpr char kShifted[] = "!1@2#3$4%5^6&7*8(9)0_-+={[}]:;\"'~`|\\<,>.?/";

// Cursor and function keys and their Alt forms.
struct AltExt {
  uint8_t plain, alt;
};
constexpr AltExt kAltExt[] = {
    {71, 151}, {72, 152}, {73, 153}, {75, 155}, {77, 157},  {79, 159},  {80, 160}, {81, 161},
    {82, 162}, {83, 163}, {59, 104}, {60, 105}, {61, 106},  {62, 107},  {63, 108}, {64, 109},
    {65, 110}, {66, 111}, {67, 112}, {68, 113}, {133, 139}, {134, 140},
};

}  // namespace

void ModifiedSequence(const ModifiedKey& k, int m, char (&out)[16]) {
  if (k.final == '~') {
    if (m == 1) {
      std::snprintf(out, sizeof out, "\x1b[%d~", k.number);
    } else {
      std::snprintf(out, sizeof out, "\x1b[%d;%d~", k.number, m);
    }
  } else if (m == 1) {
    std::snprintf(out, sizeof out, "\x1b[%c", k.final);
  } else {
    std::snprintf(out, sizeof out, "\x1b[1;%d%c", m, k.final);
  }
}

bool AltKeyFor(uint32_t ch, Key* out) {
  switch (ch) {
    case 27:
      *out = Ext(scan::kAltEsc);
      return true;
    case 8:
    case 127:
      *out = Ext(scan::kAltBackspace);
      return true;
    case 10:
    case 13:
      *out = Ext(scan::kAltEnter);
      return true;
    case 9:
      *out = Ext(165);  // Alt-Tab
      return true;
    default:
      break;
  }
  if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  if (ch >= 1 && ch <= 26) ch += 'a' - 1;  // Ctrl-Alt-letter reads as Alt-letter
  for (int i = 0; kShifted[i] != '\0'; i += 2)
    if (static_cast<uint32_t>(kShifted[i]) == ch) ch = static_cast<uint8_t>(kShifted[i + 1]);
  for (const AltChar& a : kAltChars) {
    if (static_cast<uint32_t>(a.ch) == ch) {
      *out = Ext(a.scan);
      return true;
    }
  }
  return false;
}

Key AltOf(Key k) {
  if (!k.extended) return k;
  for (const AltExt& a : kAltExt)
    if (a.plain == k.code) return Ext(a.alt);
  return k;
}

Decoded DecodeInput(RawInput in, const DecodeOptions& options) {
  Decoded d;
  if (in.kind == RawInput::kCode) {
    if (options.codes != nullptr && options.codes->Find(static_cast<int>(in.value), &d.key))
      d.kind = Decoded::kKey;
    return d;
  }
  if (in.kind != RawInput::kChar) return d;
  uint32_t c = in.value;
  d.kind = Decoded::kKey;
  if (c == 3) {
    d.kind = Decoded::kBreak;
  } else if (options.suspendChar > 0 && c == static_cast<uint32_t>(options.suspendChar)) {
    d.kind = Decoded::kSuspend;
  } else if (c == 0) {
    d.key = Ext(3);  // Ctrl-2: the NUL key
  } else if (c == 8 || c == 127) {
    d.key = Plain(8);
  } else if (c == 10 || c == 13) {
    d.key = Plain(13);
  } else {
    int b = Cp437ByteFor(c);
    if (b < 0) {
      d.kind = Decoded::kIgnore;
    } else {
      d.key = Plain(static_cast<uint8_t>(b));
    }
  }
  return d;
}

Decoded DecodeAfterEsc(RawInput next, const DecodeOptions& options) {
  Decoded d;
  switch (next.kind) {
    case RawInput::kNone:
      d.kind = Decoded::kKey;
      d.key = Plain(27);
      return d;
    case RawInput::kCode:
      d = DecodeInput(next, options);
      if (d.kind == Decoded::kKey) d.key = AltOf(d.key);
      return d;
    case RawInput::kChar:
      break;
  }
  // Ctrl-C keeps its meaning whatever came before it.
  if (next.value == 3 ||
      (options.suspendChar > 0 && next.value == static_cast<uint32_t>(options.suspendChar)))
    return DecodeInput(next, options);
  if (AltKeyFor(next.value, &d.key)) {
    d.kind = Decoded::kKey;
    return d;
  }
  // The PC has no Alt form of this key (Alt-space, Alt-e-acute): the key itself.
  return DecodeInput(next, options);
}

}  // namespace folio
