// Markdown tables: drawn with box-drawing characters, their cells wrapped inside the box
// when they are too wide for one line; otherwise one block of "header: value" lines for each
// row.
#include <cmark-gfm-core-extensions.h>

#include <algorithm>

#include "markdown/blocks.h"

namespace folio {
namespace {

using Row = std::vector<TextUnits>;

// "─" repeated, between the corner and joint characters of one rule of the box.
TextUnits Rule(const std::vector<int>& widths, const char* left, const char* joint,
               const char* right) {
  TextUnits g;
  AppendFixed(left, 0, &g);
  for (size_t c = 0; c < widths.size(); ++c) {
    for (int i = 0; i < widths[c] + 2; ++i) AppendFixed("\u2500", 0, &g);
    AppendFixed(c + 1 < widths.size() ? joint : right, 0, &g);
  }
  return g;
}

// One line of a row of the box, each cell's line padded to its column's width as the
// column is aligned.
TextUnits BoxLine(const std::vector<TextUnits>& cells, const std::vector<int>& widths,
                  const uint8_t* align) {
  TextUnits g;
  AppendFixed("\u2502", 0, &g);
  for (size_t c = 0; c < widths.size(); ++c) {
    const TextUnits& cell = cells[c];
    int pad = widths[c] - Width(cell);
    int before = align && align[c] == 'r' ? pad : align && align[c] == 'c' ? pad / 2 : 0;
    AppendFixed(std::string(static_cast<size_t>(before) + 1, ' '), 0, &g);
    g.insert(g.end(), cell.begin(), cell.end());
    AppendFixed(std::string(static_cast<size_t>(pad - before) + 1, ' '), 0, &g);
    AppendFixed("\u2502", 0, &g);
  }
  return g;
}

// The widest line of a cell, its line breaks kept, and its widest word.
int LineWidth(const TextUnits& cell) {
  int widest = 0;
  for (const TextUnits& line : Wrap(cell, 1 << 30)) widest = std::max(widest, Width(line));
  return widest;
}
int WordWidth(const TextUnits& cell) {
  int widest = 0, word = 0;
  for (const TextUnit& u : cell) {
    word = u.kind == TextUnit::kChar ? word + 1 : u.kind == TextUnit::kRaw ? word : 0;
    widest = std::max(widest, word);
  }
  return widest;
}

// Column widths that fit `room` columns of text: every column as wide as its widest line
// when that fits, else the widest ones narrowed alike, none below its widest word. Empty
// when even that does not fit.
std::vector<int> FitWidths(const std::vector<Row>& rows, size_t columns, int room) {
  std::vector<int> natural(columns, 0), least(columns, 0);
  for (const Row& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      natural[c] = std::max(natural[c], LineWidth(row[c]));
      least[c] = std::max(least[c], WordWidth(row[c]));
    }
  }
  auto total = [&](int cap) {
    int sum = 0;
    for (size_t c = 0; c < columns; ++c) sum += std::min(natural[c], std::max(least[c], cap));
    return sum;
  };
  int widest = *std::max_element(natural.begin(), natural.end());
  if (total(0) > room) return {};
  int lo = 0, hi = widest;  // the widest cap whose widths fit
  while (lo < hi) {
    int mid = lo + (hi - lo + 1) / 2;
    if (total(mid) <= room) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  for (size_t c = 0; c < columns; ++c) natural[c] = std::min(natural[c], std::max(least[c], lo));
  return natural;
}

}  // namespace

void BlockRenderer::Table(cmark_node* node) {
  SourcePos pos = NodePos(node);
  std::vector<Row> rows;
  std::vector<SourcePos> rowPos;
  size_t columns = cmark_gfm_extensions_get_table_columns(node);
  for (cmark_node* r = cmark_node_first_child(node); r; r = cmark_node_next(r)) {
    Row row;
    for (cmark_node* c = cmark_node_first_child(r); c; c = cmark_node_next(c)) {
      row.push_back(Inlines(c, rows.empty() ? kStrong : 0));
    }
    columns = std::max(columns, row.size());
    rows.push_back(std::move(row));
    rowPos.push_back(NodePos(r));
  }
  if (rows.empty() || columns == 0) return;
  for (Row& row : rows) row.resize(columns);
  int borders = 3 * static_cast<int>(columns) + 1;
  std::vector<int> widths = FitWidths(rows, columns, Available() - borders);
  if (!widths.empty()) {
    // Each row as many lines as its tallest cell; rules between the rows when one wraps.
    std::vector<std::vector<TextUnits>> laid(rows.size() * columns);
    size_t tallest = 1;
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < columns; ++c) {
        laid[r * columns + c] = Wrap(rows[r][c], widths[c]);
        if (r > 0) tallest = std::max(tallest, laid[r * columns + c].size());
      }
    }
    const uint8_t* align = cmark_gfm_extensions_get_table_alignments(node);
    Line(Rule(widths, "\u250C", "\u252C", "\u2510"), pos);
    for (size_t r = 0; r < rows.size(); ++r) {
      if (r > 1 && tallest > 1) Line(Rule(widths, "\u251C", "\u253C", "\u2524"), rowPos[r]);
      for (size_t line = 0;; ++line) {
        std::vector<TextUnits> cells(columns);
        bool any = false;
        for (size_t c = 0; c < columns; ++c) {
          const std::vector<TextUnits>& cell = laid[r * columns + c];
          if (line < cell.size()) cells[c] = cell[line];
          any = any || line < cell.size();
        }
        if (!any && line > 0) break;
        Line(BoxLine(cells, widths, align), rowPos[r]);
      }
      if (r == 0 && rows.size() > 1) Line(Rule(widths, "\u251C", "\u253C", "\u2524"), rowPos[r]);
    }
    Line(Rule(widths, "\u2514", "\u2534", "\u2518"), rowPos.back());
    return;
  }
  // Too wide: each row a block of its cells under their headers, a hanging indent of two.
  TextUnits hanging;
  AppendFixed("  ", 0, &hanging);
  for (size_t r = rows.size() > 1 ? 1 : 0; r < rows.size(); ++r) {
    if (r > 1) Blank(rowPos[r]);
    for (size_t c = 0; c < columns; ++c) {
      TextUnits g = c < rows[0].size() ? rows[0][c] : TextUnits();
      if (r > 0) {
        AppendText(": ", kStrong, &g);
        if (c < rows[r].size()) g.insert(g.end(), rows[r][c].begin(), rows[r][c].end());
      }
      Push({}, hanging);
      Wrapped(g, rowPos[r]);
      prefixes.pop_back();
    }
  }
}

}  // namespace folio
