// Colour schemes and the command-line parameter (not yet built: the defaults stay).
#include "viewer/actions.h"

namespace folio {
void ChooseColours(ViewerState&) {}
void SetColourScheme(ViewerState&, int) {}
}  // namespace folio
