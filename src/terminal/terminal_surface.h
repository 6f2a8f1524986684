// The terminal backend of the cell screen: a Surface that joins the terminal device, its
// terminfo description, the frame writer and the key decoder.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/surface.h"
#include "terminal/frame_writer.h"
#include "terminal/key_decode.h"
#include "terminal/signals.h"
#include "terminal/terminfo_caps.h"
#include "terminal/tty.h"

namespace folio {

/// The reader's screen and keyboard on a real terminal. Opening it changes nothing on the
/// terminal; the first Present enters the full-screen mode (alternate screen, raw input).
/// Finish, which the destructor also runs, gives the terminal back exactly as it was found.
/// One instance at a time: it owns the process's signal handling while open.
class TerminalSurface final : public Surface {
 public:
  TerminalSurface() = default;
  TerminalSurface(const TerminalSurface&) = delete;
  TerminalSurface& operator=(const TerminalSurface&) = delete;
  ~TerminalSurface() override { Finish(); }

  /// Opens the terminal `ttyPath` and reads its type (`term`; null: $TERM), size and
  /// colours; once. False with a one-line reason in `*err` when there is no terminal or it
  /// cannot address the cursor.
  bool Open(const char* ttyPath, const char* term, std::string* err);
  /// Leaves the full-screen mode, restores the terminal's settings and the signal
  /// handlers, and prints what is owed to the normal screen ("^C" after a break, text
  /// written while the cell screen was in use). Safe to call more than once.
  void Finish();

  /// Columns of the terminal at start-up (or after the last resize).
  int Columns() override { return cols_; }
  /// Rows of the terminal, not capped at the cell screen's maximum.
  int TerminalRows() const { return rows_; }
  /// The terminal type asked for ($TERM): its description, or the built-in one.
  const char* TermName() const { return termName_.c_str(); }
  /// How the screen is shown: colours, true colours, Unicode, the wheel, the cursor shape.
  const RenderSettings& Rendering() const { return settings_; }

  int Rows() override { return std::min(rows_, kMaxRows); }
  bool Colour() override { return settings_.colour; }
  void Present(const CellBuffer& cells, const CursorState& cursor) override;
  void Scrolled(int top, int bottom, int delta) override { writer_.Scrolled(top, bottom, delta); }
  void SetBrightBackgrounds(bool on) override { writer_.SetBrightBackgrounds(on); }
  void SetCodePage(const CodePage* page) override {
    writer_.SetCodePage(page);
    decode_.page = page;
  }
  void Bell() override;
  void WriteText(std::string_view text) override;
  bool PollKey(Key* key) override;
  InputEvent WaitKey(Key* key) override;
  bool Delay(int ms) override;
  InputEvent TakeSignal() override;
  int HangupStatus() override { return hangupStatus_ != 0 ? hangupStatus_ : 1; }

 private:
  void Activate();
  void CheckSize();
  bool Refuse(std::string* err, std::string reason);
  void NoteEmergencyLeave();
  template <class F>
  void Draw(bool bounded, F draw);
  void TakeAltScrollAnswer();
  bool TakeAnswers(int* state);
  static void WriteOut(void* self, const char* data, size_t size);

  // Input.
  enum class ReadResult { kKey, kNone, kEvent };
  ReadResult ReadKey(Key* key);
  bool ReadMore(int timeoutMs);
  bool TakeReadable(short revents);
  void DropInput(size_t at, size_t n);
  size_t KeyWindow() const;
  void DrainSignals();
  InputEvent TakePending(bool resize);
  void Suspend();
  void Resume();
  void NoteHangup(int status);

  Tty tty_;
  // Not open (not yet, it failed, or given back for good), open with the terminal as found,
  // or in the full-screen mode (also while stopped: it comes back).
  enum class State : uint8_t { kClosed, kOpen, kFullScreen };
  State state_ = State::kClosed;
  bool Live() const { return state_ != State::kClosed; }
  std::string termName_;
  int rows_ = 25, cols_ = 80;
  RenderSettings settings_;
  bool broke_ = false;           // a break request was reported
  bool leaving_ = false;         // ending, stopping or coming back: writes wait only so long
  bool dropped_ = false;         // a write of this frame was cut short
  bool askedAltScroll_ = false;  // the answer about alternate scroll is still to be read
  std::string owedText_;         // console text written while full-screen: printed at the end
  std::string notice_;           // for standard error at the end: the built-in description used

  // Events noted by signals or input, reported by WaitKey / TakeSignal.
  bool breakPending_ = false;
  bool resizePending_ = false;
  bool hungUp_ = false;   // the terminal is gone: draw nothing more
  bool resumed_ = false;  // a SIGCONT that follows our own stop is already handled
  int hangupStatus_ = 0;  // the exit status of the first hangup or ending signal; 0: none

  FrameWriter writer_;
  KeySequences keys_;
  DecodeOptions decode_;
  std::array<uint8_t, 512> input_{};  // bytes read from the terminal, not yet a key
  std::array<long, 512> arrival_{};   // when each of them was read, in milliseconds
  size_t inputLength_ = 0;
};

}  // namespace folio
