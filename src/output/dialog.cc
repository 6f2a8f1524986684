// The output dialog (not yet built: P does nothing).
#include "viewer/actions.h"

namespace folio {
void OutputDialog(ViewerState&) {}
}  // namespace folio
