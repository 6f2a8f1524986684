// The pieces of a Markdown source and the definitions they share.
//
// The parser itself says where a piece may end: its block pass (without the inline pass,
// which costs most) reads a window of the source with a probe, a syntax extension that the
// parser asks about every line where no block of its own starts. A blank line it asks
// about at the document's level has closed every block, so the parser starts afresh on
// the next line, as it would at the start of a document. So it does on the line where an
// item of a top-level list starts, but that the list is a new one: the item before has
// closed with all it holds, and the marker is read from the document's first column in
// both. The block tree of the window shows those items, and the link reference
// definitions (definitions.cc).
#include "markdown/chunks.h"

#include <cmark-gfm-core-extensions.h>

#include <algorithm>
#include <cstdint>

#include "markdown/definitions.h"
#include "markdown/tree.h"

namespace folio {
namespace {

constexpr size_t kLeastWindow = 4 << 10;  // the least the parser reads at a time

// The parser asks at the document's level, or in a top-level list when the line goes on
// no item of it (a list goes on over any line; its items decide).
cmark_node* OnLine(cmark_syntax_extension* ext, int, cmark_parser* parser, cmark_node* parent,
                   unsigned char*, int) {
  auto* probe = static_cast<Probe*>(cmark_syntax_extension_get_private(ext));
  int line = cmark_parser_get_line_number(parser);
  bool blank = cmark_parser_is_blank(parser);
  if (cmark_node_get_type(parent) == CMARK_NODE_DOCUMENT) {
    probe->root = parent;
    (blank ? probe->fresh : probe->starts).push_back(line);
  } else if (cmark_node_get_type(parent) == CMARK_NODE_LIST && !blank &&
             cmark_node_get_type(cmark_node_parent(parent)) == CMARK_NODE_DOCUMENT) {
    probe->starts.push_back(line);
  }
  return nullptr;
}

// A place where the parser starts afresh: its line, and for an item of a top-level list
// the line where the item before it starts (0 for the line after a blank one).
struct Restart {
  int line = 0;
  int itemBefore = 0;
};

// Whether every block in `item` ended before `line`: one that the line closes (a fenced
// code block without its end) ends on it, where the end of a piece would end it before.
bool ClosedBefore(cmark_node* item, int line) {
  for (cmark_node* n = item; n; n = cmark_node_last_child(n)) {
    if (cmark_node_get_end_line(n) >= line) return false;
  }
  return true;
}

// The places in the parse's lines 3 to `last` where it starts afresh, in order.
std::vector<Restart> Restarts(const Probe& probe, int last) {
  std::vector<Restart> items, all;
  for (cmark_node* n = cmark_node_first_child(probe.root); n; n = cmark_node_next(n)) {
    if (cmark_node_get_type(n) != CMARK_NODE_LIST) continue;
    for (cmark_node* item = cmark_node_first_child(n); item; item = cmark_node_next(item)) {
      int line = cmark_node_get_start_line(item);
      cmark_node* before = cmark_node_previous(item);
      if (before && line >= 3 && line <= last && ClosedBefore(before, line))
        items.push_back({line, cmark_node_get_start_line(before)});
    }
  }
  auto fresh = probe.fresh.begin();
  for (const Restart& item : items) {
    for (; fresh != probe.fresh.end() && *fresh + 1 < item.line; ++fresh) {
      if (*fresh >= 2) all.push_back({*fresh + 1, 0});
    }
    all.push_back(item);
  }
  for (; fresh != probe.fresh.end() && *fresh <= last; ++fresh) {
    if (*fresh >= 2) all.push_back({*fresh + 1, 0});
  }
  return all;
}

// Whether the list that `item` (an item's lines, then the first line of the next) starts
// is loose: the item makes the whole list loose.
bool LooseBefore(std::string_view item) {
  Tree tree = ParseMarkdown(item);
  cmark_node* list = cmark_node_first_child(tree.get());
  return list && cmark_node_get_type(list) == CMARK_NODE_LIST && !cmark_node_get_list_tight(list);
}

}  // namespace

BlockPass::BlockPass(std::string_view text) {
  cmark_gfm_core_extensions_ensure_registered();
  probe_ext_ = cmark_syntax_extension_new("folio-probe");
  cmark_syntax_extension_set_open_block_func(probe_ext_, OnLine);
  cmark_syntax_extension_set_private(probe_ext_, &probe, nullptr);
  parser_ = cmark_parser_new_with_mem(CMARK_OPT_SOURCEPOS | CMARK_OPT_FOOTNOTES, MarkdownMemory());
  // Only the table extension makes blocks; the others work within lines.
  if (cmark_syntax_extension* table = cmark_find_syntax_extension("table"))
    cmark_parser_attach_syntax_extension(parser_, table);
  cmark_parser_attach_syntax_extension(parser_, probe_ext_);
  cmark_parser_feed(parser_, "\n", 1);
  cmark_parser_feed(parser_, text.data(), text.size());
  bool ended = !text.empty() && (text.back() == '\n' || text.back() == '\r');
  cmark_parser_feed(parser_, "\n\n", ended ? 1 : 2);
}

BlockPass::~BlockPass() {
  cmark_parser_free(parser_);
  cmark_syntax_extension_free(MarkdownMemory(), probe_ext_);
}

Window::Window(std::string_view markdown, size_t begin, size_t size, int firstLine)
    : src_(markdown), first_(firstLine) {
  size_t end = begin;
  while (end < markdown.size() && end - begin < size) end = LineEnd(markdown, end);
  for (size_t at = begin; at < end; at = LineEnd(markdown, at)) starts_.push_back(at);
  starts_.push_back(end);
  last_ = end == markdown.size();
  pass_.emplace(markdown.substr(begin, end - begin));
}

size_t LineEnd(std::string_view s, size_t at) {
  while (at < s.size() && s[at] != '\n' && s[at] != '\r') ++at;
  if (at < s.size()) at += s[at] == '\r' && at + 1 < s.size() && s[at + 1] == '\n' ? 2 : 1;
  return at;
}

int CountLines(std::string_view s) {
  int lines = 0;
  for (size_t at = 0; at < s.size(); at = LineEnd(s, at)) ++lines;
  return lines;
}

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

void AppendBlock(std::string* out, std::string_view text) {
  for (size_t at = 0, end; at < text.size(); at = end) {
    end = LineEnd(text, at);
    *out += text.substr(at, text.find_first_of("\r\n", at) - at);
    *out += '\n';
  }
  *out += '\n';
}

namespace {

// Cuts the source window by window; false where it cannot vouch for the pieces (a link
// reference definition inside a container, or a block the parser makes that it does not
// expect).
class Splitter {
 public:
  Splitter(std::string_view markdown, size_t target, int depth = 0)
      : src_(markdown), target_(target), depth_(depth) {}

