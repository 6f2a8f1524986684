// Fuzz target: terminal input bytes to the PC key model. The bytes are cut into the units
// curses would deliver (an escape sequence the terminal's key map knows becomes one key
// code, UTF-8 becomes characters, anything else one character per byte), and each unit goes
// through the decoder as the terminal surface's reader hands it over: an Esc together with
// the unit after it. The key map is the one the surface builds for an xterm-style terminal.
//
// Checked for every unit: a known sequence gives back exactly the key it was bound to; a
// typed character becomes the code page 437 byte whose glyph it is; every key is a key the
// PC keyboard has (an extended code 1..165); the key loop can dispatch it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/glyphs.h"
#include "terminal/key_decode.h"
#include "viewer/key_loop.h"

namespace {

using folio::Decoded;
using folio::Key;
using folio::RawInput;

constexpr int kFirstCode = 2048;  // key codes of the sequences, as the surface numbers its own
constexpr uint8_t kHighestScan = 165;

struct KeyMap {
  folio::KeyCodeMap codes;
  std::map<std::string, int, std::less<>> sequences;  // sequence -> key code
  size_t longest = 0;

  void Bind(std::string_view seq, Key key) {
    if (sequences.count(seq) != 0) return;  // the first binding stays, as in curses
    int code = kFirstCode + static_cast<int>(sequences.size());
    if (code >= folio::KeyCodeMap::kSize) return;
    sequences.emplace(std::string(seq), code);
    codes.Set(code, key);
    longest = std::max(longest, seq.size());
  }
};

// The xterm sequences the terminal surface binds: every modified form, both cursor-key
// modes, and the keys of an xterm description that have no modified form.
const KeyMap& XtermKeyMap() {
  static const KeyMap* map = [] {
    auto* m = new KeyMap;
    for (const folio::ModifiedKey& mk : folio::kModifiedKeys) {
      char seq[16];
      for (int mod = 2; mod <= 8; ++mod) {
        folio::ModifiedSequence(mk, mod, seq);
        m->Bind(seq, folio::ModifiedPcKey(mk, mod));
      }
      if (mk.final == '~') {
        folio::ModifiedSequence(mk, 1, seq);
        m->Bind(seq, folio::Ext(mk.plain));
      } else {
        const char ss3[4] = {'\x1b', 'O', mk.final, '\0'};
        m->Bind(ss3, folio::Ext(mk.plain));
        if (mk.final < 'P' || mk.final > 'S') {
          folio::ModifiedSequence(mk, 1, seq);
          m->Bind(seq, folio::Ext(mk.plain));
        }
      }
    }
    m->Bind("\x1b[Z", folio::Ext(folio::scan::kShiftTab));
    m->Bind("\x1bOM", folio::Plain(13));
    m->Bind("\x1b[E", folio::Ext(76));  // the keypad's centre: no PC key, a code of its own
    return m;
  }();
  return *map;
}

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "key decoding broken: %s\n", what.c_str());
  std::abort();
}

// The next unit at `*i`: a known sequence, a UTF-8 character, or one byte.
RawInput NextUnit(std::string_view in, size_t* i, const KeyMap& map, Key* bound) {
  if (in[*i] == '\x1b') {
    for (size_t n = std::min(map.longest, in.size() - *i); n >= 2; --n) {
      auto it = map.sequences.find(in.substr(*i, n));
      if (it != map.sequences.end()) {
        *i += n;
        map.codes.Find(it->second, bound);
        return {RawInput::kCode, static_cast<uint32_t>(it->second)};
      }
    }
  }
  auto b = static_cast<uint8_t>(in[*i]);
  uint32_t cp = b;
  size_t len = 1;
  if (b >= 0xC2 && b <= 0xF4) {
    size_t want = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    uint32_t v = b & (0x3F >> (want - 1));
    size_t k = 1;
    for (; k < want && *i + k < in.size(); ++k) {
      auto c = static_cast<uint8_t>(in[*i + k]);
      if ((c & 0xC0) != 0x80) break;
      v = (v << 6) | (c & 0x3F);
    }
    if (k == want) {
      cp = v;
      len = want;
    }
  }
  *i += len;
  return {RawInput::kChar, cp};
}

void CheckKey(const Decoded& d, const char* where) {
  if (d.kind > Decoded::kSuspend) Broken(std::string(where) + ": unknown kind");
  if (d.kind != Decoded::kKey) return;
  if (d.key.extended && (d.key.code == 0 || d.key.code > kHighestScan))
    Broken(std::string(where) + ": extended code " + std::to_string(d.key.code));
  (void)folio::KeyAction(folio::UpperKey(d.key.code), d.key.extended);
}

void CheckCharacter(const RawInput& in, const Decoded& d, int suspend) {
  uint32_t c = in.value;
  if (c == 3) {
    if (d.kind != Decoded::kBreak) Broken("Ctrl-C is not the break request");
    return;
  }
  if (suspend > 0 && c == static_cast<uint32_t>(suspend)) {
    if (d.kind != Decoded::kSuspend) Broken("the suspend character does not suspend");
    return;
  }
  if (c >= 32 && c < 127) {
    if (d.kind != Decoded::kKey || d.key != folio::Plain(static_cast<uint8_t>(c)))
      Broken("printable ASCII " + std::to_string(c) + " is not its own key");
    return;
  }
  if (c >= 128) {
    bool has = folio::Cp437ByteFor(c) >= 0;
    if (has != (d.kind == Decoded::kKey)) Broken("glyph U+" + std::to_string(c) + " mis-decoded");
    if (has && (d.key.extended || folio::kCp437Glyphs[d.key.code] != c))
      Broken("U+" + std::to_string(c) + " became a byte with another glyph");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const KeyMap& map = XtermKeyMap();
  // Byte 0: the terminal's suspend character (0 for none).
  const int suspend = data[0] == 0 ? -1 : data[0] % 32;
  folio::DecodeOptions options{&map.codes, suspend};
  std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);

  size_t i = 0;
  while (i < in.size()) {
    Key bound;
    RawInput unit = NextUnit(in, &i, map, &bound);
    if (unit.kind == RawInput::kChar && unit.value == folio::kEsc) {
      // What follows at once is part of the same key press; nothing is a lone Esc.
      RawInput next;
      Key nextBound;
      if (i < in.size()) next = NextUnit(in, &i, map, &nextBound);
      Decoded d = folio::DecodeAfterEsc(next, options);
      CheckKey(d, "after Esc");
      if (next.kind == RawInput::kNone && d.key != folio::Plain(27)) Broken("lone Esc");
      if (next.kind == RawInput::kCode && d.key != folio::AltOf(nextBound))
        Broken("Esc + key is not the key's Alt form");
      continue;
    }
    Decoded d = folio::DecodeInput(unit, options);
    CheckKey(d, "unit");
    if (unit.kind == RawInput::kCode && (d.kind != Decoded::kKey || d.key != bound))
      Broken("a bound sequence did not give back its key");
    if (unit.kind == RawInput::kChar) CheckCharacter(unit, d, suspend);
    Key alt;
    if (folio::AltKeyFor(unit.value, &alt) && !alt.extended) Broken("an Alt key is not extended");
  }
  return 0;
}
