// Markdown laid out a part at a time, so that only one part's parsed tree exists at once:
// a first pass learns what the whole document decides (the title, the sections, the names
// of headings and anchors), a second lays out each part's blocks with it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/blocks.h"
#include "markdown/contents.h"
#include "markdown/parts.h"
#include "markdown/tree.h"

namespace folio {

/// A piece of a top-level list that the parts cut between its items, laid out as that
/// piece of the whole list.
struct ListPiece {
  size_t part = 0;
  int top = 0;             ///< its place among the part's blocks
  bool continues = false;  ///< its first item follows the last item of the part before
  bool tight = true;       ///< the whole list's
  int before = 0;          ///< an ordered list's: the number of the item before its first,
  int last = 0;            ///< and the whole list's last number
};

/// What the first pass learns about the whole document.
struct DocumentPlan {
  /// The parts of the source, joined where one block goes on to the next, then the parts of
  /// footnotes in the order of their numbers.
  std::vector<PartPlan> parts;
  /// By footnote (split.footnotes): its number, 0 for none (never referred to).
  std::vector<int> noteNumbers;
  int levelOnes = 0;  ///< the level-1 headings at the top level
  /// The first of them, the title's heading when it is the only one.
  ContentsEntry first;
  std::string firstText;  ///< its text without images; `first.text` has their alt text
  /// The headings and HTML anchors in the order of the document, each with its slug; once
  /// named (NameTargets), with the anchor it carries ("" for none).
  struct Named {
    bool heading = false;
    bool inFirst = false;  ///< the first level-1 heading, or in it
    std::string slug;
    std::string anchor;
  };
  std::vector<Named> named;
  std::vector<size_t> namedStart;       ///< by part: its first entry of `named`
  std::vector<ContentsEntry> headings;  ///< the top-level headings of levels 1 and 2
  HtmlDropped html;
  std::vector<ListPiece> lists;  ///< in the order of their parts
};

/// The first pass: each part parsed, its HTML converted, and what it holds noted.
/// `partBytes`: the size of the parts of footnotes.
DocumentPlan SurveyMarkdown(const MarkdownParts& parts, size_t partBytes);

/// Gives every heading an anchor and a unique slug, as GitHub numbers repeated ones; an HTML
/// anchor is reached by its name. With `titleIsFirst` the first level-1 heading is on the
/// title line, the first line: its links lead there.
void NameTargets(bool titleIsFirst, DocumentPlan* plan,
                 std::map<std::string, std::string>* targets);

/// The second pass: lays out the blocks of every part with the contents pages for
/// `sections`. The contents page follows the introduction, unless the introduction would
/// push it out of the lines that hold the picks or has heading links of its own that would
/// take them; each later contents page comes before the first section it lists. `picks`
/// gets the entries that are the menu picks while there are fewer than nine (by target,
/// their digits).
MarkdownLines LayOut(const MarkdownParts& parts, const DocumentPlan& plan, bool titleIsFirst,
                     const std::vector<ContentsEntry>& sections, int sectionLevel, BlockRenderer* r,
                     std::map<std::string, int>* picks);

}  // namespace folio
