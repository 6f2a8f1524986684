// The text screen as 80 columns of two-byte cells (character, attribute).
#pragma once

#include <array>
#include <cstdint>

#include "document/codes.h"  // kColumns, the screen's width

namespace folio {

inline constexpr int kMaxRows = 255;
inline constexpr int kMinRows = 24;

/// What a cell's byte stands for: a code page 437 glyph, or a character of an extended
/// document's code page (screen/surface.h), one-column, or either half of a two-column one
/// (the left half holds the lead byte, the right half the trail byte).
enum CellKind : uint8_t { kCp437Cell, kNarrowCell, kWideLeftCell, kWideRightCell };

/// One screen cell: a character, its attribute byte and what the character's byte means.
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  uint8_t kind = kCp437Cell;
  bool operator==(const Cell&) const = default;
};

/// The cell screen, `rows` rows of 80 cells in row order; positions are 1-based.
struct CellBuffer {
  int rows = 25;
  std::array<Cell, kColumns * kMaxRows> cells{};

  Cell& At(int col, int row) { return cells[(row - 1) * kColumns + (col - 1)]; }
  const Cell& At(int col, int row) const { return cells[(row - 1) * kColumns + (col - 1)]; }
  int CellCount() const { return rows * kColumns; }
};

}  // namespace folio
