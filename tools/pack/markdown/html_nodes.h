// The nodes that HTML tags stand for, shared by the conversion of HTML blocks
// (html_tree.cc) and of inline HTML (html_inline.cc).
#pragma once

#include <cmark-gfm.h>

#include <string_view>
#include <vector>

#include "markdown/html.h"
#include "markdown/tree.h"

namespace folio {

bool IsTag(const HtmlToken& t, HtmlToken::Kind kind, std::string_view name);
/// The inline node a tag with an end tag stands for (a link, emphasis), or CMARK_NODE_NONE.
cmark_node_type ContainerType(const HtmlToken& t);
/// Only HTML's blanks.
bool IsBlank(std::string_view s);
/// The anchor of a tag's id (or an a tag's name); null without one.
cmark_node* NewAnchorFor(const HtmlToken& t, SourcePos pos);
/// An img tag as an image node, its alt text the image's text.
cmark_node* NewImage(const HtmlToken& t, SourcePos pos);
/// The empty node of ContainerType(t), a link with its address.
cmark_node* NewContainer(const HtmlToken& t, SourcePos pos);
/// Counts a tag (not text) as dropped, keeping the earliest place.
void CountTag(const HtmlToken& t, SourcePos pos, HtmlDropped* dropped);

/// Replaces the inline HTML among the children of `parent`; nodes inside script and style
/// go to `gone`, to be freed once every parent is done.
void ConvertInlines(cmark_node* parent, const HtmlReferences& refs, HtmlDropped* dropped,
                    std::vector<cmark_node*>* gone);
/// A paragraph of nothing but anchors gives them to the paragraph or heading after it.
void MoveLoneAnchors(cmark_node* para);

}  // namespace folio
