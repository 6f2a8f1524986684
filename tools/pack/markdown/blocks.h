// The block renderer of Markdown: a parsed tree's blocks laid out as lines of the reader's
// markup, with the prefixes of the quotes and list items they stand in.
#pragma once

#include <cmark-gfm.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "encode/encoder.h"
#include "markdown/text.h"
#include "markdown/tree.h"

namespace folio {

/// Lines of markup, held one after another in one buffer: a document has tens of thousands.
struct MarkdownLines {
  std::vector<char> bytes;         ///< the lines' markup, one after another
  std::vector<uint32_t> ends;      ///< where each line ends in `bytes`
  std::vector<SourcePos> sources;  ///< where each line comes from
  std::vector<bool> blank;         ///< the line shows nothing but its prefix

  size_t size() const { return ends.size(); }
  bool empty() const { return ends.empty(); }
  size_t Begin(size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
  std::string_view operator[](size_t i) const {
    return {bytes.data() + Begin(i), ends[i] - Begin(i)};
  }
  void Add(std::string_view text, SourcePos pos, bool isBlank) {
    // The buffer grows by a quarter, not twice as much: it is the largest the renderer holds.
    if (bytes.size() + text.size() > bytes.capacity())
      bytes.reserve(bytes.size() + text.size() + bytes.size() / 4 + 4096);
    bytes.insert(bytes.end(), text.begin(), text.end());
    ends.push_back(static_cast<uint32_t>(bytes.size()));
    sources.push_back(pos);
    blank.push_back(isBlank);
  }
  void Free() { *this = MarkdownLines(); }  // a vector moved to gives its memory back
};

struct BlockRenderer {
  /// Link targets by the fragment a heading link names: an anchor name, or a line number.
  std::map<std::string, std::string> targets;
  /// The anchor each heading node carries (of the part being laid out).
  std::map<cmark_node*, std::string> anchors;
  cmark_node* titleHeading = nullptr;  ///< shown on the title line, not in the body
  /// The pieces of the Markdown laid out before this one had blocks: this piece's first
  /// block follows one.
  bool blocksBefore = false;
  /// A list of the piece whose items go on from the list that ends the piece before: it
  /// starts with no blank line, its first item follows that list's last.
  cmark_node* continuedList = nullptr;
  int headingLinks = 0;
  int labels = 0;  ///< the labels of links laid out so far
  /// The labels (by their order) that stand where the menu picks are found: shown as the
  /// pointer given, "[Alt-2]", instead of a link.
  std::map<int, std::string> pointers;
  int notes = 0;  ///< footnotes laid out so far
  /// By the parser's number of a footnote reference in the part laid out (from 1): the
  /// document's number; empty when they are the same.
  std::vector<int> noteNumbers;
  bool noteBackDone = false;       ///< the footnote being laid out has its link back
  std::set<std::string> noteRefs;  ///< footnotes whose first reference has its anchor
  int outsideLinks = 0;
  MarkdownLines out;
  std::vector<Diagnostic>* diagnostics = nullptr;

  /// Renders `node` and its descendants (a block of the document). Past the lines of the
  /// largest reader the rendering stops: `full` is set and the rest is not laid out.
  void Render(cmark_node* node);
  bool full = false;
  /// Ends the output with an empty line unless it is empty or ends with one.
  void Blank(SourcePos pos);

  // Internals of the renderer, shared by its two files.
  struct Prefix {
    TextUnits first, next;  ///< the first line's prefix, and every later line's
    bool used = false;
  };
  std::vector<Prefix> prefixes;
  struct Numbering {
    int number = 0;  ///< the number of the item laid out last
    int last = 0;    ///< the number of the list's last item
  };
  std::map<cmark_node*, Numbering> numbering;  ///< by ordered list

  /// Starts a block: lays out a leaf block whole (true), or sets up a container (false).
  bool Enter(cmark_node* node);
  TextUnits Inlines(cmark_node* node, uint8_t style);
  void InlineLink(cmark_node* link, TextUnits* g);
  void Label(const std::string& target, TextUnits* g);
  void NoteReference(cmark_node* ref, TextUnits* g);
  void Note(cmark_node* node);
  void NoteBack(TextUnits* g);
  void Line(const TextUnits& content, SourcePos pos);
  void Wrapped(TextUnits g, SourcePos pos);
  int Available() const;
  void Push(TextUnits first, TextUnits next);
  void Separate(cmark_node* node);
  void Heading(cmark_node* node);
  void CodeBlock(cmark_node* node);
  void Item(cmark_node* node);
  void Table(cmark_node* node);
  void Warn(SourcePos pos, std::string message);
};

/// The text of a node's inlines without emphasis, HTML or images: a heading's slug source.
/// With `imageAlt`, an image gives its alt text, as a heading does on the title line and
/// in the contents.
std::string InlineText(cmark_node* node, bool imageAlt = false);
/// The extension a node comes from, by its type name ("table", "table_row", ...).
bool IsType(cmark_node* node, const char* name);

}  // namespace folio
