// The decoder from terminal input to PC keys, and the Alt combinations of the PC keyboard.
#include "terminal/key_decode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string_view>

#include "document/cp437.h"

namespace folio {
namespace {

// The keys of the PC keyboard's main block by row, unshifted, with the scan code of the
// Alt combination of the row's first key; the rest follow one by one.
struct AltRow {
  const char* keys;
  uint8_t first;
};
constexpr AltRow kAltRows[] = {
    {"1234567890-=", scan::kAlt1},   {"\x1b", scan::kAltEsc},
    {"\b", scan::kAltBackspace},     {"\x7f", scan::kAltBackspace},
    {"qwertyuiop[]\r", scan::kAltQ}, {"\n", scan::kAltEnter},
    {"asdfghjkl;'`", scan::kAltA},   {"\\zxcvbnm,./", scan::kAltBackslash},
    {"\t", scan::kAltTab},
};

// Shifted characters of the US layout and the key they are on.
constexpr char kShifted[] = "!1@2#3$4%5^6&7*8(9)0_-+={[}]:;\"'~`|\\<,>.?/";

}  // namespace

void ModifiedSequence(const ModifiedKey& k, int m, char (&out)[16]) {
  // Modifier parameters run 2..16: a byte keeps the formatted forms inside the buffers.
  char mod[8] = "";
  if (m > 1) std::snprintf(mod, sizeof mod, ";%u", unsigned{static_cast<uint8_t>(m)});
  if (k.final == '~') {
    std::snprintf(out, sizeof out, "\x1b[%d%s~", k.number, mod);
  } else {
    std::snprintf(out, sizeof out, m > 1 ? "\x1b[1%s%c" : "\x1b[%s%c", mod, k.final);
  }
}

bool AltKeyFor(uint32_t ch, Key* out) {
  if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  if (ch >= 1 && ch <= 26 && ch != 8 && ch != 9 && ch != 10 && ch != 13)
    ch += 'a' - 1;  // Ctrl-Alt-letter reads as Alt-letter
  for (int i = 0; kShifted[i] != '\0'; i += 2)
    if (static_cast<uint32_t>(kShifted[i]) == ch) ch = static_cast<uint8_t>(kShifted[i + 1]);
  for (const AltRow& row : kAltRows) {
    const char* at = ch != 0 && ch < 128 ? std::strchr(row.keys, static_cast<int>(ch)) : nullptr;
    if (at != nullptr) {
      *out = Ext(static_cast<uint8_t>(row.first + (at - row.keys)));
      return true;
    }
  }
  return false;
}

namespace {

// The Alt form of an extended key (Esc followed by a cursor or function key); keys that
// already carry a modifier stay as they are.
Key AltOf(Key k) {
  if (!k.extended) return k;
  for (const ModifiedKey& mk : kModifiedKeys)
    if (mk.plain == k.code) return Ext(mk.alt);
  return k;
}

}  // namespace

Decoded DecodeInput(RawInput in, const DecodeOptions& options) {
  if (in.kind == RawInput::kSequence) return {Decoded::kKey, in.key};
  const uint32_t c = in.value;
  if (in.kind != RawInput::kChar) return {};
  if (c == 3) return {Decoded::kBreak};
  if (options.suspendChar > 0 && c == static_cast<uint32_t>(options.suspendChar))
    return {Decoded::kSuspend};
  if (c == 0) return {Decoded::kKey, Ext(scan::kNul)};
  if (c == 8 || c == 127) return {Decoded::kKey, Plain(8)};
  if (c == 10 || c == 13) return {Decoded::kKey, Plain(13)};
  Decoded d{Decoded::kKey};
  if (c >= 128 && options.page != nullptr && options.page->extended)
    return DocumentKey(*options.page, static_cast<char32_t>(c), &d.key) ? d : Decoded{};
  const int b = c < 128 ? static_cast<int>(c) : UnicodeToCp437(c);
  return b < 0 ? Decoded{} : Decoded{Decoded::kKey, Plain(static_cast<uint8_t>(b))};
}

Decoded DecodeAfterEsc(RawInput next, const DecodeOptions& options) {
  if (next.kind == RawInput::kNone) return Decoded{Decoded::kKey, Plain(27)};
  // Ctrl-C and the suspend character keep their meaning whatever came before them.
  Decoded d = DecodeInput(next, options);
  if (d.kind != Decoded::kKey) return d;
  if (next.kind == RawInput::kSequence) {
    d.key = AltOf(d.key);
  } else {
    // Where the PC has no Alt form (Alt-space, Alt-e-acute) the key stays itself.
    AltKeyFor(next.value, &d.key);
  }
  return d;
}

namespace {

// The index of the first entry not before `bytes` in byte order (a beginning before what
// it begins).
int LowerBound(const KeySequences& seqs, const uint8_t* bytes, size_t n) {
  const std::string_view key(reinterpret_cast<const char*>(bytes), n);
  const KeySequences::Entry* first = seqs.entries.data();
  const KeySequences::Entry* e = std::lower_bound(
      first, first + seqs.count, key, [](const KeySequences::Entry& x, std::string_view k) {
        return std::string_view(x.bytes, x.length) < k;
      });
  return static_cast<int>(e - first);
}

bool Equal(const KeySequences& seqs, int i, const uint8_t* bytes, size_t n) {
  return i < seqs.count && seqs.entries[i].length == n &&
         std::memcmp(seqs.entries[i].bytes, bytes, n) == 0;
}

}  // namespace

void KeySequences::Add(const char* seq, Key key) {
  size_t n = std::strlen(seq);
  if (n < 2 || n > kMaxLength || seq[0] != '\x1b' || count >= kMax) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(seq);
  int at = LowerBound(*this, bytes, n);
  if (Equal(*this, at, bytes, n)) return;
  std::memmove(&entries[at + 1], &entries[at], static_cast<size_t>(count - at) * sizeof(Entry));
  Entry& e = entries[at];
  std::memcpy(e.bytes, seq, n + 1);
  e.length = static_cast<uint8_t>(n);
  e.key = key;
  ++count;
}

const KeySequences::Entry* KeySequences::Match(const uint8_t* bytes, size_t n, bool* longer) const {
  *longer = false;
  if (n < static_cast<size_t>(kMaxLength)) {
    // Entries that `bytes` begins come right after it, or after an entry equal to it.
    int i = LowerBound(*this, bytes, n);
    if (Equal(*this, i, bytes, n)) ++i;
    *longer = i < count && std::memcmp(entries[i].bytes, bytes, n) == 0;
  }
  for (size_t len = std::min(n, static_cast<size_t>(kMaxLength)); len >= 2; --len) {
    int i = LowerBound(*this, bytes, len);
    if (Equal(*this, i, bytes, len)) return &entries[i];
  }
  return nullptr;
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
  // Home and End of the VT220 keypad forms (tmux, screen, PuTTY) and of rxvt.
  seqs->Add("\x1b[1~", Ext(scan::kHome));
  seqs->Add("\x1b[4~", Ext(scan::kEnd));
  seqs->Add("\x1b[7~", Ext(scan::kHome));
  seqs->Add("\x1b[8~", Ext(scan::kEnd));
  // F1 to F4 as the VT220 keyboard and the terminals that copy it send them, so that F1
  // opens the help there too.
  for (int n = 1; n <= 4; ++n) {
    const char seq[] = {'\x1b', '[', '1', static_cast<char>('0' + n), '~', '\0'};
    seqs->Add(seq, Ext(scan::F(n)));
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
// one (`*key`), an unknown control sequence to ignore, or none.
Seq ScanSequence(const uint8_t* p, size_t n, bool final, const KeySequences& seqs, Key* key,
                 size_t* used) {
  bool longer = false;
  const KeySequences::Entry* found = seqs.Match(p, n, &longer);
  if (longer && !final) return Seq::kNeedMore;
  if (found != nullptr) {
    *key = found->key;
    *used = found->length;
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
    Key key;
    Seq seq = ScanSequence(bytes + skip, n - skip, final, seqs, &key, &len);
    if (seq == Seq::kNeedMore) return Scan::kNeedMore;
    if (seq == Seq::kNone) return std::nullopt;
    if (seq == Seq::kKnown) {
      RawInput raw{RawInput::kSequence, 0, key};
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

Answer FindAnswer(const uint8_t* bytes, size_t n, size_t* at, size_t* length) {
  for (size_t i = 0; i + 2 < n; ++i) {
    if (bytes[i] != kEsc || bytes[i + 1] != '[' || bytes[i + 2] != '?') continue;
    int params[2] = {0, 0};
    int count = 0;
    size_t j = i + 3;
    for (; j < n && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';'); ++j) {
      if (bytes[j] == ';') {
        ++count;
      } else if (count < 2) {
        params[count] = std::min(params[count] * 10 + (bytes[j] - '0'), 99999);
      }
    }
    bool dollar = j < n && bytes[j] == '$';
    if (dollar) ++j;
    if (j >= n) break;  // the rest is still on its way
    Answer a;
    if (bytes[j] == 'c') {
      a.kind = Answer::kAttributes;
    } else if (dollar && bytes[j] == 'y' && params[0] == 1007) {
      a.kind = Answer::kAltScroll;
      a.state = params[1];
    } else {
      continue;
    }
    *at = i;
    *length = j + 1 - i;
    return a;
  }
  return Answer{};
}

}  // namespace folio
