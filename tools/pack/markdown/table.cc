// Markdown tables: drawn with box-drawing characters when they fit the screen, otherwise
// one block of "header: value" lines for each row.
#include <cmark-gfm-core-extensions.h>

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

// A cell's text on one line: its break points become fixed blanks.
TextUnits OneLine(TextUnits g) {
  for (TextUnit& c : g) {
    if (c.kind == TextUnit::kSpace || c.kind == TextUnit::kBreak)
      c = {TextUnit::kChar, c.style, " "};
  }
  return g;
}

// One row of the box, each cell padded to its column's width as the column is aligned.
TextUnits BoxRow(const Row& row, const std::vector<int>& widths, const uint8_t* align) {
  TextUnits g;
  AppendFixed("\u2502", 0, &g);
  for (size_t c = 0; c < widths.size(); ++c) {
    TextUnits cell = c < row.size() ? OneLine(row[c]) : TextUnits();
    int pad = widths[c] - Width(cell);
    int before = align && align[c] == 'r' ? pad : align && align[c] == 'c' ? pad / 2 : 0;
    AppendFixed(std::string(static_cast<size_t>(before) + 1, ' '), 0, &g);
    g.insert(g.end(), cell.begin(), cell.end());
    AppendFixed(std::string(static_cast<size_t>(pad - before) + 1, ' '), 0, &g);
    AppendFixed("\u2502", 0, &g);
  }
  return g;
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
  if (rows.empty()) return;
  std::vector<int> widths(columns, 0);
  for (const Row& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));
  }
  int total = 1;
  for (int w : widths) total += w + 3;
  if (total <= Available()) {
    const uint8_t* align = cmark_gfm_extensions_get_table_alignments(node);
    Line(Rule(widths, "\u250C", "\u252C", "\u2510"), pos);
    for (size_t r = 0; r < rows.size(); ++r) {
      Line(BoxRow(rows[r], widths, align), rowPos[r]);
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
