// Code page 437 glyphs: the Unicode character a PC screen draws for each byte, and a
// readable ASCII / line-drawing fallback for terminals that cannot show Unicode.
#pragma once

#include <array>
#include <cstdint>

#include "document/cp437_table.h"

namespace folio {

/// How a byte is drawn where Unicode is not available: a character of the terminal's
/// line-drawing set (named by its VT100 letter, as terminfo's acsc names them) when the terminal
/// has one, else a plain ASCII look-alike.
struct FallbackGlyph {
  char ascii;  ///< printable ASCII, 32..126
  char acs;    ///< VT100 line-drawing letter, or 0 for none
};

/// The fallback glyph for `byte`.
FallbackGlyph FallbackFor(uint8_t byte);

}  // namespace folio
