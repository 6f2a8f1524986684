// Following the terminal's size: the page laid out again for a new size.
#pragma once

#include "viewer/viewer_state.h"

namespace folio {

/// Makes the console follow a resize at once during any wait inside an action (the help, a
/// prompt, a question, a message): the screen is laid out again with that on top.
void FollowResizesAtOnce(ViewerState& v);

/// Lays the screen out for the surface's new size, keeping the same top line on row 2.
/// Below 80 x 24 it shows a one-line notice and waits (Esc still quits) until the surface
/// is large enough again.
void Relayout(ViewerState& v);

}  // namespace folio
