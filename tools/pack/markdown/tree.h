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

/// GitHub's alerts ("> [!NOTE]" on a quote's first line) become quotes headed by their word
/// in bold ("Note"), and the footnotes, which the parser puts at the end, get a heading of
/// `notesLevel`.
void PrepareTree(cmark_node* root, int notesLevel);

}  // namespace folio
