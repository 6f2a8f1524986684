// The console cell of a screen cell: what WriteConsoleOutputW is given for it. Pure, so it
// is tested on any system.
//
// A two-column character goes to the console as its two halves: the leading one holds the
// character and COMMON_LVB_LEADING_BYTE, the trailing one COMMON_LVB_TRAILING_BYTE. The
// console draws the leading half over both columns and drops the trailing half's
// character (it keeps one character for the two columns, and reads both halves back as that
// one). Wine's console, drawn on the terminal it runs in, writes every cell's character
// instead and counts it as one column: a trailing half holding the character again shows
// it twice and pushes the rest of the row two columns right. So the trailing half holds a
// zero-width space, which the console drops and a terminal shows as nothing.
#pragma once

#include <cstdint>

#include "document/code_page.h"
#include "screen/cell_buffer.h"

namespace folio {

/// One cell as the console takes it (CHAR_INFO): a UTF-16 unit and its attributes.
struct ConsoleCell {
  char16_t ch = u' ';
  uint16_t attributes = 0x07;
  bool operator==(const ConsoleCell&) const = default;
};

namespace console {
inline constexpr uint16_t kLeadingHalf = 0x0100;   ///< COMMON_LVB_LEADING_BYTE
inline constexpr uint16_t kTrailingHalf = 0x0200;  ///< COMMON_LVB_TRAILING_BYTE
inline constexpr char16_t kZeroWidthSpace = u'\u200B';
}  // namespace console

/// The console cell for column `c` (0-based) of the 80 cells of `row`: a code page 437
/// glyph as its Unicode character, or a character of the extended document `page` (null
/// for none). A half of a two-column character without its other half is a blank; a
/// character outside the Basic Multilingual Plane, which a cell cannot hold, shows its
/// fallback. Attribute bit 7 is a bright background with `brightBackgrounds`; otherwise
/// (it blinks on a PC, and the console has no blinking) the background loses its bright bit.
ConsoleCell ConsoleCellOf(const Cell* row, int c, const CodePage* page, bool brightBackgrounds);

}  // namespace folio
