// A watch on a viewer running over the in-memory surface: the invariants that hold every
// time the viewer waits for a key, whatever it is doing, checked from outside the viewer.
// The soak test and the viewer fuzz target both run it at every key wait.
#pragma once

#include <functional>
#include <string>

#include "soak/frame_recorder.h"
#include "support/memory_channels.h"
#include "support/memory_surface.h"
#include "viewer/viewer_state.h"

namespace folio::testing {

/// A cell no drawing of the viewer produces, planted in the cells past the screen.
inline constexpr Cell kGuardCell{0xB1, 0x5A};

/// Watches one run of the viewer. Construct it once the viewer's `v.con` points at its
/// console; call Check at each key wait (the first call takes the title row and the index
/// as the start-up left them).
struct ViewerWatch {
  const ViewerState* v = nullptr;
  const MemorySurface* surface = nullptr;
  const MemoryChannels* channels = nullptr;  ///< may be null

  /// Incremented by the caller each time the surface hands a resize to the viewer: only
  /// then may the cells past the screen be reset (to blanks) by the console.
  int resizesDelivered = 0;

  /// Checks every invariant that holds at any key wait; returns "" or what is broken.
  std::string Check();

  /// The device is below the viewer's minimum size (the viewer then shows its notice).
  bool DeviceTooSmall() const;
  /// The help box is up: the last key dispatched was F1 (or a key with its code) and no
  /// key has been read since. Approximate: also true at the key loop's first wait after
  /// the help closed, where a caller skips no more than one page check.
  bool MaybeInHelp() const;
  /// Line `line` as the page display draws it alone on a row: 80 characters, blank past
  /// the last line.
  std::string LineAlone(int line);
  /// Checks that text row `row` shows, character by character, line `line` as the page
  /// display draws it alone (blank past the last line); "" or the first difference.
  std::string CheckRowShowsLine(int row, int line);
  /// Checks every row of the text area against the index: row r shows line
  /// BottomLine - (ScreenRows - 3) + (r - 2).
  std::string CheckPage();
  /// The line on the top text row.
  int TopLine() const;

 private:
  bool started_ = false;
  Cell title_[kColumns];
  int resizesSeen_ = 0;
  ViewerState scratch_;  // the document, drawn one line at a time on a console of its own
  Console scratchCon_;
  CellBuffer checkedPage_;  // the screen as the last page check found it right
  int checkedTop_ = -1;
  std::string CheckGuard();
  void DrawAlone(int line);
  void PlantGuard();
};

/// A memory surface that calls `onWait` each time the viewer is about to wait for a key
/// (before the next scripted event is taken, so the hook may still script it), and counts
/// for the watch the resizes it hands over; with a recorder, it logs what it is shown.
struct WatchedSurface : MemorySurface {
  ViewerWatch* watch = nullptr;
  std::function<void()> onWait;
  FrameRecorder* recorder = nullptr;

  void Present(const CellBuffer& cells, const CursorState& cursor) override {
    MemorySurface::Present(cells, cursor);
    if (recorder != nullptr) recorder->Frame(cells, cursor);
  }
  void Scrolled(int top, int bottom, int delta) override {
    MemorySurface::Scrolled(top, bottom, delta);
    if (recorder != nullptr) recorder->Scrolled(top, bottom, delta);
  }
  void SetBrightBackgrounds(bool on) override {
    MemorySurface::SetBrightBackgrounds(on);
    if (recorder != nullptr) recorder->BrightBackgrounds(on);
  }
  void Bell() override {
    MemorySurface::Bell();
    if (recorder != nullptr) recorder->Event("bell");
  }

  InputEvent WaitKey(Key* key) override {
    if (onWait) onWait();
    if (recorder != nullptr) recorder->Event("wait");
    CountResize();
    return MemorySurface::WaitKey(key);
  }
  bool PollKey(Key* key) override {
    CountResize();
    return MemorySurface::PollKey(key);
  }

 private:
  void CountResize() {
    if (watch != nullptr && !script.empty() && script.front().event == InputEvent::kResize)
      ++watch->resizesDelivered;
  }
};

/// The text of row `row` of `cells` as bytes.
std::string RowText(const CellBuffer& cells, int row);

}  // namespace folio::testing