  bool Run(MarkdownSplit* split) {
    split_ = split;
    DefinitionReader definitions(split, depth_);
    // The parser drops a byte order mark at the start of its input.
    size_t begin = src_.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    split->chunks.push_back({begin, src_.size(), 1});
    // A window of two pieces: the parser holds the blocks of one at a time, and reads again
    // little of what follows its last blank line.
    const size_t window = std::max(kLeastWindow, target_ > SIZE_MAX / 2 ? SIZE_MAX : 2 * target_);
    size_t size = window;
    int line = 1;
    while (true) {
      Window w(src_, begin, size, line);
      // The places in the window where the parser starts afresh: after a blank line of the
      // window (the parser's lines 2 to Lines() + 1), or at an item; the last is the next
      // window's start.
      std::vector<Restart> restarts = Restarts(w.probe(), w.Lines() + 1);
      int restart = restarts.empty() ? 0 : restarts.back().line;
      if (!w.Last() && restart == 0) {
        size *= 2;
        continue;
      }
      int stop = w.Last() ? w.Lines() + 2 : restart;
      if (!definitions.Collect(w, stop)) return false;
      for (const Restart& r : restarts) {
        if (r.line <= stop) Cut(w, r);
      }
      if (w.Last()) return true;
      begin = w.Begin(stop);
      line = w.SourceLine(stop);
      size = window;
    }
  }

 private:
  // A piece ends where the parser starts afresh when the one it ends is long enough, and
  // the next line has text that starts in column 1 (an indented one, or one after blank
  // lines, would continue a footnote put before it) or is an item (whose marker stands
  // within the first four columns, where no line continues a footnote after its blank
  // line), and without a byte order mark (which the parser drops at the start of its
  // input). A piece that starts with an item learns whether the item before makes the
  // list loose.
  void Cut(const Window& w, const Restart& r) {
    size_t at = w.Begin(r.line);
    MarkdownChunk& last = split_->chunks.back();
    if (at >= src_.size() || at - last.begin < target_ || src_[at] == '\t' ||
        (src_[at] == ' ' && r.itemBefore == 0) || src_[at] == '\n' || src_[at] == '\r' ||
        src_.substr(at, 3) == "\xEF\xBB\xBF")
      return;
    last.end = at;
    MarkdownChunk next{at, src_.size(), w.SourceLine(r.line)};
    if (r.itemBefore > 0) {
      next.continuesList = true;
      next.looseJoin = LooseBefore(w.Text(r.itemBefore, r.line + 1));
    }
    split_->chunks.push_back(next);
  }

  std::string_view src_;
  size_t target_;
  int depth_;  // of the container whose text this is
  MarkdownSplit* split_ = nullptr;
};

}  // namespace

bool SplitContainerText(std::string_view text, int depth, MarkdownSplit* split) {
  return Splitter(text, SIZE_MAX, depth).Run(split);
}

MarkdownSplit SplitMarkdown(std::string_view markdown, size_t target) {
  MarkdownSplit split;
  bool ok = Splitter(markdown, target).Run(&split);
  // A first line indented would continue a footnote put before it, and so would a blank
  // one a footnote that ends in code or HTML.
  size_t first = markdown.find_first_not_of(" \t\r\n");
  bool indented = first != std::string_view::npos && first > 0 &&
                  (markdown[first - 1] == ' ' || markdown[first - 1] == '\t');
  bool blank = !markdown.empty() && (first == std::string_view::npos || first > 0);
  bool open = std::any_of(split.footnotes.begin(), split.footnotes.end(),
                          [](const MarkdownFootnote& f) { return f.open; });
  if (!ok || (indented && !split.footnotes.empty()) || (blank && open)) {
    MarkdownChunk whole = split.chunks.front();
    split = {};
    split.chunks.push_back({whole.begin, markdown.size(), 1});
  }
  IndexDefinitions(&split);
  return split;
}

}  // namespace folio
