// The readable markup, expanded into the block's control codes:
//   {b}..{/b} bold (6, 5), {u}..{/u} underline (3, 4), {i}..{/i} italic (16, 17),
//   {link 120} a link to line 120, {#name} the anchor `name` on the line it stands on,
//   {link name} a link to that anchor's line, {{ and }} literal braces.
// Anything else in braces is an error, so that a typo never reaches the reader unseen.
#pragma once

#include <vector>

#include "document/encoder.h"

namespace folio {

/// Expands the markup of `in` (already code page 437 with CR line ends) into `out`. Links
/// to anchors are resolved after the whole text is laid out, so they may point forward.
/// Errors: an unknown or unclosed tag, a lone brace, an unknown or duplicate anchor, markup
/// on the title line. The generated codes carry the position of the tag that made them.
void ExpandMarkup(const SourcedText& in, SourcedText* out, std::vector<Diagnostic>* diags);

}  // namespace folio
