// The terminal's output: a model of what the terminal shows (its cells, pen, cursor and
// scroll region) and the bytes that turn it into the next frame.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "screen/cell_buffer.h"
#include "screen/surface.h"
#include "terminal/looks.h"
#include "terminal/terminfo_caps.h"

namespace folio {

/// One writer per terminal. Output collects in a fixed buffer that goes to the sink at the
/// end of each frame (or earlier, only when a frame outgrows the buffer).
class FrameWriter {
 public:
  using Sink = void (*)(void* context, const char* data, size_t size);

  /// Takes the terminal's capabilities, the way to show things and where the bytes go.
  /// Call once, first.
  void Configure(const TermCaps& caps, const RenderSettings& settings, Sink sink, void* context);
  /// The terminal's size. After a change nothing on the terminal is known: the next frame
  /// clears it and draws everything.
  void SetSize(int rows, int cols);
  /// Attribute bit 7: bright backgrounds when true, blinking when false.
  void SetBrightBackgrounds(bool on);
  /// The characters of the extended document that cells of the other kinds stand for.
  void SetCodePage(const CodePage* page);
  /// Whether alternate scroll is switched on in the full-screen mode (at once when in it)
  /// and off by Leave: not where the terminal had it on already, so that it stays on.
  void SetWheel(bool on);

  /// Enters the full-screen mode (alternate screen, keypad, alternate scroll); the next
  /// frame starts with a cleared screen.
  void Enter();
  /// Gives the terminal back: pen, charset, scroll region, cursor and modes as they were
  /// before `Enter`, then the normal screen.
  void Leave();

  /// Rows `top`..`bottom` (1-based) of the next frame are those of the last one moved by
  /// `delta` rows; the terminal scrolls them in the next `Frame`.
  void Scrolled(int top, int bottom, int delta);
  /// Adds what turns the terminal into `cells` with `cursor`, and flushes.
  void Frame(const CellBuffer& cells, const CursorState& cursor);
  /// Draws the last frame again on a cleared screen (after the terminal was given away).
  void Repaint();
  /// Nothing on the terminal is known any more (a frame was cut short): the next frame
  /// clears it and draws everything.
  void Forget() {
    modes_ = Modes{};
    modes_.cursorVisible.reset();
    needClear_ = true;
  }
  /// The capabilities in use (padding taken out).
  const TermCaps& Caps() const { return caps_; }
  /// Hands the buffered bytes to the sink.
  void Flush();

  /// The bytes that leave the full-screen mode whatever state the terminal is in, for a
  /// handler that cannot ask the writer.
  std::string EmergencyLeave() const { return LeaveBytes(settings_.cursorShape); }

 private:
  static constexpr int kMaxPending = 16;

  struct Region {
    int top, bottom;  // 0-based rows, inclusive
    bool operator==(const Region&) const = default;
  };
  // What the terminal is known to be in, besides its cells (nullopt: not known).
  struct Modes {
    std::optional<Pen> pen;
    std::optional<bool> acs;  // the line-drawing set in use
    std::optional<int> row, col;
    std::optional<Region> region;              // the scroll region
    std::optional<bool> cursorVisible = true;  // not known after a frame cut short
    bool cursorShaped = false;
  };
  struct ScrollOp {
    int top, bottom, delta;  // 0-based rows; delta < 0 moves the content up
  };
  void Put(std::string_view s);
  void PutCap(Cap cap, int p1, int p2 = 0) { Put(ExpandCap(caps_[cap], p1, p2)); }
  void PutCsr(int top, int bottom);
  std::string LeaveBytes(bool shaped) const;
  void SetPen(const Pen& pen);
  void SetAcs(bool on);
  int WriteCell(int row, int col, const Cell* wantRow);

  bool Rewritable(int row, int from, int to, const Cell* wantRow) const;
  void Step(Cap one, Cap many, int n);
  void MoveColumn(int row, int to, const Cell* wantRow);
  void MoveTo(int row, int col, const Cell* wantRow);

  void Clear();
  int ErasableFrom(const Cell* want) const;
  void DrawRow(int row, const Cell* want);
  void Scroll(const ScrollOp& op, uint8_t blankAttr);
  void ScrollLines(const ScrollOp& op, int n);
  void ShiftModel(const ScrollOp& op, int n, bool erased, uint8_t blankAttr);
  uint8_t FreedAttr(const CellBuffer& cells, int rows, const ScrollOp& op) const;
  bool ScrollPays(const ScrollOp& op, const CellBuffer& cells, uint8_t blankAttr) const;
  void ApplyScrolls(const CellBuffer& cells, int rows);
  void PlaceCursor(const CellBuffer& cells, int rows, const CursorState& cursor);
  void ShowCursor(bool visible);

  TermCaps caps_;  // padding taken out
  RenderSettings settings_;
  Looks looks_;
  bool bright_ = false;

  int rows_ = 25, cols_ = 80;
  int ModelRows() const { return std::min(rows_, kMaxRows); }  // rows kept in the model
  int DrawCols() const { return std::min(cols_, kColumns); }   // cell columns the terminal has

  Modes modes_;
  bool entered_ = false;
  bool needClear_ = true;
  // The terminal's cells as far as known: by row, none, all, or all but the last (a corner
  // that could not be written).
  enum RowState : uint8_t { kRowUnknown, kRowKnown, kRowButLast };
  std::array<Cell, kColumns * kMaxRows> shown_;
  std::array<RowState, kMaxRows> known_{};

  std::array<ScrollOp, kMaxPending> pending_{};
  int pendingCount_ = 0;

  CellBuffer last_{.rows = 0};  // the last frame, for Repaint (no rows: none yet)
  CursorState lastCursor_{1, 1, false};

  Sink sink_ = nullptr;
  void* sinkContext_ = nullptr;
  std::array<char, 1 << 15> buffer_;
  size_t length_ = 0;
};

}  // namespace folio
