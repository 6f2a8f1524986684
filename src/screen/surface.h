// The device under the cell screen: what a backend (terminal or in-memory) supplies.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "document/code_page.h"
#include "screen/cell_buffer.h"
#include "screen/keys.h"

namespace folio {

/// Where the console cursor is and whether it shows (as an underline cursor).
struct CursorState {
  int col = 1;  ///< absolute screen column, 1-based
  int row = 1;  ///< absolute screen row, 1-based
  bool visible = true;
};

/// Something the console layer reports besides keys while it waits.
enum class InputEvent : uint8_t {
  kKey,     ///< a key arrived
  kBreak,   ///< the break request (Ctrl-C)
  kResize,  ///< the device changed size; `Rows()` tells the new height
  kHangup,  ///< the device is gone (terminal closed, SIGHUP, SIGTERM): end now
};

/// A text surface of 80 columns and at least 24 rows with the 16-colour PC palette and
/// code page 437 glyphs. The console layer (console.h) keeps the cells; a surface shows
/// them and supplies the keyboard, the clock and the bell.
struct Surface {
  virtual ~Surface() = default;

  // Detection, answered from the device at start-up.
  virtual int Rows() = 0;                     ///< rows of the device, at most kMaxRows
  virtual int Columns() { return kColumns; }  ///< columns of the device
  virtual bool Colour() = 0;                  ///< a colour display (else monochrome)

  /// Makes `cells` and `cursor` visible on the device. Called before anything waits.
  virtual void Present(const CellBuffer& cells, const CursorState& cursor) = 0;
  /// The buffer's full-width rows top..bottom moved by `delta` rows (< 0 up, > 0 down; as
  /// many as the rows or more: none of them stays) since the last Present, the freed rows
  /// blanked or drawn anew. A hint that lets the device scroll instead of repainting; the
  /// next Present still carries the whole truth.
  virtual void Scrolled(int top, int bottom, int delta) = 0;
  /// Attribute bit 7: bright backgrounds when true, blinking when false.
  virtual void SetBrightBackgrounds(bool on) = 0;
  virtual void Bell() = 0;
  /// Console text written before the cell screen is in use (the usage line): shown as
  /// plain text where the user will read it after the program ends. "\n" ends a line.
  virtual void WriteText(std::string_view text) = 0;
  /// The characters cells of an extended document stand for (screen/cell_buffer.h); the
  /// page stays valid for the rest of the run.
  virtual void SetCodePage(const CodePage* page) { (void)page; }

  /// Non-blocking: true and `*key` when a key is waiting; consumes it.
  virtual bool PollKey(Key* key) = 0;
  /// Blocks without using the CPU until a key or another event; fills `*key` for kKey.
  virtual InputEvent WaitKey(Key* key) = 0;
  /// Returns after about `ms` milliseconds, or earlier with false when a break, resize
  /// or hangup event is pending (keys typed meanwhile stay queued either way).
  virtual bool Delay(int ms) = 0;
  /// A monotonic clock in milliseconds, for the rest of a pause that an event interrupted.
  virtual long ClockMs() {
    using namespace std::chrono;
    return static_cast<long>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  /// A break request, resize or hangup noticed outside WaitKey (a signal, or a byte seen
  /// by PollKey); cleared by reading. kKey when there is none.
  virtual InputEvent TakeSignal() = 0;
  /// The exit code for a hangup (128 + the signal number, or 1 for a lost terminal).
  virtual int HangupStatus() = 0;
};

}  // namespace folio
