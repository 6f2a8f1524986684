// The definitions that reach across the pieces of a Markdown source: its link reference
// definitions and its footnote definitions, read window by window from the parser's block
// tree, and the checks that say where they cannot be read soundly.
#pragma once

#include <list>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "markdown/chunks.h"
#include "markdown/window.h"

namespace folio {

// Reads the definitions of a source's windows, in order, into a split.
class DefinitionReader {
 public:
  DefinitionReader(MarkdownSplit* split, int depth) : split_(split), depth_(depth) {}

  // Reads the definitions from the window's top-level blocks that start before the
  // parser's line `stop`; false where a container may hold one.
  bool Collect(const Window& w, int stop);

 private:
  bool Block(const Window& w, cmark_node* n, int start, int end);
  bool Leading(const Window& w, cmark_node* n, int start, int end, int lines);
  bool Within(const Window& w, int start, const std::string& inner);
  bool Items(const Window& w, cmark_node* list, int start, int end);
  static bool NoDefinitions(const Window& w, int start, int end);
  static bool OpensFootnote(const Window& w, int start, int end);
  static size_t ContentStart(std::string_view line, bool notes = true);

  MarkdownSplit* split_;
  int depth_;                   // of the container whose text this is
  std::set<std::string> keys_;  // of the footnotes so far
  // The definitions of a window by their places, and those read out of its quotes.
  std::vector<std::pair<size_t, std::string_view>> found_;
  std::list<std::string> quoted_;
};

// Fills split->index from its definitions and the paragraphs' places (Collect's).
void IndexDefinitions(MarkdownSplit* split);

// The split of a container's text at depth `depth` (containers within containers): one
// piece, its definitions read as the source's are (chunks.cc).
bool SplitContainerText(std::string_view text, int depth, MarkdownSplit* split);

}  // namespace folio
