// The parts of a terminal description that the terminal backend uses, copied out of
// terminfo when the terminal opens, and the expansion of parametrised strings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/key_decode.h"

namespace folio {

/// The string capabilities the backend uses, by their terminfo names (Ss: the cursor shape
/// by its DECSCUSR number; XM: the xterm mouse description).
// clang-format off
enum class Cap : uint8_t {
  // Full-screen mode.
  kSmcup, kRmcup, kEnacs, kSmkx, kRmkx, kClear, kBel,
  // The cursor: visibility and shape.
  kCivis, kCnorm, kSs,
  // Cursor motion.
  kCup, kHome, kCr, kCud1, kCuu1, kCuf1, kCub1, kCud, kCuu, kCuf, kHpa,
  // Erasing, scrolling, lines.
  kEl, kCsr, kInd, kRi, kIndn, kRin, kIl1, kDl1, kIl, kDl,
  // Attributes and the line-drawing set.
  kSgr0, kBold, kBlink, kRev, kSmul, kSetaf, kSetab, kSetf, kSetb, kSmacs, kRmacs, kAcsc,
  // Mouse: the xterm mouse description and the mouse key.
  kXm, kKmous,
  kCount
};
// clang-format on

/// String, flag and number capabilities of one terminal type. An empty string means the
/// terminal has no such capability. Strings are kept as terminfo holds them, with any
/// padding, until `StripPadding`.
struct TermCaps {
  std::array<std::string, static_cast<size_t>(Cap::kCount)> strings;
  bool am = false;    ///< automatic margins: writing past the last column wraps
  bool xenl = false;  ///< ... but the wrap waits for the next character
  bool bce = false;   ///< erasing fills with the current background colour
  int colors = -1;
  int lineCount = -1;
  int columnCount = -1;

  const std::string& operator[](Cap c) const { return strings[static_cast<size_t>(c)]; }
  std::string& operator[](Cap c) { return strings[static_cast<size_t>(c)]; }
  bool Has(Cap c) const { return !(*this)[c].empty(); }
};

/// Reads the description of the terminal type `name`, and adds its key strings to `keys`
/// where given. A parametrised string that asks for what the reader does not give (a string
/// parameter, a third number) is replaced by the built-in one. False when terminfo has no
/// such description.
bool LoadTermCaps(const char* name, TermCaps* caps, KeySequences* keys = nullptr);

/// The built-in description: a basic ANSI terminal in eight colours with the VT100 and xterm
/// modes nearly all terminals have, for a terminal type that terminfo does not know.
void BuiltInCaps(TermCaps* caps);

/// `cap` (without padding) with the parameters `p1`, `p2` put in: `cap` itself or
/// terminfo's buffer, which the next expansion overwrites; empty for an empty `cap`.
std::string_view ExpandCap(const std::string& cap, int p1, int p2 = 0);

/// Every string of `caps` without its padding ("$<5>", "$<2*/>").
void StripPadding(TermCaps* caps);

}  // namespace folio
