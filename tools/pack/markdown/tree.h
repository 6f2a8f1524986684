// The parsed Markdown tree before it is laid out: nodes made for it, with the places in the
// source that diagnostics name, and GitHub's own forms (alerts, footnotes) turned into
// ordinary nodes.
#pragma once

#include <cmark-gfm.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "encode/encoder.h"

namespace folio {

/// The parser's memory: allocations that fail go through the C++ new handler.
cmark_mem* MarkdownMemory();

struct TreeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
using Tree = std::unique_ptr<cmark_node, TreeDeleter>;

/// Parses `text` as CommonMark with the GitHub tables, strikethrough, autolinks, task lists
/// and footnotes.
Tree ParseMarkdown(std::string_view text);

/// While it lives, NodePos names the lines of parts of the Markdown parsed together: the
/// parser's line `first` and those after it (up to the next segment's) are the source's
/// lines from `line` on, for each segment {first, line} in order.
class LineShift {
 public:
  explicit LineShift(std::vector<std::pair<int, int>> segments);
  ~LineShift();
  LineShift(const LineShift&) = delete;
  LineShift& operator=(const LineShift&) = delete;

 private:
  std::vector<std::pair<int, int>> segments_;
  const std::vector<std::pair<int, int>>* saved_;
};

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
/// `notesLevel` (returned; null without footnotes); badges before the document's second
/// heading become one line of their names. `headings` counts the top-level headings of the
/// document so far: those of the parts before this one, and then this one's.
cmark_node* PrepareTree(cmark_node* root, int notesLevel, int* headings);

/// Whether the last block of a part parsed alone, its HTML converted, is badges before the
/// document's second heading (`headings` before this part), which collapse with badges that
/// follow in the next part.
bool EndsInBadges(cmark_node* root, int headings);

}  // namespace folio
