// The frames of a recorded run drawn again by the terminal backend's frame writer on an
// xterm-256color emulator: for each frame, the bytes written, a digest of the screen they
// left and whether that screen shows the frame's cells, so that two builds' logs show
// where the bytes differ and that every screen stayed right.
#pragma once

#include <memory>
#include <string>

#include "soak/frame_recorder.h"

namespace folio::testing {

class TerminalReplay final : public FrameListener {
 public:
  /// `withBytes`: the log shows the bytes themselves too.
  explicit TerminalReplay(bool withBytes = false);
  ~TerminalReplay() override;
  void Scrolled(int top, int bottom, int delta) override;
  void BrightBackgrounds(bool on) override;
  std::string Frame(const CellBuffer& cells, const CursorState& cursor) override;
  /// Bytes written in all frames so far, and the frames whose screen did not show their
  /// cells.
  size_t TotalBytes() const { return total_; }
  int WrongFrames() const { return wrongFrames_; }

  struct State;

 private:
  std::unique_ptr<State> state_;
  bool withBytes_ = false;
  int wrongFrames_ = 0;
  std::string Difference(const CellBuffer& cells) const;
  size_t total_ = 0;
};

}  // namespace folio::testing
