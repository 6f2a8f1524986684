// The frame log: rows as escaped text followed by their attribute runs.
#include "soak/frame_recorder.h"

#include <cstdio>
#include <fstream>

namespace folio::testing {

// Builds a text log of a run in the order things happen, so that two runs can be compared. Each
// frame adds a header and just the rows that differ from the previous frame, held in last_. Finish
// adds the closing totals and output, so it belongs after the run and before WriteTo. Screen text
// and output bytes pass through Bytes, which escapes the backslash too, so literal text cannot
// pass for an escape.
void FrameRecorder::Bytes(std::string_view bytes) {
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      log.push_back(static_cast<char>(c));
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      log += hex;
    }
  }
}

void FrameRecorder::Row(const CellBuffer& cells, int row) {
  log += "  " + std::to_string(row) + " |";
  const Cell* cell = &cells.At(1, row);
  std::string text;
  for (int i = 0; i < kColumns; ++i) text.push_back(static_cast<char>(cell[i].ch));
  Bytes(text);
  log += "|";
  // Attribute runs as column:attribute where the attribute changes.
  for (int i = 0; i < kColumns; ++i) {
    // Column 1 always starts a run: three cells of 07 followed by 1E give " 1:07 4:1E".
    if (i > 0 && cell[i].attr == cell[i - 1].attr) continue;
    char run[12];
    std::snprintf(run, sizeof run, " %d:%02X", i + 1, cell[i].attr);
    log += run;
  }
  log.push_back('\n');
}

void FrameRecorder::Frame(const CellBuffer& cells, const CursorState& cursor) {
  ++frames_;
  log += "frame " + std::to_string(frames_) + " rows " + std::to_string(cells.rows) + " cursor " +
         std::to_string(cursor.col) + "," + std::to_string(cursor.row) +
         (cursor.visible ? " shown\n" : " hidden\n");
  // With no earlier frame, or one of another height, a row-by-row comparison means nothing, so all
  // rows are logged.
  bool whole = frames_ == 1 || cells.rows != last_.rows;
  for (int row = 1; row <= cells.rows; ++row) {
    const Cell* now = &cells.At(1, row);
    const Cell* before = &last_.At(1, row);
    bool same = !whole;
    for (int i = 0; same && i < kColumns; ++i) same = now[i] == before[i];
    if (!same) Row(cells, row);
  }
  // Replaced only after the comparison, which needs the old cells.
  last_ = cells;
  if (listener != nullptr) Event(listener->Frame(cells, cursor));
}

void FrameRecorder::Scrolled(int top, int bottom, int delta) {
  Event("scrolled " + std::to_string(top) + ".." + std::to_string(bottom) + " by " +
        std::to_string(delta));
  if (listener != nullptr) listener->Scrolled(top, bottom, delta);
}

void FrameRecorder::BrightBackgrounds(bool on) {
  Event(on ? "bright backgrounds" : "blinking");
  if (listener != nullptr) listener->BrightBackgrounds(on);
}

void FrameRecorder::Finish(const MemorySurface& surface, const MemoryChannels& channels) {
  log += "bells " + std::to_string(surface.bells) + "\ntext |";
  Bytes(surface.text);
  log += "|\n";
  Output(channels);
}

// Nothing is cleared here, so a second call logs the same jobs again unless the caller empties
// them, as the soak test does before each dialog.
void FrameRecorder::Output(const MemoryChannels& channels) {
  for (const auto& [name, bytes] : channels.files) {
    log += "file " + name + " |";
    Bytes(bytes);
    log += "|\n";
  }
  for (const std::string& job : channels.printerJobs) {
    log += "printer job |";
    Bytes(job);
    log += "|\n";
  }
}

bool FrameRecorder::WriteTo(const std::string& path) const {
  std::ofstream out(path, std::ios::binary);
  out << log;
  return static_cast<bool>(out);
}

}  // namespace folio::testing
