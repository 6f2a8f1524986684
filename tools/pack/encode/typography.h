// Typography that code page 437 has no glyph for, and the plain characters that stand in for
// it: (c) for the copyright sign, - for dashes, straight quotes for curly ones, and so on.
#pragma once

#include <string_view>

namespace folio {

/// The kinds of stand-ins, one warning each when a document uses them.
enum class Typography {
  kCopyright,
  kRegistered,
  kTradeMark,
  kDash,
  kQuote,
  kEllipsis,
  kSpace,
  kInvisible,
  kTimes,
  kBullet,
};
inline constexpr int kTypographyKinds = 10;

/// The code page 437 text that stands for `u`, and its kind.
struct Transliteration {
  std::string_view text;  ///< code page 437 bytes; empty for a character that shows nothing
  Typography kind;
};

/// The stand-in for a character without a code page 437 glyph, or nullptr when `u` is not
/// typography this knows (a character with a glyph of its own is never transliterated).
const Transliteration* Transliterate(char32_t u);

/// "copyright signs written as (c)": what the warning for a kind says after its count.
std::string_view TypographyDescription(Typography kind);

}  // namespace folio
