// The document as plain text, for when the reader's output is a pipe or a file.
#pragma once

#include "document/block.h"

namespace folio {

/// Writes the document (indexed) to `fd` as plain text: the title without its marker, then
/// the body; style codes and links left out, a TAB as eight spaces, LF line ends, every
/// other byte as the UTF-8 form of its code page 437 glyph, whatever the locale. False when
/// a write fails (a closed pipe included).
bool WritePlainText(const Document& doc, int fd);

}  // namespace folio
