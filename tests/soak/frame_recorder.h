// A text log of everything a viewer run on the in-memory surface showed and sent out: each
// presented frame (the rows that changed since the previous frame, with their attributes,
// and the cursor), scroll hints, bells, the console text, and the bytes of every file and
// printer job. Two builds that log the same runs identically show and print the same.
#pragma once

#include <string>
#include <string_view>

#include "support/memory_channels.h"
#include "support/memory_surface.h"

namespace folio::testing {

/// Told what the viewer shows beside the log, and adds a line of its own to each frame (the
/// terminal replay of frame_record).
struct FrameListener {
  virtual ~FrameListener() = default;
  virtual void Scrolled(int top, int bottom, int delta) = 0;
  virtual void BrightBackgrounds(bool on) = 0;
  virtual std::string Frame(const CellBuffer& cells, const CursorState& cursor) = 0;
};

struct FrameRecorder {
  std::string log;
  FrameListener* listener = nullptr;

  void Frame(const CellBuffer& cells, const CursorState& cursor);
  void Event(std::string_view what) { log.append(what).push_back('\n'); }
  void Scrolled(int top, int bottom, int delta);
  void BrightBackgrounds(bool on);
  /// Appends the files and the printer jobs as they stand.
  void Output(const MemoryChannels& channels);
  /// Appends what the run left behind: the bells, the console text and the output.
  void Finish(const MemorySurface& surface, const MemoryChannels& channels);
  /// Writes the log to `path`; false when it cannot be written.
  bool WriteTo(const std::string& path) const;

 private:
  CellBuffer last_;
  int frames_ = 0;
  void Row(const CellBuffer& cells, int row);
  void Bytes(std::string_view bytes);
};

}  // namespace folio::testing
