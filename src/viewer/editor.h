// The one-line field editor used on the command line by Find and the output dialog.
#pragma once

#include <string_view>

#include "screen/fixed_string.h"
#include "viewer/viewer_state.h"

namespace folio {

/// Edits a field of `maxLength` cells at (column, row), starting from `defaultText`.
/// `*accepted` is 1 when Enter ended the edit, else 0; after Esc the result is the default.
/// With `documentChars` the characters of an extended document may be typed too (Find).
String255 EditLine(ViewerState& v, int column, int row, std::string_view defaultText, int maxLength,
                   int* accepted, bool documentChars = false);

}  // namespace folio
