// The key loop's two dispatch tables and the navigation actions.
#include "viewer/key_loop.h"

#include <array>

#include "viewer/actions.h"
#include "viewer/display.h"
#include "viewer/resize.h"

namespace folio {
namespace {

// Turns keys into actions and moves the page over the document. KeyLoop stores each upper-cased
// key in LastKey, KeyAction looks it up in one of two tables, and Dispatch runs the result. The
// movement functions share one convention: before drawing, NextOffset is the start of the next
// line to draw and BottomLine is the number of the line before it, because drawing adds one to
// BottomLine per row. Changing one without the other makes the line number disagree with the text.
struct Binding {
  uint8_t code;
  Action action;
};

// Table A: extended keys (scan codes after upper-casing) and the space bar. Keys that
// share a code after upper-casing share its action (Alt-1 is scan 120, which arrives as 88
// like Shift-F5).
constexpr std::array<Binding, 20> kTableA{{
    {scan::kAlt0, Action::kPick0},
    {UpperCase(scan::AltDigit(1)), Action::kPick1},  // = Shift-F5
    {UpperCase(scan::AltDigit(2)), Action::kPick2},  // = Shift-F6
    {UpperCase(scan::AltDigit(3)), Action::kPick3},  // = Shift-F7
    {scan::AltDigit(4), Action::kPick4},
    {scan::AltDigit(5), Action::kPick5},
    {scan::AltDigit(6), Action::kPick6},
    {scan::AltDigit(7), Action::kPick7},
    {scan::AltDigit(8), Action::kPick8},
    {scan::AltDigit(9), Action::kPick9},
    {scan::F(1), Action::kHelp},
    {scan::kDown, Action::kLineForward},
    {' ', Action::kLineForward},
    {scan::kUp, Action::kLineBack},
    {scan::kPgDn, Action::kPageForward},
    {scan::kPgUp, Action::kPageBack},
    {scan::kHome, Action::kStart},
    {scan::kCtrlPgUp, Action::kStart},
    {scan::ShiftF(3), Action::kEnd},
    {scan::kEnd, Action::kEnd},
}};

// Table B: ordinary keys other than space.
constexpr std::array<Binding, 13> kTableB{{
    {27, Action::kQuit},
    {'1', Action::kPageLink},
    {'2', Action::kPageLink},
    {'3', Action::kPageLink},
    {'4', Action::kPageLink},
    {'5', Action::kPageLink},
    {'6', Action::kPageLink},
    {'7', Action::kPageLink},
    {'8', Action::kPageLink},
    {'9', Action::kPageLink},
    {'F', Action::kFind},
    {'R', Action::kRepeat},
    {'P', Action::kPrint},
}};

template <size_t N>
Action Lookup(const std::array<Binding, N>& table, uint8_t code) {
  for (const Binding& b : table)
    if (b.code == code) return b.action;
  return Action::kNone;
}

// Rows 2 to R - 1 hold text, so a page has R - 2 lines and its top line is BottomLine - (R - 3).
int R(const ViewerState& v) { return v.con->ScreenRows; }

}  // namespace

Action KeyAction(uint8_t code, bool extended) {
  // The flag keeps equal codes apart: Alt-1 arrives as 88, which is also the letter X, and only
  // the extended one may reach pick 1.
  if (extended || code == ' ') return Lookup(kTableA, code);
  return Lookup(kTableB, code);
}

void KeyLoop(ViewerState& v) {
  for (;;) {
    ShowStatus(v);
    // A change of the terminal's size is taken here, between keys, also when it came
    // during a prompt or the help.
    while (!WaitForKey(*v.con)) {
      Relayout(v);
      ShowStatus(v);
    }
    // This comes after the wait because Relayout clears LastKey, and GetKey must run before
    // ExtendedKey is read below.
    v.LastKey = UpperCase(GetKey(*v.con));
    Dispatch(v, KeyAction(v.LastKey, v.con->ExtendedKey));
  }
}

void Dispatch(ViewerState& v, Action a) {
  switch (a) {
    case Action::kNone:
      return;
    case Action::kQuit:
      // QuitViewer does not come back; otherwise control would fall into the help case.
      QuitViewer(v);
    case Action::kHelp:
      ShowHelp(v);
      return;
    case Action::kLineForward:
      LineForward(v);
      return;
    case Action::kLineBack:
      LineBack(v);
      return;
    case Action::kPageForward:
      PageForward(v);
      return;
    case Action::kPageBack:
      PageBack(v);
      return;
    case Action::kStart:
      StartOfDocument(v);
      return;
    case Action::kEnd:
      EndOfDocument(v);
      return;
    case Action::kFind:
    case Action::kRepeat:
      // Both actions share one function, which tells them apart by LastKey being 'F'.
      FindOrRepeat(v);
      return;
    case Action::kPrint:
      if (v.doc.PrinterAllowed == 1 || v.doc.FileAllowed == 1) {
        OutputDialog(v);
        DrawCommandLine(v);
      }
      return;
    case Action::kPageLink:
      FollowPageLink(v);
      return;
    default:
      // Relies on the picks being consecutive in Action: kPick3 gives 3. A new action without its
      // own case would end up here as a pick number.
      GoToPick(v, static_cast<int>(a) - static_cast<int>(Action::kPick0));
      return;
  }
}

void LineForward(ViewerState& v) {
  int B = v.BottomLine;
  if (B >= v.doc.LastLine) return;
  ScrollText(v, 0);
  v.NextOffset = v.doc.LineTable[B + 1];
  DrawLine(v, R(v) - 1);
}

void LineBack(ViewerState& v) {
  int B = v.BottomLine;
  if (B <= R(v) - 2) return;
  ScrollText(v, 1);
  v.NextOffset = v.doc.LineTable[B - (R(v) - 2)];
  v.BottomLine = static_cast<int32_t>(B - 2);
  DrawLine(v, 2);
}

void PageForward(ViewerState& v) {
  int B = v.BottomLine, L = v.doc.LastLine;
  if (B >= L) return;
  if (B + (R(v) - 3) > L) {
    v.BottomLine = static_cast<int32_t>(L - (R(v) - 2));
    v.NextOffset = v.doc.LineTable[L - (R(v) - 2) + 1];
  } else {
    v.NextOffset = v.doc.LineTable[B];
    v.BottomLine = static_cast<int32_t>(B - 1);
  }
  RedrawPage(v);
}

void PageBack(ViewerState& v) {
  int B = v.BottomLine;
  if (B > 2 * R(v) - 5) {
    v.BottomLine = static_cast<int32_t>(B - (2 * R(v) - 5));
    v.NextOffset = v.doc.LineTable[B - (2 * R(v) - 5) + 1];
  } else {
    v.BottomLine = 0;
    v.NextOffset = v.doc.LineTable[1];
  }
  RedrawPage(v);
}

void StartOfDocument(ViewerState& v) {
  v.NextOffset = v.doc.LineTable[1];
  v.BottomLine = 0;
  RedrawPage(v);
}

void EndOfDocument(ViewerState& v) {
  int L = v.doc.LastLine;
  // A document that fits on one page stays put; a shorter one would otherwise give a LineTable
  // index below 1.
  if (L <= R(v) - 2) return;
  v.BottomLine = static_cast<int32_t>(L - (R(v) - 2));
  v.NextOffset = v.doc.LineTable[L - (R(v) - 2) + 1];
  RedrawPage(v);
}

}  // namespace folio
