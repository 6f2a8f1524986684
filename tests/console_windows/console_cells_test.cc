// Screen cells as the Windows console is given them: code page 437 glyphs, an extended
// document's narrow characters, both halves of a two-column one, and halves left alone.
#include "console_windows/console_cells.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "console_windows/sample_page.h"

namespace folio {
namespace {

using console::kLeadingHalf;
using console::kTrailingHalf;
using console::kZeroWidthSpace;

using sample::kAstral;
using sample::kLead;
using sample::kMiddle;
using sample::kO;
using sample::kThumb;

// Checks the conversion of one screen cell to the console's form, using a table of small rows.
// Each case places a few cells in an otherwise default row, converts the cell at one column and
// compares its character and attributes. Neighbouring cells matter because a half of a two-column
// character is converted together with its partner.
struct Placed {
  int col;
  Cell cell;
};

TEST(ConsoleCells, EachKindOfCellAsTheConsoleTakesIt) {
  struct Case {
    const char* name;
    std::vector<Placed> cells;
    // Counted from 0, as an index into the row, so 79 is the last column.
    int col;
    // Decides what becomes of attribute bit 7: 0xF1 stays 0xF1 when true and becomes 0x71 when
    // false.
    bool bright;
    ConsoleCell want;
  };
  // Together these two make one character; pairing the same lead with kThumb instead gives one
  // that a single UTF-16 unit cannot hold, so each half expects its own fallback character.
  const Cell ch{kLead, 0x1E, kWideLeftCell}, half{kMiddle, 0x1E, kWideRightCell};
  // The last four cases leave a half without its partner, at either edge of the row or beside a
  // plain cell, and expect a blank that keeps the colour.
  const Case kCases[] = {
      {"a letter", {{3, {'A', 0x07, kCp437Cell}}}, 3, false, {u'A', 0x07}},
      {"a control-range glyph of 437",
       {{3, {0x10, 0x1F, kCp437Cell}}},
       3,
       false,
       {u'\u25BA', 0x1F}},
      {"437's shade, blinking: no blink",
       {{3, {0xB2, 0xF1, kCp437Cell}}},
       3,
       false,
       {u'\u2593', 0x71}},
      {"bit 7 as a bright background", {{3, {0xB2, 0xF1, kCp437Cell}}}, 3, true, {u'\u2593', 0xF1}},
      {"a narrow letter beyond 437", {{3, {kO, 0x07, kNarrowCell}}}, 3, false, {u'\u00f8', 0x07}},
      {"a narrow one outside the BMP: fallback",
       {{3, {kAstral, 0x07, kNarrowCell}}},
       3,
       false,
       {u'A', 0x07}},
      {"a byte the page lacks", {{3, {77, 0x07, kNarrowCell}}}, 3, false, {u' ', 0x07}},
      {"leading half", {{5, ch}, {6, half}}, 5, false, {u'\u4e2d', 0x1E | kLeadingHalf}},
      {"trailing half", {{5, ch}, {6, half}}, 6, false, {kZeroWidthSpace, 0x1E | kTrailingHalf}},
      {"an emoji, outside the BMP: left of fallback",
       {{5, ch}, {6, {kThumb, 0x1E, kWideRightCell}}},
       5,
       false,
       {u':', 0x1E}},
      {"an emoji, outside the BMP: right of fallback",
       {{5, ch}, {6, {kThumb, 0x1E, kWideRightCell}}},
       6,
       false,
       {u')', 0x1E}},
      {"a leading half in the last column", {{79, ch}}, 79, false, {u' ', 0x1E}},
      {"a trailing half in the first column", {{0, half}}, 0, false, {u' ', 0x1E}},
      {"a leading half before a plain cell",
       {{5, ch}, {6, {'x', 0x1E, kCp437Cell}}},
       5,
       false,
       {u' ', 0x1E}},
      {"a trailing half after a plain cell",
       {{5, {'x', 0x1E, kCp437Cell}}, {6, half}},
       6,
       false,
       {u' ', 0x1E}},
  };
  const sample::Page p;
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    // Names the case in a failure message, since all of them share the same two checks.
    std::array<Cell, kColumns> row{};
    for (const Placed& c : k.cells) row[static_cast<size_t>(c.col)] = c.cell;
    const ConsoleCell got = ConsoleCellOf(row.data(), k.col, &p.page, k.bright);
    EXPECT_EQ(got.ch, k.want.ch);
    EXPECT_EQ(got.attributes, k.want.attributes);
  }
}

}  // namespace
}  // namespace folio
