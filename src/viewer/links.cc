// Menu picks and links: Alt-0 to Alt-9, the digit keys, and following one link.
#include "viewer/actions.h"
#include "viewer/display.h"

namespace folio {
namespace {

// The line on the main menu's page that lands on the top row: eight lines above the first
// line that starts at or after the first pick, so the pick's line shows on row 9 (or row 10
// when the marker opens its line).
constexpr int kMenuLinesAbove = 8;

}  // namespace

bool HasPicks(const ViewerState& v) { return v.doc.PickCount > 0; }

void GoToPick(ViewerState& v, int n) {
  const Document& d = v.doc;
  if (!HasPicks(v)) return;
  if (n >= 1 && n <= 9) {
    if (n <= d.PickCount) FollowLink(v, d.PickTable[n]);
    return;
  }
  if (n != 0) return;
  int k = 1;
  while (k <= d.LastLine && d.LineTable[k] < d.PickTable[1]) ++k;
  if (k >= d.LastLine) return;
  int top = k - kMenuLinesAbove;
  ShowPageFrom(v, top < 1 ? 1 : top);
}

void FollowPageLink(ViewerState& v) {
  const Document& d = v.doc;
  const uint8_t digit = v.LastKey;
  const int rows = v.con->ScreenRows - 2;
  const int top = v.BottomLine - (v.con->ScreenRows - 3);
  int q = d.LineTable[top] - 1;
  int crs = 0;
  for (;;) {
    ++q;
    if (q > d.DocEnd) return;
    uint8_t c = d.Text(q);
    if (c == kCR) {
      if (++crs == rows) return;
    } else if (c == digit) {
      // A label is the digit with only style codes between it and a link marker.
      int r = q + 1;
      while (r <= d.DocEnd && IsStyleCode(d.Text(r))) ++r;
      if (d.Text(r) == kLinkMarker) {
        FollowLink(v, static_cast<int32_t>(r));
        return;
      }
    }
  }
}

void FollowLink(ViewerState& v, int32_t p) {
  const LinkTarget target = LinkLine(v.doc, static_cast<int>(p));
  if (target.digits > 0 && target.line >= 1 && target.line <= v.doc.LastLine) {
    ShowPageFrom(v, target.line);
    return;
  }
  Bell(*v.con);
  ShowMessage(v, "Invalid line number");
}

}  // namespace folio
