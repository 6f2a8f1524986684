// Screen cells as console cells: code page 437 through Unicode, an extended document's
// characters through its code page, two-column ones as a leading and a trailing half.
#include "console_windows/console_cells.h"

#include <cstring>
#include <string_view>

#include "document/cp437.h"

namespace folio {
namespace {

// The one UTF-16 unit of a glyph's character, or 0 for one outside the Basic Multilingual
// Plane (or none).
char16_t Utf16Of(const GlyphEntry& e) {
  size_t at = 0;
  char32_t u = 0;
  const std::string_view text(e.utf8, strnlen(e.utf8, sizeof e.utf8));
  return DecodeUtf8(text, &at, &u) && u < 0x10000 ? static_cast<char16_t>(u) : 0;
}

}  // namespace

ConsoleCell ConsoleCellOf(const Cell* row, int c, const CodePage* page, bool brightBackgrounds) {
  const Cell& cell = row[c];
  ConsoleCell shown{static_cast<char16_t>(Cp437ToUnicode(cell.ch)),
                    static_cast<uint16_t>(brightBackgrounds ? cell.attr : cell.attr & 0x7F)};
  if (page == nullptr || cell.kind == kCp437Cell) return shown;
  shown.ch = u' ';
  if (cell.kind == kNarrowCell) {
    const GlyphEntry* e = page->Narrow(cell.ch);
    if (e == nullptr) return shown;
    const char16_t u = Utf16Of(*e);
    shown.ch = u != 0 ? u : static_cast<char16_t>(e->fallback[0]);
    return shown;
  }
  const bool left = cell.kind == kWideLeftCell;
  const int lead = left ? c : c - 1;
  if (lead < 0 || lead + 1 >= kColumns || row[lead].kind != kWideLeftCell ||
      row[lead + 1].kind != kWideRightCell)
    return shown;
  const GlyphEntry* e = page->Wide(row[lead].ch, row[lead + 1].ch);
  if (e == nullptr) return shown;
  const char16_t u = Utf16Of(*e);
  if (u == 0) {
    shown.ch = static_cast<char16_t>(e->fallback[left ? 0 : 1]);
  } else if (left) {
    shown.ch = u;
    shown.attributes |= console::kLeadingHalf;
  } else {
    shown.ch = console::kZeroWidthSpace;
    shown.attributes |= console::kTrailingHalf;
  }
  return shown;
}

}  // namespace folio
