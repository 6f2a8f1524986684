// The in-memory surface: cells readable in tests, a scripted key queue, a virtual clock,
// a bell counter and the plain console text; it drives the whole viewer without a terminal.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "screen/surface.h"

namespace folio {

/// Thrown by WaitKey when the script has no keys left, so a test's run ends there.
struct KeysExhausted {};

struct MemorySurface : Surface {
  int rows = 25;
  bool colour = true;

  // What the viewer did.
  CellBuffer shown;  ///< the cells as last presented
  CursorState shownCursor;
  int presents = 0;
  int scrolls = 0;  ///< Scrolled hints received
  int bells = 0;
  long clockMs = 0;  ///< virtual time: advanced by Delay
  bool brightBackgrounds = false;
  std::string text;  ///< console text written before the cells were in use

  /// A scripted event: a key, or a break/resize/hangup, optionally after `afterMs` of
  /// virtual time (keys typed during a Delay stay queued).
  struct Scripted {
    InputEvent event = InputEvent::kKey;
    Key key;
    int rows = 0;      ///< for kResize: the new height
    int cols = 0;      ///< for kResize: the new width
    int afterMs = -1;  ///< for kResize: when >= 0, it comes this far into the next pause
  };
  int cols = kColumns;
  std::deque<Scripted> script;
  InputEvent signal = InputEvent::kKey;  ///< a pending signal for TakeSignal
  int hangupStatus = 129;

  void Type(std::string_view chars);  ///< ordinary keys, one per character
  void Press(Key k);
  void PressExt(uint8_t scan) { Press(Ext(scan)); }
  void Push(InputEvent e) { script.push_back({e, {}}); }
  /// The device changes to `newRows` x `newCols` (the viewer sees it at its next key wait).
  void Resize(int newRows, int newCols = kColumns) {
    script.push_back({InputEvent::kResize, {}, newRows, newCols});
  }
  /// The device changes size `afterMs` into the next pause (a two-second message).
  void ResizeDuringPause(int afterMs, int newRows, int newCols = kColumns) {
    script.push_back({InputEvent::kResize, {}, newRows, newCols, afterMs});
  }

  /// Row `row` (1-based) of the shown cells as text.
  std::string Row(int row) const;
  const Cell& At(int col, int row) const { return shown.At(col, row); }

  int Rows() override { return rows; }
  int Columns() override { return cols; }
  bool Colour() override { return colour; }
  void Present(const CellBuffer& cells, const CursorState& cursor) override;
  void Scrolled(int, int, int) override { ++scrolls; }
  void SetBrightBackgrounds(bool on) override { brightBackgrounds = on; }
  void Bell() override { ++bells; }
  void WriteText(std::string_view t) override { text.append(t); }
  bool PollKey(Key* key) override;
  InputEvent WaitKey(Key* key) override;
  bool Delay(int ms) override;
  long ClockMs() override { return clockMs; }
  InputEvent TakeSignal() override;
  int HangupStatus() override { return hangupStatus; }

 private:
  void Take(const Scripted& s);
};

}  // namespace folio
