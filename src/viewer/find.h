// Find and repeat: the scan over the document body and the highlight of a match.
#pragma once

#include <cstdint>

#include "viewer/viewer_state.h"

namespace folio {

/// Repaints the characters of the match the last search found (MatchStart..SearchPos on
/// line FoundLine) in `attr`, at the columns the page display gives them, on the row the
/// match line stands on after the page was moved to it. Columns past 80 are not drawn.
void HighlightMatch(ViewerState& v, uint8_t attr);

}  // namespace folio
