// The decoder from terminal input to PC keys, and the Alt combinations of the PC keyboard.
#include "terminal/key_decode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>

#include "document/cp437.h"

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
    int b = c < 128 ? static_cast<int>(c) : UnicodeToCp437(c);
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

namespace {

// FNV-1a, one byte at a time: the hash of each beginning of a sequence comes on the way to
// the hash of the whole.
constexpr uint32_t kHashStart = 2166136261u;
uint32_t HashStep(uint32_t h, uint8_t b) { return (h ^ b) * 16777619u; }
uint32_t HashOf(const uint8_t* bytes, size_t n) {
  uint32_t h = kHashStart;
  for (size_t i = 0; i < n; ++i) h = HashStep(h, bytes[i]);
  return h;
}

const uint8_t* Bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// Puts `value` in the first free slot from `hash` on.
void Insert(std::array<uint16_t, KeySequences::kSlots>& table, uint32_t hash, int value) {
  while (table[hash % KeySequences::kSlots] != 0) ++hash;
  table[hash % KeySequences::kSlots] = static_cast<uint16_t>(value);
}

}  // namespace

void KeySequences::Clear() {
  if (count > 0) {  // a new map starts empty: its tables are not touched before they fill
    whole.fill(0);
    starts.fill(0);
    codes = KeyCodeMap{};
  }
  count = 0;
  startCount = 0;
  hashed = true;
}

int KeySequences::FindWhole(const uint8_t* bytes, size_t n, uint32_t hash) const {
  for (uint32_t i = hash;; ++i) {
    const int v = whole[i % kSlots];
    if (v == 0) return 0;
    const Entry& e = entries[v - 1];
    if (e.length == n && std::memcmp(e.bytes, bytes, n) == 0) return v;
  }
}

bool KeySequences::FindStart(const uint8_t* bytes, size_t n, uint32_t hash) const {
  for (uint32_t i = hash;; ++i) {
    const int v = starts[i % kSlots];
    if (v == 0) return false;
    if (static_cast<size_t>(v & 15) == n && std::memcmp(entries[(v >> 4) - 1].bytes, bytes, n) == 0)
      return true;
  }
}

void KeySequences::Add(const char* seq, Key key) {
  size_t n = std::strlen(seq);
  if (n < 2 || n > kMaxLength || seq[0] != '\x1b' || count >= kMax) return;
  const uint8_t* bytes = Bytes(seq);
  if (hashed) {
    if (FindWhole(bytes, n, HashOf(bytes, n)) != 0) return;
  } else {
    for (int i = 0; i < count; ++i)
      if (entries[i].length == n && std::memcmp(entries[i].bytes, seq, n) == 0) return;
  }
  Entry& e = entries[count];
  std::memcpy(e.bytes, seq, n);
  e.bytes[n] = '\0';
  e.length = static_cast<uint8_t>(n);
  ++count;
  codes.Set(count, key);
  if (!hashed) return;
  // The entry, then each of its beginnings not yet known.
  if (count > kSlots / 2) {
    hashed = false;
    return;
  }
  uint32_t h = kHashStart;
  for (size_t len = 1; len < n; ++len) {
    h = HashStep(h, bytes[len - 1]);
    if (FindStart(bytes, len, h)) continue;
    if (++startCount > kSlots / 2) {
      hashed = false;
      return;
    }
    Insert(starts, h, count << 4 | static_cast<int>(len));
  }
  Insert(whole, HashStep(h, bytes[n - 1]), count);
}

int KeySequences::Match(const uint8_t* bytes, size_t n, size_t* length, bool* longer) const {
  if (!hashed) return MatchEach(bytes, n, length, longer);
  *length = 0;
  *longer = false;
  if (n == 0) {
    *longer = count > 0;
    return 0;
  }
  // The hash of every beginning up to the longest an entry can be.
  const size_t top = std::min(n, static_cast<size_t>(kMaxLength));
  uint32_t hash[kMaxLength + 1];
  hash[0] = kHashStart;
  for (size_t i = 1; i <= top; ++i) hash[i] = HashStep(hash[i - 1], bytes[i - 1]);
  // Input as long as the longest entry cannot begin a longer one.
  if (n < static_cast<size_t>(kMaxLength)) *longer = FindStart(bytes, n, hash[n]);
  for (size_t len = top; len >= 2; --len) {
    if (int v = FindWhole(bytes, len, hash[len]); v != 0) {
      *length = len;
      return v;
    }
  }
  return 0;
}

int KeySequences::MatchEach(const uint8_t* bytes, size_t n, size_t* length, bool* longer) const {
  int best = 0;
  *length = 0;
  *longer = false;
  // The last byte to compare is looked at first: most entries differ there (the final
  // letter of a sequence), which saves comparing the rest.
  for (int i = 0; i < count; ++i) {
    const Entry& e = entries[i];
    if (n < e.length) {
      if (!*longer && (n == 0 || static_cast<uint8_t>(e.bytes[n - 1]) == bytes[n - 1]) &&
          std::memcmp(e.bytes, bytes, n) == 0)
        *longer = true;
    } else if (e.length > *length &&
               static_cast<uint8_t>(e.bytes[e.length - 1]) == bytes[e.length - 1] &&
               std::memcmp(e.bytes, bytes, e.length) == 0) {
      best = i + 1;
      *length = e.length;
    }
  }
  return best;
}

