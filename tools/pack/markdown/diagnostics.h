// The diagnostics of a Markdown file: the checks of its source, the pipeline's diagnostics
// worded for Markdown by their kind, and characters that came from character references
// named where the references stand.
#pragma once

#include <string_view>
#include <vector>

#include "encode/encoder.h"

namespace folio {

/// Checks the source as the reader would show it: invalid UTF-8, characters without a
/// glyph, and control characters, which mean nothing in Markdown (the markup codes among
/// them would act as markup, so they are errors too). `changes` counts the typography that
/// the rendering writes with other characters.
void CheckMarkdownSource(std::string_view markdown, std::vector<Diagnostic>* diags,
                         TextChanges* changes, bool classic = true);

/// The markup codes in rendered text `text` at `pos`: only a character reference (`&#3;`)
/// puts one there, and it is refused as the raw character is.
void CheckRenderedControls(std::string_view text, SourcePos pos, std::vector<Diagnostic>* diags);

/// Words a diagnostic of the pipeline for Markdown: invalid UTF-8 cannot be read as code
/// page 437, and a glyph that would act as markup is an error, since emphasis and links come
/// from the Markdown syntax.
void ForMarkdown(Diagnostic* d);

/// Diagnostics about a character of the rendering point at the start of its block, since
/// the parser keeps no place for the characters of an inline: those whose character came
/// from a character reference (`&euro;`, `&#3;`) are moved to the reference, each to the
/// next one for the same character from its block on.
void PlaceReferences(std::string_view markdown, std::vector<Diagnostic>* diags);

}  // namespace folio
