// The Windows console backend of the cell screen: the cells written with
// WriteConsoleOutputW, keys read with ReadConsoleInputW.
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <string_view>

#include "screen/surface.h"

namespace folio {

/// The reader's screen and keyboard on the Windows console. Opening it changes nothing;
/// the first Present shows the cells in a screen buffer of their own (the console's own
/// buffer when no second one can be made) with the keyboard in raw mode. Finish, which the
/// destructor also runs, gives the console back as it was found. One instance at a time:
/// it owns the process's console control handler while open.
class ConsoleSurface final : public Surface {
 public:
  ConsoleSurface() = default;
  ConsoleSurface(const ConsoleSurface&) = delete;
  ConsoleSurface& operator=(const ConsoleSurface&) = delete;
  ~ConsoleSurface() override { Finish(); }

  /// Takes the console of the standard handles. False with a one-line reason when the
  /// program has no console.
  bool Open(std::string* err);
  /// Shows the console's own buffer again with its modes, cursor and control handler, and
  /// writes what is owed to it ("^C" after a break, text written while full-screen).
  void Finish();

  /// The size of the console window (not capped at the cell screen's maximum).
  int ConsoleRows() const { return rows_; }
  int Columns() override { return cols_; }

  int Rows() override;
  bool Colour() override { return true; }
  void Present(const CellBuffer& cells, const CursorState& cursor) override;
  void Scrolled(int, int, int) override {}
  void SetBrightBackgrounds(bool on) override;
  void SetCodePage(const CodePage* page) override { page_ = page; }
  void Bell() override;
  void WriteText(std::string_view text) override;
  bool PollKey(Key* key) override;
  InputEvent WaitKey(Key* key) override;
  bool Delay(int ms) override;
  InputEvent TakeSignal() override;
  int HangupStatus() override { return 1; }

 private:
  void Activate();
  bool ReadSize(HANDLE buffer, int* rows, int* cols) const;
  void CheckSize();
  void FitBuffer();
  bool Wait(DWORD ms);
  void ReadInput();
  void Take(const INPUT_RECORD& record);
  void Queue(Key key);
  bool Dequeue(Key* key);
  InputEvent TakePending(bool resize);
  void WriteConsoleText(HANDLE buffer, std::string_view text);

  HANDLE in_ = INVALID_HANDLE_VALUE;
  HANDLE out_ = INVALID_HANDLE_VALUE;     // the console's own screen buffer
  HANDLE screen_ = INVALID_HANDLE_VALUE;  // where the cells go: a buffer of ours, or out_
  bool open_ = false;
  bool active_ = false;
  DWORD savedInMode_ = 0;
  DWORD savedOutMode_ = 0;
  CONSOLE_CURSOR_INFO savedCursor_{};
  WORD savedAttributes_ = 0x07;
  int rows_ = 25, cols_ = 80;
  bool brightBackgrounds_ = false;
  const CodePage* page_ = nullptr;  // an extended document's characters
  bool broke_ = false;
  bool breakPending_ = false;
  bool resizePending_ = false;
  std::string owedText_;

  std::array<CHAR_INFO, kColumns * kMaxRows> frame_{};
  bool framed_ = false;  // frame_ holds what the buffer shows
  CursorState shownCursor_{0, 0, false};

  char16_t heldHalf_ = 0;       // the first half of a character typed as two UTF-16 units
  std::array<Key, 64> keys_{};  // keys read from the console, not yet taken
  size_t keyHead_ = 0, keyCount_ = 0;
};

}  // namespace folio
