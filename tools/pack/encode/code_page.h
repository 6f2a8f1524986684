// The code page of an extended document as folio-pack builds it: which byte or byte pair
// each character gets, and the document's bytes with their footer, appended to an engine.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "document/block.h"

namespace folio {

/// One character outside ASCII that the document shows.
struct PageChar {
  char32_t u = 0;
  int width = 1;         ///< columns: 1 or 2
  std::string fallback;  ///< ASCII of the same width, for terminals without the glyph
  char32_t other = 0;    ///< the character of its other case, 0 for none
};

/// The characters of a document and the bytes they are written as.
struct PageLayout {
  std::vector<PageChar> narrow, wide;
  int leads = 0;
  std::map<char32_t, std::string> bytes;  ///< each character's one or two bytes
};

/// Gives every character its bytes: narrow ones a byte each, wide ones a lead and a trail
/// byte. False with `err` when they do not all fit.
bool LayOutPage(const std::vector<PageChar>& chars, PageLayout* layout, std::string* err);

/// The bytes of an extended document: header, glyphs, `text` (in the layout's bytes).
std::string ExtendedDocumentBytes(const PageLayout& layout, std::string_view text);

/// Appends `document` to `image` with the footer that finds it.
void AppendExtended(std::string_view document, std::string* image);

/// The engine image without an extended document that a reader used as the engine carries.
std::string_view WithoutExtended(std::string_view image);

/// The UTF-8 text of the characters of `text` read through `page` (an extended document's
/// bytes): each narrow or wide character as its glyph, every other byte as itself.
std::string PageTextToUtf8(const CodePage& page, std::string_view text);

}  // namespace folio
