// The decoder from terminal input to PC keys, and the Alt combinations of the PC keyboard.
#include "terminal/key_decode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string_view>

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
  return CharacterKey(options.page, static_cast<char32_t>(c), &d.key) ? d : Decoded{};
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

void KeySequences::Add(const char* seq, Key key) {
  size_t n = std::strlen(seq);
  if (n < 2 || n > kMaxLength || seq[0] != '\x1b' || count >= kMax) return;
  for (int i = 0; i < count; ++i)
    if (entries[i].length == n && std::memcmp(entries[i].bytes, seq, n) == 0) return;
  Entry& e = entries[count++];
  std::memcpy(e.bytes, seq, n + 1);
  e.length = static_cast<uint8_t>(n);
  e.key = key;
}

const KeySequences::Entry* KeySequences::Match(const uint8_t* bytes, size_t n, bool* longer) const {
  *longer = false;
  const Entry* found = nullptr;
  for (int i = 0; i < count; ++i) {
    const Entry& e = entries[i];
    if (e.length > n) {
      *longer = *longer || std::memcmp(e.bytes, bytes, n) == 0;
    } else if (std::memcmp(e.bytes, bytes, e.length) == 0 &&
               (found == nullptr || e.length > found->length)) {
      found = &e;
    }
  }
  return found;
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

// The parameters of a control sequence from `p[*i]` on: numbers separated by ';' (at
// most 99999 each) up to `end` or the first other byte; how many there are, the first two
// in `params` (-1 where one is empty).
int Params(const uint8_t* p, size_t end, size_t* i, int (&params)[2]) {
  int count = 0;
  for (; *i < end && ((p[*i] >= '0' && p[*i] <= '9') || p[*i] == ';'); ++*i) {
    if (p[*i] == ';') {
      ++count;
    } else if (count < 2) {
      params[count] = std::min(std::max(params[count], 0) * 10 + (p[*i] - '0'), 99999);
    }
  }
  return count + 1;
}

// The key of the complete control sequence at `p` (`n` bytes) in a form that terminals
// send whatever their description says: a key of kModifiedKeys as Esc O F, Esc [ F (not
// F1 to F4, whose Esc [ P .. S are other controls), Esc [ 1 ; m F, Esc [ number ~ or
// Esc [ number ; m ~ (m 2..8); Home and End as the VT220 keypad forms (tmux, screen, PuTTY)
// and rxvt send them (Esc [ 1, 4, 7, 8 ~); F1 to F4 as the VT220 keyboard and the terminals
// that copy it send them (Esc [ 11 .. 14 ~), so that F1 opens the help there too.
bool XtermKey(const uint8_t* p, size_t n, Key* key) {
  const char final = static_cast<char>(p[n - 1]);
  const bool ss3 = p[1] == 'O';
  int params[2] = {-1, -1};
  size_t i = 2;
  const int fields = ss3 ? 1 : Params(p, n - 1, &i, params);
  const int number = params[0], m = fields == 2 ? params[1] : 1;
  if (i != n - 1 || fields > 2 || (fields == 2 && (number < 0 || m < 2 || m > 8))) return false;
  for (const ModifiedKey& mk : kModifiedKeys) {
    const bool form = mk.final == '~' ? number == mk.number
                      : number == -1  ? ss3 || final < 'P' || final > 'S'
                                      : number == 1 && m > 1;
    if (mk.final == final && form) {
      *key = ModifiedPcKey(mk, m);
      return true;
    }
  }
  // Home and End (1, 4, 7 and 8) and F1 to F4 (11 to 14).
  constexpr uint8_t kOther[15] = {0, scan::kHome, 0,           0,          scan::kEnd,
                                  0, 0,           scan::kHome, scan::kEnd, 0,
                                  0, scan::F(1),  scan::F(2),  scan::F(3), scan::F(4)};
  if (final != '~' || m != 1 || number < 0 || number >= 15 || kOther[number] == 0) return false;
  *key = Ext(kOther[number]);
  return true;
}

enum class Seq : uint8_t { kKnown, kUnknown, kNone, kNeedMore };

// A sequence at `p` (which starts with Esc and has at least one byte after it): the longer
// of one of the description and one that terminals send whatever it says (see XtermKey)
// as `*key`, an unknown control sequence to ignore, or none.
Seq ScanSequence(const uint8_t* p, size_t n, bool final, const KeySequences& seqs, Key* key,
                 size_t* used) {
  bool longer = false;
  const KeySequences::Entry* found = seqs.Match(p, n, &longer);
  if (longer && !final) return Seq::kNeedMore;
  // The length of a control sequence (CSI or SS3) there: 0 while it is incomplete.
  size_t len = 0;
  if (p[1] == '[') {
    len = CsiLength(p, n);
  } else if (p[1] == 'O' && n >= 3) {
    len = p[2] >= 0x40 && p[2] <= 0x7E ? 3 : n + 1;
  } else if (p[1] != 'O') {
    len = n + 1;  // none
  }
  // An incomplete one is waited for unless the description has a key here and it can no
  // longer become one of the common forms (those have only digits and ';' inside).
  const std::string_view inside(reinterpret_cast<const char*>(p) + 2, n - 2);
  if (len == 0 && !final &&
      (found == nullptr || inside.find_first_not_of("0123456789;") == std::string_view::npos))
    return Seq::kNeedMore;
  if (len > 0 && len <= n && (found == nullptr || len > found->length) && XtermKey(p, len, key)) {
    *used = len;
    return Seq::kKnown;
  }
  if (found != nullptr) {
    *key = found->key;
    *used = found->length;
    return Seq::kKnown;
  }
  if (len == 0 || len > n) return Seq::kNone;
  *used = len;
  return Seq::kUnknown;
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
    int params[2] = {-1, -1};
    size_t j = i + 3;
    Params(bytes, n, &j, params);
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
