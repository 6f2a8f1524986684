// The document of a block written back out in the markup that --markup reads, so that a
// reader's document can be edited and packed again into the same block.
#pragma once

#include <string>
#include <vector>

#include "document/block.h"

namespace folio {

/// What a block holds besides its text, as the folio-pack options that give it back.
struct ExtractedOptions {
  BlockColours colours;
  Allow allow = Allow::kFile;  ///< the block's flags (the title line's marker overrides them)
};

/// Writes the document of `block` as UTF-8 markup: the title line with its marker, each
/// character as its glyph, {b}..{/b}, {u}..{/u}, {i}..{/i} for the style codes, {link N}
/// for a link, {tab} for a TAB byte, braces doubled. Packing the result with --markup and
/// the same colours and permissions gives the same block. `warnings` gets what cannot come
/// back (byte 0, written as a space). False with `err` for a block whose length is out of
/// its range.
bool ExtractMarkup(const DocumentBlock& block, std::string* markup, ExtractedOptions* options,
                   std::vector<std::string>* warnings, std::string* err);

/// The same for an extended document (AttachExtended), its characters written in UTF-8;
/// the options are those of its block (ExtractMarkup on the block gives them).
void ExtractExtendedMarkup(const Document& doc, std::string* markup,
                           std::vector<std::string>* warnings);

}  // namespace folio
