// Menu picks and links (not yet built: the keys do nothing).
#include "viewer/actions.h"

namespace folio {
bool HasPicks(const ViewerState& v) { return v.doc.PickCount > 0; }
void GoToPick(ViewerState&, int) {}
void FollowPageLink(ViewerState&) {}
void FollowLink(ViewerState&, uint16_t) {}
}  // namespace folio
