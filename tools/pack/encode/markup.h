// The readable markup, expanded into the block's control codes:
//   {b}..{/b} bold (6, 5), {u}..{/u} underline (3, 4), {i}..{/i} italic (16, 17),
//   {link 120} a link to line 120, {#name} the anchor `name` on the line it stands on,
//   {link name} a link to that anchor's line, {tab} a TAB byte, {{ and }} literal braces.
// Anything else in braces is an error, so that a typo never reaches the reader unseen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "encode/encoder.h"

namespace folio {

/// The name of the tag that writes style code `code` ("b", "/b", "u", ...); empty for any
/// other byte.
std::string_view StyleTagName(uint8_t code);

/// The markup laid out into codes, with the anchors and the links to them noted by where
/// they stand in the text, so that passes which move the text (tab stops, wrapping) can
/// run before the anchors' line numbers are known.
struct MarkupLayout {
  struct Anchor {
    std::string name;
    size_t at;  ///< index of the byte the anchor stands before
  };
  struct NamedLink {
    size_t at;  ///< index of the link marker, whose digits are still to come
    std::string name;
    SourcePos pos;
  };
  SourcedText text;
  std::vector<Anchor> anchors;   ///< in text order
  std::vector<NamedLink> named;  ///< in text order

  /// The indices of the anchors and named links, in text order, for the passes that move
  /// the text to follow.
  std::vector<size_t*> Places();
};

/// Turns the tags of `in` (code page 437 with CR line ends) into codes. Errors: an unknown
/// or unclosed tag, a lone brace, a duplicate anchor, markup on the title line.
void LayOutMarkup(const SourcedText& in, MarkupLayout* out, std::vector<Diagnostic>* diags);
/// Writes the laid-out text with the line numbers of the anchors behind the markers of the
/// named links; a link to an unknown anchor is an error.
void ResolveLinks(const MarkupLayout& layout, SourcedText* out, std::vector<Diagnostic>* diags);

}  // namespace folio
