// The decoder from terminal input to PC keys, and the Alt combinations of the PC keyboard.
#include "terminal/key_decode.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace folio {

void KeySequences::Add(std::string_view seq, Key key) {
  if (seq.size() < 2 || seq[0] != kEsc) return;
  for (const Entry& e : entries)
    if (e.bytes == seq) return;
  entries.push_back(Entry{std::string(seq), key});
}

const KeySequences::Entry* KeySequences::Match(const uint8_t* bytes, size_t n, bool* longer) const {
  *longer = false;
  const Entry* found = nullptr;
  for (const Entry& e : entries) {
    const size_t length = e.bytes.size();
    if (length > n) {
      *longer = *longer || std::memcmp(e.bytes.data(), bytes, n) == 0;
    } else if (std::memcmp(e.bytes.data(), bytes, length) == 0 &&
               (found == nullptr || length > found->bytes.size())) {
      found = &e;
    }
  }
  return found;
}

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

// The Alt combination of the character `ch` typed after Esc (Alt-A = 30, Alt-1 = 120,
// Alt-Esc = 1, Alt-Backspace = 14, ...; shifted characters of the US layout count as their
// key), or `key` where the PC keyboard has no Alt code for it (Alt-space, Alt-e-acute).
Key AltOfChar(uint32_t ch, Key key) {
  if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  if (ch >= 1 && ch <= 26 && ch != 8 && ch != 9 && ch != 10 && ch != 13)
    ch += 'a' - 1;  // Ctrl-Alt-letter reads as Alt-letter
  for (int i = 0; kShifted[i] != '\0'; i += 2)
    if (static_cast<uint32_t>(kShifted[i]) == ch) ch = static_cast<uint8_t>(kShifted[i + 1]);
  for (const AltRow& row : kAltRows) {
    const char* at = ch != 0 && ch < 128 ? std::strchr(row.keys, static_cast<int>(ch)) : nullptr;
    if (at != nullptr) return Ext(static_cast<uint8_t>(row.first + (at - row.keys)));
  }
  return key;
}

// The Alt form of an extended key (Esc followed by a cursor or function key); keys that
// already carry a modifier stay as they are.
Key AltOf(Key k) {
  if (!k.extended) return k;
  for (const ModifiedKey& mk : kModifiedKeys)
    if (mk.plain == k.code) return Ext(mk.alt);
  return k;
}

// The character `c` typed alone or, with `alt`, after Esc (see ScanInput). Ctrl-C and the
// suspend character keep their meaning after Esc too.
Decoded CharKey(uint32_t c, bool alt, const DecodeOptions& options) {
  if (c == 3) return {Decoded::kBreak};
  if (options.suspendChar > 0 && c == static_cast<uint32_t>(options.suspendChar))
    return {Decoded::kSuspend};
  Decoded d{Decoded::kKey};
  if (c == 0) {
    d.key = Ext(scan::kNul);
  } else if (c == 8 || c == 127) {
    d.key = Plain(8);
  } else if (c == 10 || c == 13) {
    d.key = Plain(13);
  } else if (!CharacterKey(options.page, static_cast<char32_t>(c), &d.key)) {
    return {};
  }
  if (alt) d.key = AltOfChar(c, d.key);
  return d;
}

// The length of one character in the locale's encoding at `p`, itself in `*cp`, or 0
// while it is incomplete. Bytes that do not decode are taken as Latin-1, the nearest guess
// for a terminal that sends 8-bit characters.
size_t ScanChar(const uint8_t* p, size_t n, bool final, uint32_t* cp) {
  *cp = p[0];
  if (p[0] < 0x80) return 1;
  wchar_t wc = 0;
  std::mbstate_t st = {};
  const size_t r = std::mbrtowc(&wc, reinterpret_cast<const char*>(p), n, &st);
  if (r == static_cast<size_t>(-2) && !final) return 0;
  if (r > n) return 1;  // not a character (or cut short for good)
  *cp = static_cast<uint32_t>(wc);
  return r;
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

// What ScanSequence finds where there is no sequence at all.
constexpr size_t kNoSequence = SIZE_MAX;

// The length of the sequence at `p`, which starts with Esc, or 0 while it may become a
// longer one, or kNoSequence. `*out` is the longer of one of the description and one that
// terminals send whatever it says (see XtermKey), or an unknown control sequence to ignore.
size_t ScanSequence(const uint8_t* p, size_t n, bool final, const KeySequences& seqs,
                    Decoded* out) {
  if (n == 1) return final ? kNoSequence : 0;
  bool longer = false;
  const KeySequences::Entry* found = seqs.Match(p, n, &longer);
  if (longer && !final) return 0;
  // The length of a control sequence (CSI or SS3) there: 0 while it is incomplete.
  size_t len = kNoSequence;
  if (p[1] == '[') {
    len = CsiLength(p, n);
  } else if (p[1] == 'O' && n < 3) {
    len = 0;
  } else if (p[1] == 'O' && p[2] >= 0x40 && p[2] <= 0x7E) {
    len = 3;
  }
  // An incomplete one is waited for unless the description has a key here and it can no
  // longer become one of the common forms (those have only digits and ';' inside).
  const std::string_view inside(reinterpret_cast<const char*>(p) + 2, n - 2);
  if (len == 0 && !final &&
      (found == nullptr || inside.find_first_not_of("0123456789;") == std::string_view::npos))
    return 0;
  *out = Decoded{Decoded::kKey};
  if (len != kNoSequence && len > 0 && (found == nullptr || len > found->bytes.size()) &&
      XtermKey(p, len, &out->key))
    return len;
  if (found != nullptr) {
    out->key = found->key;
    return found->bytes.size();
  }
  *out = Decoded{};
  return len == 0 ? kNoSequence : len;
}

}  // namespace

size_t ScanInput(const uint8_t* bytes, size_t n, bool final, const KeySequences& seqs,
                 const DecodeOptions& options, Decoded* out) {
  // A sequence, or after Esc Esc the Alt form of one (Esc Esc O A is Alt-Up).
  const size_t tries = bytes[0] != kEsc ? 0 : n > 1 && bytes[1] == kEsc ? 2 : 1;
  for (size_t skip = 0; skip < tries; ++skip) {
    const size_t len = ScanSequence(bytes + skip, n - skip, final, seqs, out);
    if (len == kNoSequence) continue;
    if (len == 0) return 0;
    if (skip == 1) out->key = AltOf(out->key);
    return skip + len;
  }
  // A character, after Esc its Alt form; a lone Esc stands for itself.
  const size_t skip = bytes[0] == kEsc && n > 1 ? 1 : 0;
  uint32_t cp = 0;
  const size_t len = ScanChar(bytes + skip, n - skip, final, &cp);
  if (len == 0) return 0;
  *out = CharKey(cp, skip == 1, options);
  return skip + len;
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
