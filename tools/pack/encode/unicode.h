// What folio-pack needs to know of Unicode, through utf8proc: NFC, how many columns each
// character takes, what no terminal cell can show, and each character's fallback and case.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "encode/code_page.h"
#include "encode/encoder.h"

namespace folio {

/// `in` in NFC, so that a letter and a combining accent become one character; `in` as it
/// is when it is not valid UTF-8 (its faults are reported later, with their places).
std::string NormalizeNfc(std::string_view in);

/// What a terminal cell cannot show, and the rule that replaces it.
enum class Unshowable {
  kCombining,    ///< a combining mark without a precomposed form: dropped
  kJoined,       ///< the rest of a joined emoji (after a zero-width joiner, modifiers): dropped
  kSelector,     ///< a variation selector: dropped
  kZeroWidth,    ///< another character of no width (format characters): dropped
  kRightToLeft,  ///< a letter of a right-to-left script: '?'
  kShaping,      ///< a character of a script that needs shaping: '?'
  kUnassigned,   ///< a code point without a character: '?'
};
inline constexpr int kUnshowableKinds = 7;

/// The characters of an extended document, and its text with what cells cannot show
/// replaced, one warning for each kind (its count and first line).
struct CellText {
  std::string text;                    ///< UTF-8
  std::map<char32_t, int> characters;  ///< the characters outside ASCII, by their columns
  int outside437 = 0;                  ///< characters that code page 437 has no glyph for
};

/// Replaces what no cell can show in `in` (UTF-8, in NFC) and collects the characters it
/// shows. `firstLine` is the line number of `in`'s first line (0 for --title).
void PrepareCellText(std::string_view in, int firstLine, CellText* out,
                     std::vector<Diagnostic>* diags);

/// The glyph of `u` with `width` columns: its ASCII fallback of the same width and its
/// other case.
PageChar DescribeChar(char32_t u, int width);

}  // namespace folio
