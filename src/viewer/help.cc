// The help screen (not yet built: F1 does nothing).
#include "viewer/actions.h"

namespace folio {
void ShowHelp(ViewerState&) {}
}  // namespace folio
