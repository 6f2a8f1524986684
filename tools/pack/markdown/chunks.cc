// The pieces of a Markdown source and the definitions they share.
#include "markdown/chunks.h"

namespace folio {

MarkdownSplit SplitMarkdown(std::string_view markdown, size_t /*target*/) {
  MarkdownSplit split;
  split.chunks.push_back({0, markdown.size(), 1});
  return split;
}

std::string ChunkPrefix(std::string_view /*markdown*/, const MarkdownSplit& split, size_t /*k*/,
                        int* lines) {
  *lines = 0;
  return split.definitions;
}

}  // namespace folio
