// The code page of an extended document: the characters its bytes stand for, with the
// text a terminal shows for each, as the reader, its screen and its output read them.
#pragma once

#include <array>
#include <cstdint>

namespace folio {

/// The glyph of one character of an extended document: its UTF-8 text, the ASCII text of
/// the same width shown where the terminal cannot show it, and the UTF-8 text of its other
/// case (empty when it has none). Each field is padded with zero bytes.
struct GlyphEntry {
  char utf8[4];
  char fallback[2];
  char other[4];
  char reserved[2];
};
static_assert(sizeof(GlyphEntry) == 12);

/// The characters of an extended document. Bytes 32..126 and the markup codes mean what they
/// mean in every document; the other bytes of kFreeBytes are either lead bytes (the first
/// `leads` of them) or narrow characters (the next ones, in order). A lead byte and a trail
/// byte of 128..255 make one two-column character: wide[lead index * 128 + trail - 128].
inline constexpr int kFreeBytes = 149;  ///< the bytes FreeByte hands out
/// The most two-column characters a code page holds: 128 for each lead byte.
inline constexpr int kMaxWide = kFreeBytes * 128;

struct CodePage {
  enum Role : uint8_t { kPlain, kNarrow, kLead, kInvalid };
  bool extended = false;
  std::array<Role, 256> role{};
  std::array<uint8_t, 256> index{};  ///< a narrow byte's glyph, a lead byte's number
  const GlyphEntry* narrow = nullptr;
  int narrowCount = 0;
  const GlyphEntry* wide = nullptr;
  int wideCount = 0;

  /// Each byte as Find compares it: the letters a..z as capitals, and a narrow character
  /// as the smaller byte of it and its other case.
  std::array<uint8_t, 256> fold{};
  /// Each two-column character as Find compares it: the glyph number of the smaller of it
  /// and its other case (wide[k] is compared as wide[wideFold[k]]).
  std::array<uint16_t, kMaxWide> wideFold{};

  /// The glyph of the narrow byte `c`, or of the pair `lead`, `trail`; null for none.
  const GlyphEntry* Narrow(uint8_t c) const {
    return role[c] == kNarrow ? &narrow[index[c]] : nullptr;
  }
  const GlyphEntry* Wide(uint8_t lead, uint8_t trail) const {
    const int k = WideNumber(lead, trail);
    return k >= 0 ? &wide[k] : nullptr;
  }
  /// The glyph number of the pair `lead`, `trail` in `wide`; -1 for none.
  int WideNumber(uint8_t lead, uint8_t trail) const {
    if (role[lead] != kLead || trail < 128) return -1;
    const int k = index[lead] * 128 + trail - 128;
    return k < wideCount ? k : -1;
  }
};

/// The bytes an extended document gives its own characters, in the order they are handed
/// out: the control bytes that are neither markup nor the keys Backspace and Esc (1, 2, 7,
/// 10, 11, 12, 14, 18..26, 28..31), then 127..255. A character typed in the Find field
/// arrives as its bytes.
/// The `i`-th free byte (0 <= i < kFreeBytes).
uint8_t FreeByte(int i);

}  // namespace folio
