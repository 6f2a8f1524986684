// The parts of a terminal description that the terminal backend uses, copied out of
// terminfo when the terminal opens, and the expansion of parametrised strings.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "terminal/key_decode.h"

namespace folio {

/// String, flag and number capabilities of one terminal type. An empty string means the
/// terminal has no such capability. Strings are kept as terminfo holds them (with any
/// padding); `ExpandCap` puts in parameters and drops the padding.
struct TermCaps {
  // Full-screen mode.
  std::string smcup, rmcup, enacs, smkx, rmkx, clear, bel;
  // The cursor: visibility and shape (Ss takes the DECSCUSR number, Se resets it).
  std::string civis, cnorm, ss, se;
  // Cursor motion.
  std::string cup, home, cr, cud1, cuu1, cuf1, cub1, cud, cuu, cuf, cub, hpa, vpa;
  // Erasing, scrolling, lines.
  std::string el, ech, csr, ind, ri, indn, rin, il1, dl1, il, dl;
  // Attributes and the line-drawing set.
  std::string sgr0, bold, blink, rev, smul, setaf, setab, setf, setb, smacs, rmacs, acsc;
  // Mouse: the xterm mouse description (XM, extended) and the mouse key.
  std::string xm, kmous;
  bool am = false;    ///< automatic margins: writing past the last column wraps
  bool xenl = false;  ///< ... but the wrap waits for the next character
  bool bce = false;   ///< erasing fills with the current background colour
  int colors = -1;
  int lineCount = -1;
  int columnCount = -1;
  /// The key strings of `kCapKeys`, in the same order.
  std::array<std::string, std::size(kCapKeys)> keys;
};

/// Reads the description of the terminal type `name`. False when terminfo has none.
bool LoadTermCaps(const char* name, TermCaps* caps);

/// Writes `cap` with the parameters `p1`, `p2` put in and any padding left out into `out`
/// (NUL-terminated when there is room) and returns its length; 0 for an empty `cap`. At
/// most `size` - 1 bytes are written; a longer result is cut short.
int ExpandCap(const std::string& cap, int p1, int p2, char* out, int size);

/// `s` without terminfo padding ("$<5>", "$<2*/>").
std::string WithoutPadding(const std::string& s);

/// Every string of `caps` but the keys without its padding.
void StripPadding(TermCaps* caps);

}  // namespace folio
