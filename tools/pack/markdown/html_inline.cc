// Inline HTML turned into the nodes it stands for: a start tag and its end tag into a link
// or emphasis around what is between them, a lone tag into a line break, an image or an
// anchor; and the nodes that tags stand for, which HTML blocks make too.
#include <string>
#include <vector>

#include "markdown/html_nodes.h"

namespace folio {
namespace {

struct OpenTag {
  cmark_node* node;  // the inline HTML node of the start tag
  HtmlToken tag;
};

// A start tag and its end tag become a link or emphasis around the nodes between them.
void WrapPair(const OpenTag& start, cmark_node* end) {
  SourcePos pos = NodePos(start.node);
  if (cmark_node* anchor = NewAnchorFor(start.tag, pos))
    cmark_node_insert_before(start.node, anchor);
  cmark_node* container = NewContainer(start.tag, pos);
  cmark_node_insert_before(start.node, container);
  for (cmark_node* c = cmark_node_next(start.node); c && c != end;
       c = cmark_node_next(start.node)) {
    cmark_node_append_child(container, c);
  }
  cmark_node_free(start.node);
  cmark_node_free(end);
}

// Replaces the inline HTML node `n` of one tag by what the tag stands for: a line break, an
// image, an anchor, or nothing.
void ReplaceTag(cmark_node* n, const std::vector<HtmlToken>& tokens, SourcePos pos) {
  cmark_node* replacement = nullptr;
  if (tokens.size() == 1 && tokens[0].kind == HtmlToken::kStart) {
    const HtmlToken& t = tokens[0];
    replacement = t.name == "br"    ? NewNode(CMARK_NODE_LINEBREAK, pos)
                  : t.name == "img" ? NewImage(t, pos)
                                    : NewAnchorFor(t, pos);
  }
  if (replacement && !cmark_node_insert_before(n, replacement)) {
    // A table cell takes no line break or anchor node: a <br> stays for the renderer, an
    // anchor goes into an emphasis of nothing else, which a cell takes and which shows
    // nothing.
    if (cmark_node_get_type(replacement) == CMARK_NODE_CUSTOM_INLINE) {
      cmark_node* holder = NewNode(CMARK_NODE_EMPH, pos);
      cmark_node_append_child(holder, replacement);
      if (!cmark_node_insert_before(n, holder)) cmark_node_free(holder);
    } else {
      cmark_node_free(replacement);
    }
    if (tokens[0].name == "br") {
      cmark_node_set_literal(n, "<br>");
      return;
    }
  }
  cmark_node_free(n);
}

}  // namespace

bool IsTag(const HtmlToken& t, HtmlToken::Kind kind, std::string_view name) {
  return t.kind == kind && t.name == name;
}

// The inline node a tag with an end tag stands for, or CMARK_NODE_NONE.
cmark_node_type ContainerType(const HtmlToken& t) {
  if (t.name == "a" && !t.Attribute("href").empty()) return CMARK_NODE_LINK;
  if (t.name == "b" || t.name == "strong") return CMARK_NODE_STRONG;
  if (t.name == "i" || t.name == "em") return CMARK_NODE_EMPH;
  return CMARK_NODE_NONE;
}

bool IsBlank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n\f") == std::string_view::npos;
}

cmark_node* NewAnchorFor(const HtmlToken& t, SourcePos pos) {
  std::string name = t.Attribute("id");
  if (name.empty() && t.name == "a") name = t.Attribute("name");
  return name.empty() ? nullptr : NewAnchor(name, pos);
}

cmark_node* NewImage(const HtmlToken& t, SourcePos pos) {
  cmark_node* image = NewNode(CMARK_NODE_IMAGE, pos);
  cmark_node_set_url(image, t.Attribute("src").c_str());
  if (std::string alt = t.Attribute("alt"); !IsBlank(alt)) {
    cmark_node_append_child(image, NewText(alt, pos));
  }
  return image;
}

cmark_node* NewContainer(const HtmlToken& t, SourcePos pos) {
  cmark_node* n = NewNode(ContainerType(t), pos);
  if (cmark_node_get_type(n) == CMARK_NODE_LINK) cmark_node_set_url(n, t.Attribute("href").c_str());
  return n;
}

