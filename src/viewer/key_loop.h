// The key loop: status, one key, its action; and the navigation actions.
#pragma once

#include <cstdint>
#include <optional>

#include "viewer/viewer_state.h"

namespace folio {

/// What a key does in the key loop.
enum class Action : uint8_t {
  kNone,
  kQuit,
  kHelp,
  kLineForward,
  kLineBack,
  kPageForward,
  kPageBack,
  kStart,
  kEnd,
  kFind,
  kRepeat,
  kPrint,
  kPageLink,
  kPick0,  // kPick0 + n for menu pick n
  kPick1,
  kPick2,
  kPick3,
  kPick4,
  kPick5,
  kPick6,
  kPick7,
  kPick8,
  kPick9,
};

/// The action of an upper-cased key code: table A for extended keys and space, table B
/// for the other ordinary keys.
Action KeyAction(uint8_t code, bool extended);

/// The loop itself; returns only through QuitViewer.
[[noreturn]] void KeyLoop(ViewerState& v);
/// Runs the action of one upper-cased key (already in LastKey).
void Dispatch(ViewerState& v, Action a);

void LineForward(ViewerState& v);
void LineBack(ViewerState& v);
void PageForward(ViewerState& v);
void PageBack(ViewerState& v);
void StartOfDocument(ViewerState& v);
void EndOfDocument(ViewerState& v);

}  // namespace folio
