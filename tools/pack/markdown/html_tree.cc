// The HTML of a parsed Markdown tree turned into the nodes its text stands for: an HTML
// block into headings, paragraphs, lists, records and code here, inline tags into line
// breaks, images, links, emphasis and anchors in html_inline.cc. The tags themselves are
// dropped and counted.
#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>
#include <tuple>

#include "markdown/blocks.h"
#include "markdown/html.h"
#include "markdown/html_nodes.h"
#include "markdown/tree.h"

namespace folio {
namespace {

constexpr size_t kMaxNesting = 16;

int HeadingLevel(const HtmlToken& t) {
  return t.name.size() == 2 && t.name[0] == 'h' && t.name[1] >= '1' && t.name[1] <= '6'
             ? t.name[1] - '0'
             : 0;
}

// Tags that end the paragraph before them and start a new one.
bool IsBlockTag(const std::string& name) {
  static constexpr std::string_view kTags[] = {
      "address", "article", "aside",   "blockquote", "center",   "dd",     "details",
      "dialog",  "div",     "dl",      "dt",         "fieldset", "figure", "figcaption",
      "footer",  "form",    "header",  "li",         "main",     "nav",    "ol",
      "p",       "section", "summary", "ul"};
  for (std::string_view tag : kTags) {
    if (name == tag) return true;
  }
  return false;
}

// Line breaks, blanks, and links or emphasis of nothing else.
bool ShowsNothing(cmark_node* n) {
  switch (cmark_node_get_type(n)) {
    case CMARK_NODE_LINEBREAK:
    case CMARK_NODE_SOFTBREAK:
      return true;
    case CMARK_NODE_TEXT: {
      const char* literal = cmark_node_get_literal(n);
      return !literal || IsBlank(literal);
    }
    case CMARK_NODE_LINK:
    case CMARK_NODE_STRONG:
    case CMARK_NODE_EMPH:
      for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
        if (!ShowsNothing(c)) return false;
      }
      return true;
    default:
      return false;
  }
}

// HTML's blanks: each run of them one space, and none at the start of a block.
std::string Collapsed(std::string_view s, bool atStart) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
      blank = true;
      continue;
    }
    if (blank && !(atStart && out.empty())) out += ' ';
    blank = false;
    out += c;
  }
  if (blank) out += ' ';
  return out;
}

// The blocks of one HTML block, made token by token.
class BlockBuilder {
 public:
  explicit BlockBuilder(std::vector<cmark_node*> anchors) : anchors_(std::move(anchors)) {}

  void Add(const HtmlToken& t, SourcePos pos) {
    if (pre_) {
      if (t.kind == HtmlToken::kText) code_ += t.text;
      if (IsTag(t, HtmlToken::kEnd, "pre")) EndPre(pos);
      return;
    }
    if (t.kind == HtmlToken::kText) {
      if (IsBlank(t.text) && !visible_) return;  // blanks before the first text go
      Append(NewText(Collapsed(t.text, !visible_), pos), pos);
      visible_ = true;
      breaks_ = IsBlank(t.text) ? breaks_ : 0;
      return;
    }
    if (t.kind == HtmlToken::kEnd) {
      if (HeadingLevel(t) || IsBlockTag(t.name) || t.name == "th" || t.name == "tr") Close();
      if (t.name == "table") headers_.clear();
      if ((t.name == "ol" || t.name == "ul") && !lists_.empty()) lists_.pop_back();
      for (size_t k = open_.size(); k-- > 0;) {
        if (open_[k].first.name != t.name) continue;
        open_.resize(k);
        inlines_.resize(std::min(inlines_.size(), k));
        break;
      }
      return;
    }
    if (t.kind != HtmlToken::kStart) return;
    Start(t, pos);
    if (cmark_node* anchor = NewAnchorFor(t, pos)) {
      if (block_) {
        cmark_node_append_child(Into(), anchor);
      } else {
        anchors_.push_back(anchor);
      }
    }
  }

  /// The blocks made, in order; `anchors` gets the anchors that no block holds.
  std::vector<cmark_node*> Finish(SourcePos pos, std::vector<cmark_node*>* anchors) {
    if (pre_) EndPre(pos);
    Close();
    *anchors = std::move(anchors_);
    return std::move(blocks_);
  }

