// Following the terminal's size: the page laid out again for a new height.
#pragma once

#include "viewer/viewer_state.h"

namespace folio {

/// Lays the screen out for the surface's new size, keeping the same top line on row 2.
/// Below 80 x 24 it shows a one-line notice and waits (Esc still quits) until the surface
/// is large enough again.
void Relayout(ViewerState& v);

}  // namespace folio
