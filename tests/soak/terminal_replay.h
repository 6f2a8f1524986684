// The frames of a recorded run drawn again by the terminal backend's frame writer on an
// xterm-256color emulator: for each frame, the bytes written and a digest of the screen
// they left, so that two builds' logs show where the bytes differ and that the screens
// stayed the same.
#pragma once

#include <memory>
#include <string>

#include "soak/frame_recorder.h"

namespace folio::testing {

class TerminalReplay final : public FrameListener {
 public:
  TerminalReplay();
  ~TerminalReplay() override;
  void Scrolled(int top, int bottom, int delta) override;
  void BrightBackgrounds(bool on) override;
  std::string Frame(const CellBuffer& cells, const CursorState& cursor) override;
  /// Bytes written in all frames so far.
  size_t TotalBytes() const { return total_; }

  struct State;

 private:
  std::unique_ptr<State> state_;
  size_t total_ = 0;
};

}  // namespace folio::testing
