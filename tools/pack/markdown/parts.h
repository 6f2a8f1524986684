// The parts of a Markdown document, each parsed alone: a part of the source, or footnotes
// gathered from their places. Each is given before its text what it needs of the rest of
// the document, so that it parses as it does within the whole: the link reference
// definitions, a stand-in for each footnote defined elsewhere that it may refer to, and a
// paragraph that refers to the footnotes it defines (so that the parser keeps each one).
#pragma once

#include <cmark-gfm.h>

#include <cstdint>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "markdown/chunks.h"
#include "markdown/tree.h"

namespace folio {

struct MarkdownParts {
  std::string_view markdown;
  MarkdownSplit split;
  bool whole = false;  ///< one part, the whole document: parsed as it is
  /// The footnotes by their labels (ASCII letters in lower case, blanks made one space).
  std::map<std::string, size_t> keys;
};

/// A footnote label as `keys` holds it.
std::string FootnoteKey(std::string_view label);

/// A part to parse: bytes of the source, or the footnotes `notes` (indexes of
/// split.footnotes) in the order given, or the footnote split.duplicates[duplicate] (read
/// for its references only).
struct PartPlan {
  MarkdownChunk chunk;
  std::vector<size_t> notes;
  size_t firstChunk = 0, lastChunk = 0;  ///< the chunks of split that make `chunk`
  size_t duplicate = SIZE_MAX;
  bool IsNotes() const { return !notes.empty(); }
};

/// A part parsed: its blocks without the footnotes (a part of the source), or only the
/// footnotes asked for, in order. NodePos names the lines of the source while it lives.
class ParsedPart {
 public:
  ParsedPart(const MarkdownParts& parts, const PartPlan& plan)
      : ParsedPart(parts, plan, Compose(parts, plan)) {}
  cmark_node* root() const { return tree_.get(); }

  /// By the number the parser gave a footnote reference (from 1): the footnote's index in
  /// split.footnotes. Empty for the whole document.
  std::vector<size_t> localNotes;
  /// The footnote references of a part of the source, its footnotes' included: where each
  /// is and its footnote's index.
  std::vector<std::pair<SourcePos, size_t>> references;
  bool endsInHtml = false;  ///< its last block is HTML (before ConvertHtml)

 private:
  struct Composition {
    std::string text;  // what the parser reads: the prelude, then the part's text
    std::vector<std::pair<int, int>> segments;
    int preludeLines = 0;
    std::map<int, size_t> own;  // the footnotes of the text, by their first lines
  };
  static Composition Compose(const MarkdownParts& parts, const PartPlan& plan);
  ParsedPart(const MarkdownParts& parts, const PartPlan& plan, Composition c);
  void Take(const Composition& c, bool notes);

  LineShift shift_;
  Tree tree_;
};

}  // namespace folio
