// The contents pages of a Markdown document and the digit labels of its links. A label's
// digit is chosen once the lines are laid out, so that the links of one screen never
// share a digit; the first contents page holds the menu picks.
#pragma once

#include <cmark-gfm.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "markdown/blocks.h"

namespace folio {

/// The contents entries on one page: nine digits, so eight sections and a link to the
/// next page when there are more than nine.
inline constexpr int kEntriesPerPage = 9;

/// Appends a label's digit: one column whose digit AssignLabels chooses (0), or `digit`
/// (1..9), with the hidden link to `target`; `ordinal` numbers the labels of links.
void AppendLabel(int digit, const std::string& target, TextUnits* g, int ordinal = -1);

/// A heading at the top level of the document, which may be a contents entry.
struct ContentsEntry {
  int level = 0;
  std::string anchor;  ///< the anchor its heading carries
  std::string text;    ///< as the contents page shows it (an image gives its alt text)
  SourcePos pos;
  size_t part = 0;  ///< the part of the Markdown it is in, and its place among the part's blocks
  int top = 0;
  size_t named = 0;    ///< its place among the headings and anchors (see DocumentPlan)
  bool notes = false;  ///< the heading of the footnotes, of the sections' level
};

/// The contents pages for `entries` (a sub-entry indented one step for each level below
/// `level`): the first lists up to nine, or eight and a link to the second page, and so
/// on; each later page starts with the anchor "c2", "c3", ...
std::vector<MarkdownLines> ContentsPages(const std::vector<ContentsEntry>& entries, int level,
                                         BlockRenderer* body);

/// The menu picks are the first nine links in lines 1..99. While fewer than nine contents
/// entries hold them (`picks`: their targets and digits), no other link may stand in those
/// lines, or Alt and a digit past the entries would follow it: the labels there are shown
/// as pointers a reader follows instead, by their ordinals. A link to an entry's section
/// shows its key ("Alt-2"), one to a place inside a section that section's ("in Alt-2"),
/// one to a place before the first section the top ("Home").
std::map<int, std::string> PickLinePointers(const MarkdownLines& lines,
                                            const std::map<std::string, int>& picks);

/// The lines as one text, each ended by '\n', with the digits of their labels written: a
/// contents entry keeps its own; any other label takes the lowest digit that no label within
/// 22 lines before or after it has (the one used farthest away when all are).
std::string AssignLabels(const MarkdownLines& lines);

}  // namespace folio
