// Markdown (CommonMark with the GitHub tables, strikethrough, autolinks and task lists)
// rendered into the reader's markup: a title, a contents page whose entries are the menu
// picks, and every block reflowed to the screen's 80 columns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "encode/encoder.h"

namespace folio {

/// The bytes of Markdown parsed at once: a larger document is parsed in parts of about this
/// size (at blank lines between blocks), so that only one part's tree exists at a time.
inline constexpr size_t kMarkdownPartBytes = 256 << 10;

struct MarkdownOptions {
  std::string title;  ///< the title line's text; empty: the first level-1 heading's
  size_t partBytes = kMarkdownPartBytes;  ///< for tests: the rendering is the same at any size
};

/// What the rendering did, for folio-pack's summary.
struct MarkdownCounts {
  int sections = 0;      ///< entries of the contents page
  int outsideLinks = 0;  ///< links to addresses outside the document
  int html = 0;          ///< HTML tags dropped (their text is kept)
};

struct MarkdownRendering {
  std::string title;                   ///< plain UTF-8 text
  SourcePos titleSource;               ///< its heading, or line 0 for the --title text
  std::string body;                    ///< the markup text after the title line, '\n' ends
  std::vector<SourcePos> lineSources;  ///< where in the Markdown each body line comes from
  std::vector<Diagnostic> diagnostics;
  MarkdownCounts counts;
};

/// Renders a Markdown document (UTF-8) into the markup `--markup` reads. Warnings: links to
/// headings the document does not have (shown as plain text), the HTML tags dropped, a
/// title cut to fit its line. Code lines too wide are wrapped, each continuation marked.
MarkdownRendering RenderMarkdown(std::string_view markdown, const MarkdownOptions& options);

/// The whole way from a Markdown file to a block's text: the source is checked for invalid
/// UTF-8 and characters the reader cannot show (with their line and column), rendered, and
/// the rendering sent through the markup pipeline. `options` give the title and the
/// permissions. Diagnostics name lines of the Markdown.
EncodeResult EncodeMarkdown(std::string_view markdown, const EncodeOptions& options,
                            MarkdownCounts* counts, size_t partBytes = kMarkdownPartBytes);

/// True for a file name that ends in .md or .markdown, or in either and .gz.
bool IsMarkdownName(std::string_view path);

}  // namespace folio
