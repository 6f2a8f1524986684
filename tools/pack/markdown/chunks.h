// Markdown cut into pieces that the parser reads one at a time exactly as it reads them
// within the whole document, so that only one piece's tree is held at a time: a piece ends
// at a blank line after which no block is open (no list, quote or footnote goes on, no
// fenced code or HTML block is waiting for its end), or before an item of a top-level list
// (the parser reads its lines alone as a new list with the same items), and the next line
// starts in column 1.
// Link reference definitions and footnote definitions reach across the whole document, so
// each piece is given those the document has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace folio {

/// A piece of the source: whole lines.
struct MarkdownChunk {
  size_t begin = 0, end = 0;  ///< its bytes
  int firstLine = 1;          ///< the line number of its first line
  /// It starts with an item of the top-level list that ends the piece before: parsed alone,
  /// the items that follow make a list of their own.
  bool continuesList = false;
  /// The item before it makes the whole list loose (a blank line after it or between its
  /// blocks), which a list that ends with it does not show.
  bool looseJoin = false;
};

/// A footnote definition (`[^label]: ...` and the lines that continue it).
struct MarkdownFootnote {
  std::string key;            ///< its label with ASCII letters in lower case
  size_t begin = 0, end = 0;  ///< its lines in the source
  int firstLine = 1;
  /// It ends with fenced code or HTML, which a blank line after it would go on: its blank
  /// lines are its own, and what follows it must start in column 1.
  bool open = false;
};

/// The paragraphs of MarkdownSplit::definitions, for finding those a piece may use.
struct DefinitionIndex {
  std::vector<size_t> starts;  ///< each paragraph's first byte, then the end
  std::vector<size_t> places;  ///< by paragraph: the place in the source it was read from
  /// The labels that each paragraph's brackets may stand for, hashed, with the paragraph;
  /// sorted.
  std::vector<std::pair<size_t, uint32_t>> labels;
  std::vector<uint32_t> unsure;  ///< paragraphs whose labels cannot be read
  std::vector<bool> alone;       ///< by paragraph: no other paragraph names one of its labels
};

struct MarkdownSplit {
  /// In order, together the whole source but for a byte order mark at its start (which the
  /// parser drops there, and would not drop after what is put before a piece).
  std::vector<MarkdownChunk> chunks;
  /// The source lines of every link reference definition the parser takes, in their order
  /// (the first of a label wins, as it does in the whole document), each paragraph of them
  /// followed by a blank line; every line ends with "\n".
  std::string definitions;
  DefinitionIndex index;
  /// The first definition of each footnote label, in their order.
  std::vector<MarkdownFootnote> footnotes;
  /// The later definitions of a label, which the parser drops (though it numbers the
  /// footnotes they refer to), in their order.
  std::vector<MarkdownFootnote> duplicates;
};

/// Cuts `markdown` into pieces of at least `target` bytes where it can (a piece grows until
/// its next safe end; a source without one is one piece). The parser's options are
/// folio-pack's: footnotes, and the table, strikethrough, autolink and tasklist extensions.
/// A link reference definition inside a quote, a list item or a footnote is taken where
/// each line of the container has its marks or indentation (none goes on lazily); else it
/// makes the source one piece, and so do a footnote inside a quote or a list, footnotes
/// in a source whose first line is indented, and a footnote that ends with code or HTML in
/// one that starts with a blank line. Linear in the source; holds the parser's blocks (not
/// their inline parts) of a few pieces at a time.
MarkdownSplit SplitMarkdown(std::string_view markdown, size_t target);

/// What the parser reads before chunk `k` (the chunk's own bytes follow it): the paragraphs
/// of link reference definitions whose labels it, or the footnotes that follow, may refer
/// to (all where its brackets may hold a label it cannot tell: across a quote's line, or
/// with a letter whose case folds into ASCII), then the footnote definitions from outside
/// the chunk that it names, each followed by a blank line, every line ending with "\n".
/// The definitions from the chunk itself are left out where no other names their labels;
/// without `footnotes` the prefix has no footnotes. The footnote definitions are its only
/// blocks (the parser moves them to the end); `*lines` gets its line count, so that line n
/// of what the parser reads is line n - *lines + firstLine - 1 of the source, and a block
/// that starts on a line up to *lines is the prefix's.
std::string ChunkPrefix(std::string_view markdown, const MarkdownSplit& split, size_t k, int* lines,
                        bool footnotes = true);

/// The paragraphs of link reference definitions that `texts` (ranges of the source) may
/// refer to, as ChunkPrefix finds them.
std::string NamedDefinitions(std::string_view markdown, const MarkdownSplit& split,
                             const std::vector<std::pair<size_t, size_t>>& texts);

}  // namespace folio