 private:
  void Start(const HtmlToken& t, SourcePos pos) {
    if (int level = HeadingLevel(t)) {
      Close();
      Open(CMARK_NODE_HEADING, pos);
      cmark_node_set_heading_level(block_, level);
    } else if (IsBlockTag(t.name)) {
      Close();
      if (t.name == "ol" || t.name == "ul") lists_.push_back(t.name == "ol" ? ListStart(t) : 0);
      if (t.name == "li") Append(NewText(ItemMarker(), pos), pos);
    } else if (t.name == "table" || t.name == "tr") {
      Close();
      if (t.name == "table") headers_.clear(), data_ = false;
      cell_ = 0;
    } else if (t.name == "td" || t.name == "th") {
      Cell(t, pos);
    } else if (t.name == "hr") {
      Close();
      blocks_.push_back(NewNode(CMARK_NODE_THEMATIC_BREAK, pos));
    } else if (t.name == "pre") {
      Close();
      pre_ = true;
      code_.clear();
    } else if (t.name == "br") {
      // A line break after text, two for an empty line, however many there are.
      if (visible_ && breaks_++ < 2) Append(NewNode(CMARK_NODE_LINEBREAK, pos), pos);
    } else if (t.name == "img") {
      Append(NewImage(t, pos), pos);
      visible_ = true;
      breaks_ = 0;
    } else if (ContainerType(t) != CMARK_NODE_NONE) {
      // Links and emphasis nest this deep at most: one block of many start tags would
      // otherwise cost a node for each.
      if (open_.size() < kMaxNesting) open_.emplace_back(t, pos);
    }
  }

  // An HTML table is read as records: a row is one paragraph, each cell on a line of its
  // own after the name of its column; the th cells of the rows before the first td are the
  // names.
  void Cell(const HtmlToken& t, SourcePos pos) {
    if (t.name == "th" && !data_) {
      Close();
      header_ = true;
      return;
    }
    data_ = true;
    if (visible_) {
      Append(NewNode(CMARK_NODE_LINEBREAK, pos), pos);
      breaks_ = 0;
    }
    if (cell_ < headers_.size() && !headers_[cell_].empty()) {
      cmark_node* name = NewNode(CMARK_NODE_STRONG, pos);
      cmark_node_append_child(name, NewText(headers_[cell_] + ": ", pos));
      Append(name, pos);
    }
    ++cell_;
  }

  // An ordered list counts from its start attribute, 1 without one.
  static int ListStart(const HtmlToken& t) {
    std::string start = t.Attribute("start");
    int n = 0;
    for (char c : start) {
      if (c < '0' || c > '9' || n > 99999999) return 1;
      n = n * 10 + (c - '0');
    }
    return start.empty() ? 1 : n;
  }

  // "3. " in an ordered list, the bullet in any other (and outside lists).
  std::string ItemMarker() {
    if (lists_.empty() || lists_.back() == 0) return "\u2022 ";
    return std::to_string(lists_.back()++) + ". ";
  }

  void Open(cmark_node_type type, SourcePos pos) {
    block_ = NewNode(type, pos);
    blocks_.push_back(block_);
    for (cmark_node* a : anchors_) cmark_node_append_child(block_, a);
    anchors_.clear();
    visible_ = false;
    breaks_ = 0;
  }

  // The innermost open link or emphasis of the block, made when something goes into it: a
  // link around a block tag goes on in the next block, and one around nothing is no node.
  cmark_node* Into() {
    while (inlines_.size() < open_.size()) {
      const auto& [tag, pos] = open_[inlines_.size()];
      cmark_node* container = NewContainer(tag, pos);
      cmark_node_append_child(inlines_.empty() ? block_ : inlines_.back(), container);
      inlines_.push_back(container);
    }
    return inlines_.empty() ? block_ : inlines_.back();
  }

  void Append(cmark_node* n, SourcePos pos) {
    if (!block_) Open(CMARK_NODE_PARAGRAPH, pos);
    cmark_node_append_child(Into(), n);
  }

  // Ends the block: line breaks and blanks at its end go; a block that shows nothing goes,
  // its anchors waiting for the next one.
  void Close() {
    inlines_.clear();
    if (header_) {  // a column's name, not shown as a block
      header_ = false;
      std::string name = block_ && visible_ ? Collapsed(InlineText(block_), true) : "";
      if (!name.empty() && name.back() == ' ') name.pop_back();
      headers_.push_back(std::move(name));
      if (block_) {
        blocks_.pop_back();
        cmark_node_free(block_);
        block_ = nullptr;
      }
      visible_ = false;
      return;
    }
    if (!block_) return;
    for (cmark_node* last;
         (last = cmark_node_last_child(block_)) != nullptr && ShowsNothing(last);) {
      cmark_node_free(last);
    }
    if (!visible_) {
      for (cmark_node* c = cmark_node_first_child(block_); c; c = cmark_node_first_child(block_)) {
        cmark_node_unlink(c);
        if (cmark_node_get_type(c) == CMARK_NODE_CUSTOM_INLINE) {
          anchors_.push_back(c);
        } else {
          cmark_node_free(c);
        }
      }
      blocks_.pop_back();
      cmark_node_free(block_);
    }
    block_ = nullptr;
    visible_ = false;
  }