void CountTag(const HtmlToken& t, SourcePos pos, HtmlDropped* dropped) {
  if (t.kind == HtmlToken::kText) return;
  bool earlier = pos.line < dropped->first.line ||
                 (pos.line == dropped->first.line && pos.column < dropped->first.column);
  if (dropped->tags++ == 0 || earlier) dropped->first = pos;
}

// Replaces the inline HTML among the children of `parent`; nodes inside script and style
// go to `gone`, to be freed once every parent is done.
void ConvertInlines(cmark_node* parent, const HtmlReferences& refs, HtmlDropped* dropped,
                    std::vector<cmark_node*>* gone) {
  std::vector<OpenTag> open;
  std::vector<std::pair<OpenTag, cmark_node*>> pairs;  // in the order their end tags come
  std::vector<cmark_node*> unpaired;
  std::string skipping;  // "script" or "style": what comes before its end tag goes
  cmark_node* next = nullptr;
  for (cmark_node* n = cmark_node_first_child(parent); n; n = next) {
    next = cmark_node_next(n);
    bool html = cmark_node_get_type(n) == CMARK_NODE_HTML_INLINE;
    if (!html && skipping.empty()) continue;
    const char* literal = html ? cmark_node_get_literal(n) : nullptr;
    SourcePos pos = NodePos(n);
    std::vector<HtmlToken> tokens;  // one tag, as the parser makes inline HTML
    TokenizeHtml(literal ? literal : "", refs, [&](const HtmlToken& t) {
      CountTag(t, pos, dropped);
      tokens.push_back(t);
    });
    bool one = tokens.size() == 1;
    if (!skipping.empty() || (one && tokens[0].kind == HtmlToken::kStart &&
                              (tokens[0].name == "script" || tokens[0].name == "style"))) {
      if (skipping.empty()) {
        skipping = tokens[0].name;
      } else if (one && IsTag(tokens[0], HtmlToken::kEnd, skipping)) {
        skipping.clear();
      }
      cmark_node_unlink(n);  // freed at the end: it may hold inline HTML still to convert
      gone->push_back(n);
      continue;
    }
    if (one && tokens[0].kind == HtmlToken::kStart && ContainerType(tokens[0]) != CMARK_NODE_NONE) {
      open.push_back({n, std::move(tokens[0])});
      continue;
    }
    bool paired = false;
    for (size_t k = open.size(); one && tokens[0].kind == HtmlToken::kEnd && k-- > 0;) {
      if (open[k].tag.name != tokens[0].name) continue;
      pairs.emplace_back(std::move(open[k]), n);
      for (size_t j = k + 1; j < open.size(); ++j) unpaired.push_back(open[j].node);
      open.resize(k);
      paired = true;
      break;
    }
    if (!paired) ReplaceTag(n, tokens, pos);
  }
  for (auto& [start, end] : pairs) WrapPair(start, end);
  for (const OpenTag& o : open) unpaired.push_back(o.node);
  for (cmark_node* n : unpaired) cmark_node_free(n);
}

// A paragraph of nothing but anchors (`<a name="x"></a>` on a line of its own) gives them
// to the paragraph or heading after it, so that a link shows that one's first line.
void MoveLoneAnchors(cmark_node* para) {
  cmark_node* next = cmark_node_next(para);
  if (cmark_node_get_type(para) != CMARK_NODE_PARAGRAPH || !next ||
      (cmark_node_get_type(next) != CMARK_NODE_PARAGRAPH &&
       cmark_node_get_type(next) != CMARK_NODE_HEADING)) {
    return;
  }
  for (cmark_node* c = cmark_node_first_child(para); c; c = cmark_node_next(c)) {
    cmark_node_type type = cmark_node_get_type(c);
    if (type != CMARK_NODE_CUSTOM_INLINE && type != CMARK_NODE_SOFTBREAK &&
        !(type == CMARK_NODE_TEXT && IsBlank(cmark_node_get_literal(c)))) {
      return;
    }
  }
  while (cmark_node* c = cmark_node_last_child(para)) {
    if (cmark_node_get_type(c) == CMARK_NODE_CUSTOM_INLINE) {
      cmark_node_prepend_child(next, c);
    } else {
      cmark_node_free(c);
    }
  }
  cmark_node_free(para);
}

}  // namespace folio
