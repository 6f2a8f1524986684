// The one-line field editor (not yet built).
#include "viewer/editor.h"

namespace folio {
String255 EditLine(ViewerState&, int, int, std::string_view defaultText, int, int* accepted) {
  *accepted = 0;
  return String255(defaultText);
}
}  // namespace folio
