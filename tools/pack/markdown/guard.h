// A look at a Markdown source before the parser sees it: the parser's tree costs a few
// hundred bytes a block, and its table extension takes time that grows with the square of
// a row's cells, so a source that no reader could hold, or that nests or widens past what
// a screen shows, is refused before it is parsed.
#pragma once

#include <string_view>
#include <vector>

#include "encode/encoder.h"

namespace folio {

/// Quotes and list items one inside the other on one line beyond this are refused (the
/// screen shows 20 levels at most).
inline constexpr int kMaxMarkdownNesting = 32;
/// A table row with more cells is refused: a box shows about 26 columns, and a row's cost
/// to the parser grows with the square of its cells.
inline constexpr int kMaxTableCells = 500;

/// A paragraph (its lines up to a blank line or a block that ends it) with more lines,
/// bytes or inline markup characters is refused: the parser makes a node of a few hundred
/// bytes for each line and each such character, and the renderer holds a paragraph whole.
/// The densest paragraph of the Debian documentation and the npm READMEs tried has 66
/// lines, 6 kB and 485 such characters.
inline constexpr long kMaxParagraphLines = 2000;
inline constexpr long kMaxParagraphBytes = 64 << 10;
inline constexpr long kMaxParagraphMarkup = 8000;

/// The parser holds the whole document's tree, about 200 bytes an inline node: the lines
/// of text (paragraphs, headings, table rows, HTML) may make at most this many, which
/// bounds the tree near 200 MB. 4 MB of the Debian documentation makes about 290,000.
inline constexpr long kMaxInlineNodes = 1000000;

/// Checks `markdown` in one pass. It counts the blocks that surely take a line each
/// (paragraphs, headings, list items, rules, table rows, code lines): more than the lines
/// of the largest reader is an error, as is a line nested, a table row wider, a paragraph
/// larger or a text of more inline nodes than the limits above; each error names the
/// line, and false is returned.
bool GuardMarkdown(std::string_view markdown, std::vector<Diagnostic>* diags);

}  // namespace folio
