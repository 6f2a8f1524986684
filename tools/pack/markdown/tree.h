// The parsed Markdown tree before it is laid out: nodes made for it, with the places in the
// source that diagnostics name, and GitHub's own forms (alerts, footnotes) turned into
// ordinary nodes.
#pragma once

#include <cmark-gfm.h>

#include <string_view>

#include "encode/encoder.h"

namespace folio {

/// The parser's memory: allocations that fail go through the C++ new handler.
cmark_mem* MarkdownMemory();

/// A new node of `type` that diagnostics place at `pos`.
cmark_node* NewNode(cmark_node_type type, SourcePos pos);
/// A new text node.
cmark_node* NewText(std::string_view text, SourcePos pos);

/// The start of a node in the Markdown source: where the parser or NewNode put it, else its
/// parent's (line 1, column 1 when none has one).
SourcePos NodePos(cmark_node* node);

/// A new anchor: a place in the text that links to `name` reach (an HTML `id` or `<a name>`).
/// It is a custom inline node whose on-enter text is the name.
cmark_node* NewAnchor(std::string_view name, SourcePos pos);

/// The HTML tags of a tree, dropped while their text stays: how many, and the first's place.
struct HtmlDropped {
  int tags = 0;
  SourcePos first;
};

/// Turns the HTML of the tree into the nodes its text stands for: h1 to h6 into headings,
/// block tags (p, div, details, summary, li, td, ...) into paragraphs, pre into code, br into
/// line breaks, img into images, a href into links, b, strong, i and em into emphasis, an
/// id or a name into an anchor. Script and style contents go; every tag is counted.
void ConvertHtml(cmark_node* root, HtmlDropped* dropped);

/// GitHub's alerts ("> [!NOTE]" on a quote's first line) become quotes headed by their word
/// in bold ("Note"); the footnotes, which the parser puts at the end, get a heading of
/// `notesLevel`; badges before the second heading become one line of their names.
void PrepareTree(cmark_node* root, int notesLevel);

}  // namespace folio
