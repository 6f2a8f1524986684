// The property that makes Markdown pieces safe: the parser reads every piece, with what
// the pieces share put before it, as it reads that piece within the whole document.
#pragma once

#include <string>
#include <string_view>

namespace folio {

/// Cuts `markdown` into pieces of about `target` bytes and parses each alone (with its
/// prefix) and the whole: empty when the top-level blocks agree (their trees with their
/// places, line numbers shifted back; footnote definitions compared apart, as the parser
/// moves them to the end), else what differs first. `pieces` gets how many there were.
std::string PieceDifferences(std::string_view markdown, size_t target, size_t* pieces);

}  // namespace folio
