// Find and repeat (not yet built: the keys do nothing).
#include "viewer/actions.h"

namespace folio {
void FindOrRepeat(ViewerState&) {}
}  // namespace folio