  void EndPre(SourcePos pos) {
    pre_ = false;
    if (!code_.empty() && code_[0] == '\n') code_.erase(0, 1);
    if (IsBlank(code_)) return;
    cmark_node* code = NewNode(CMARK_NODE_CODE_BLOCK, pos);
    cmark_node_set_literal(code, code_.c_str());
    blocks_.push_back(code);
  }

  std::vector<cmark_node*> blocks_;
  cmark_node* block_ = nullptr;                        // the paragraph or heading being filled
  bool visible_ = false;                               // it has text or an image
  int breaks_ = 0;                                     // line breaks since its last text or image
  std::vector<std::pair<HtmlToken, SourcePos>> open_;  // the links and emphasis open
  std::vector<cmark_node*> inlines_;                   // their nodes in this block
  std::vector<cmark_node*> anchors_;                   // anchors waiting for a block
  bool pre_ = false;
  std::string code_;
  std::vector<std::string> headers_;  // the names of a table's columns
  bool header_ = false;               // the block is a column's name
  bool data_ = false;                 // the table has had a td
  size_t cell_ = 0;                   // the cells of the row so far
  std::vector<int> lists_;            // the lists open: an item's next number, 0 for bullets
};

// The place of each token: lines and columns counted on from the block's start.
class Places {
 public:
  Places(std::string_view s, SourcePos start) : s_(s), pos_(start) {}
  SourcePos At(size_t offset) {
    for (; at_ < offset && at_ < s_.size(); ++at_) {
      if (s_[at_] == '\n') {
        ++pos_.line;
        pos_.column = 1;
      } else if ((s_[at_] & 0xC0) != 0x80) {
        ++pos_.column;
      }
    }
    return pos_;
  }

 private:
  std::string_view s_;
  SourcePos pos_;
  size_t at_ = 0;
};

// Replaces an HTML block by the blocks of its text; anchors without a block go on to the
// next block.
void ConvertBlock(cmark_node* html, const HtmlReferences& refs, std::vector<cmark_node*>* anchors,
                  HtmlDropped* dropped) {
  const char* literal = cmark_node_get_literal(html);
  std::string_view s = literal ? literal : "";
  SourcePos start = NodePos(html);
  BlockBuilder builder(std::move(*anchors));
  Places places(s, start);
  TokenizeHtml(s, refs, [&](const HtmlToken& t) {
    CountTag(t, start, dropped);
    builder.Add(t, places.At(t.offset));
  });
  for (cmark_node* block : builder.Finish(start, anchors)) cmark_node_insert_before(html, block);
  cmark_node* next = cmark_node_next(html);
  if (!anchors->empty() && !(next && cmark_node_get_type(next) == CMARK_NODE_HTML_BLOCK)) {
    cmark_node_type type = next ? cmark_node_get_type(next) : CMARK_NODE_NONE;
    cmark_node* holder = next;
    if (type != CMARK_NODE_PARAGRAPH && type != CMARK_NODE_HEADING) {
      holder = NewNode(CMARK_NODE_PARAGRAPH, start);
      cmark_node_insert_before(html, holder);
    }
    for (auto a = anchors->rbegin(); a != anchors->rend(); ++a)
      cmark_node_prepend_child(holder, *a);
    anchors->clear();
  }
  cmark_node_free(html);
}

}  // namespace

cmark_node* NewAnchor(std::string_view name, SourcePos pos) {
  cmark_node* anchor = NewNode(CMARK_NODE_CUSTOM_INLINE, pos);
  cmark_node_set_on_enter(anchor, std::string(name).c_str());
  return anchor;
}

void ConvertHtml(cmark_node* root, HtmlDropped* dropped) {
  std::vector<cmark_node*> blocks, parents;
  std::set<cmark_node*> seen;
  HtmlReferences refs;
  cmark_iter* it = cmark_iter_new(root);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* n = cmark_iter_get_node(it);
    cmark_node_type type = cmark_node_get_type(n);
    if (type != CMARK_NODE_HTML_BLOCK && type != CMARK_NODE_HTML_INLINE) continue;
    if (const char* literal = cmark_node_get_literal(n)) refs.Collect(literal);
    if (type == CMARK_NODE_HTML_BLOCK) {
      blocks.push_back(n);
    } else if (seen.insert(cmark_node_parent(n)).second) {
      parents.push_back(cmark_node_parent(n));
    }
  }
  cmark_iter_free(it);
  refs.Resolve();
  std::vector<cmark_node*> anchors;
  for (cmark_node* html : blocks) ConvertBlock(html, refs, &anchors, dropped);
  std::vector<cmark_node*> gone;
  for (cmark_node* parent : parents) ConvertInlines(parent, refs, dropped, &gone);
  for (cmark_node* parent : parents) MoveLoneAnchors(parent);
  for (cmark_node* n : gone) cmark_node_free(n);
}

}  // namespace folio
