// Code page 437: the Unicode character of every byte's screen glyph, the way back, and the
// small UTF-8 helpers the text pipeline needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace folio {

/// The Unicode character a PC text screen draws for byte `c`: box drawing, accented
/// letters, and the glyphs of the control bytes 1..31 and 127. Byte 0 is drawn as a blank.
char32_t Cp437ToUnicode(uint8_t c);

/// The byte whose glyph is `u`, or -1 when code page 437 has none. U+0020 is byte 32, never
/// byte 0. The control characters U+0000..U+001F and U+007F are not glyphs: -1.
int UnicodeToCp437(char32_t u);

/// Writes the UTF-8 form of `u` (at most four bytes) to `out`; returns its length.
int EncodeUtf8(char32_t u, char* out);

/// Appends the UTF-8 form of `u` to `out`.
void AppendUtf8(char32_t u, std::string* out);

/// The UTF-8 form of code page 437 text, each byte as its glyph (for messages).
std::string Cp437ToUtf8(std::string_view text);

/// Decodes the UTF-8 sequence that starts at `*pos` into `*u` and advances `*pos` past it.
/// A malformed sequence (bad lead or continuation byte, overlong form, surrogate, above
/// U+10FFFF, cut short) returns false and advances `*pos` by one byte.
bool DecodeUtf8(std::string_view s, size_t* pos, char32_t* u);

}  // namespace folio
