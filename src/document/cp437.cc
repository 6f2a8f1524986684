// The code page 437 glyph table and its inverse.
#include "document/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "document/cp437_table.h"

namespace folio {
namespace {

// Characters that look the same as a code page 437 glyph but have a code point of their
// own: the Greek letters and symbols that the glyphs of 0xE0..0xEF stand for.
constexpr std::pair<char32_t, uint8_t> kAliases[] = {
    {0x03B2, 0xE1},  // β, drawn as ß
    {0x2211, 0xE4},  // ∑, drawn as Σ
    {0x03BC, 0xE6},  // μ, drawn as µ
    {0x2126, 0xEA},  // Ω (ohm sign)
    {0x2205, 0xED},  // ∅, drawn as φ
    {0x03D5, 0xED},  // ϕ
    {0x2208, 0xEE},  // ∈, drawn as ε
};

struct Entry {
  char32_t unicode;
  uint8_t byte;
};

// Code point to byte for the glyphs outside printable ASCII (bytes 1..31 and 127..255) and
// the aliases, sorted by code point. Byte 0's blank glyph is U+0020, which maps to byte 32.
constexpr auto kInverse = [] {
  std::array<Entry, 31 + 129 + std::size(kAliases)> t{};
  size_t n = 0;
  for (int c = 1; c < 256; ++c) {
    if (c >= 0x20 && c < 0x7F) continue;
    t[n++] = {kCp437Glyphs[c], static_cast<uint8_t>(c)};
  }
  for (auto [u, b] : kAliases) t[n++] = {u, b};
  std::sort(t.begin(), t.end(),
            [](const Entry& a, const Entry& b) { return a.unicode < b.unicode; });
  return t;
}();

}  // namespace

char32_t Cp437ToUnicode(uint8_t c) { return kCp437Glyphs[c]; }

int UnicodeToCp437(char32_t u) {
  if (u < 0x20 || u == 0x7F) return -1;
  if (u < 0x7F) return static_cast<int>(u);
  auto it = std::lower_bound(kInverse.begin(), kInverse.end(), u,
                             [](const Entry& e, char32_t v) { return e.unicode < v; });
  if (it == kInverse.end() || it->unicode != u) return -1;
  return it->byte;
}

int EncodeUtf8(char32_t u, char* out) {
  if (u < 0x80) {
    out[0] = static_cast<char>(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = static_cast<char>(0xC0 | (u >> 6));
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  if (u < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (u >> 18));
  out[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (u & 0x3F));
  return 4;
}

void AppendUtf8(char32_t u, std::string* out) {
  char bytes[4];
  out->append(bytes, static_cast<size_t>(EncodeUtf8(u, bytes)));
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  for (char c : text) AppendUtf8(Cp437ToUnicode(static_cast<uint8_t>(c)), &out);
  return out;
}

bool DecodeUtf8(std::string_view s, size_t* pos, char32_t* u) {
  size_t i = *pos;
  auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t lead = byte(i);
  int extra;
  char32_t value;
  char32_t min;
  if (lead < 0x80) {
    *u = lead;
    *pos = i + 1;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, value = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07, min = 0x10000;
  } else {
    *pos = i + 1;
    return false;
  }
  for (int k = 1; k <= extra; ++k) {
    if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) {
      *pos = i + 1;
      return false;
    }
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    *pos = i + 1;
    return false;
  }
  *u = value;
  *pos = i + 1 + extra;
  return true;
}

}  // namespace folio