void AddXtermSequences(KeySequences* seqs) {
  for (const ModifiedKey& mk : kModifiedKeys) {
    char seq[16];
    for (int m = 2; m <= 8; ++m) {
      ModifiedSequence(mk, m, seq);
      seqs->Add(seq, ModifiedPcKey(mk, m));
    }
    // The unmodified forms, in both cursor-key modes.
    if (mk.final == '~') {
      ModifiedSequence(mk, 1, seq);
      seqs->Add(seq, Ext(mk.plain));
    } else {
      char ss3[4] = {'\x1b', 'O', mk.final, '\0'};
      seqs->Add(ss3, Ext(mk.plain));
      if (mk.final < 'P' || mk.final > 'S') {
        ModifiedSequence(mk, 1, seq);
        seqs->Add(seq, Ext(mk.plain));
      }
    }
  }
}

namespace {

// One character in the locale's encoding from `p`; bytes that do not decode are taken as
// Latin-1, the nearest guess for a terminal that sends 8-bit characters.
Scan ScanChar(const uint8_t* p, size_t n, bool final, uint32_t* cp, size_t* used) {
  if (p[0] < 0x80) {
    *cp = p[0];
    *used = 1;
    return Scan::kUnit;
  }
  wchar_t wc = 0;
  std::mbstate_t st = {};
  size_t r = std::mbrtowc(&wc, reinterpret_cast<const char*>(p), n, &st);
  if (r == static_cast<size_t>(-2) && !final) return Scan::kNeedMore;
  if (r == static_cast<size_t>(-1) || r == static_cast<size_t>(-2) || r == 0) {
    *cp = p[0];
    *used = 1;
  } else {
    *cp = static_cast<uint32_t>(wc);
    *used = r;
  }
  return Scan::kUnit;
}

// The length of the control sequence (CSI: Esc [ parameters, intermediates, final byte)
// at `p`, or 0 while it is incomplete. A byte that cannot belong to it ends it early.
size_t CsiLength(const uint8_t* p, size_t n) {
  size_t i = 2;
  while (i < n && p[i] >= 0x30 && p[i] <= 0x3F) ++i;
  while (i < n && p[i] >= 0x20 && p[i] <= 0x2F) ++i;
  if (i >= n) return 0;
  if (p[i] >= 0x40 && p[i] <= 0x7E) return i + 1;
  return i;
}

enum class Seq : uint8_t { kKnown, kUnknown, kNone, kNeedMore };

// A sequence at `p` (which starts with Esc and has at least one byte after it): a known
// one (`*code`), an unknown control sequence to ignore, or none.
Seq ScanSequence(const uint8_t* p, size_t n, bool final, const KeySequences& seqs, int* code,
                 size_t* used) {
  bool longer = false;
  size_t length = 0;
  int found = seqs.Match(p, n, &length, &longer);
  if (longer && !final) return Seq::kNeedMore;
  if (found != 0) {
    *code = found;
    *used = length;
    return Seq::kKnown;
  }
  if (p[1] == '[') {
    size_t len = CsiLength(p, n);
    if (len == 0) return final ? Seq::kNone : Seq::kNeedMore;
    *used = len;
    return Seq::kUnknown;
  }
  if (p[1] == 'O') {
    if (n < 3) return final ? Seq::kNone : Seq::kNeedMore;
    if (p[2] >= 0x40 && p[2] <= 0x7E) {
      *used = 3;
      return Seq::kUnknown;
    }
  }
  return Seq::kNone;
}

}  // namespace

Scan ScanInput(const uint8_t* bytes, size_t n, bool final, const KeySequences& seqs,
               const DecodeOptions& options, Decoded* out, size_t* used) {
  uint32_t cp = 0;
  size_t len = 0;
  if (bytes[0] != kEsc) {
    if (ScanChar(bytes, n, final, &cp, &len) == Scan::kNeedMore) return Scan::kNeedMore;
    *out = DecodeInput(RawInput{RawInput::kChar, cp}, options);
    *used = len;
    return Scan::kUnit;
  }
  if (n == 1) {
    if (!final) return Scan::kNeedMore;
    *out = DecodeAfterEsc(RawInput{}, options);
    *used = 1;
    return Scan::kUnit;
  }
  // A sequence at `skip` (0, or 1 after an Esc that makes it the Alt form); empty when
  // there is no sequence there.
  auto sequence = [&](size_t skip) -> std::optional<Scan> {
    int code = 0;
    Seq seq = ScanSequence(bytes + skip, n - skip, final, seqs, &code, &len);
    if (seq == Seq::kNeedMore) return Scan::kNeedMore;
    if (seq == Seq::kNone) return std::nullopt;
    if (seq == Seq::kKnown) {
      RawInput raw{RawInput::kCode, static_cast<uint32_t>(code)};
      *out = skip == 0 ? DecodeInput(raw, options) : DecodeAfterEsc(raw, options);
    } else {
      *out = Decoded{};
    }
    *used = skip + len;
    return Scan::kUnit;
  };
  if (std::optional<Scan> s = sequence(0)) return *s;
  // Esc and then a key: the Alt form of that key.
  if (bytes[1] == kEsc && n >= 3) {
    if (std::optional<Scan> s = sequence(1)) return *s;
  } else if (bytes[1] == kEsc && !final) {
    return Scan::kNeedMore;  // Esc Esc may begin Alt and a cursor key
  }
  if (ScanChar(bytes + 1, n - 1, final, &cp, &len) == Scan::kNeedMore) return Scan::kNeedMore;
  *out = DecodeAfterEsc(RawInput{RawInput::kChar, cp}, options);
  *used = 1 + len;
  return Scan::kUnit;
}

}  // namespace folio
