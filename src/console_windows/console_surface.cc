// The console surface: cells go out as console cells (console_cells.h) and key events
// become PC keys (console_keys.h).
#include "console_windows/console_surface.h"

#include <algorithm>

#include "console_windows/console_cells.h"
#include "console_windows/console_keys.h"
#include "document/cp437.h"

namespace folio {
namespace {

// How often the window size is looked at while nothing arrives: a console that is resized
// without its buffer changing sends no event.
constexpr DWORD kSizePollMs = 250;
// An underline cursor: the part of the cell it fills, in percent.
constexpr DWORD kCursorSize = 15;
// Wheel notches scroll as three cursor keys each, as terminals send them.
constexpr int kLinesPerNotch = 3;

// What the control handler, which runs on a thread of its own, hands to the reader.
HANDLE g_wake = nullptr;      // set when a break or a close arrives
HANDLE g_finished = nullptr;  // set once the console has been given back
volatile LONG g_break = 0;
volatile LONG g_closed = 0;

BOOL WINAPI OnControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      InterlockedExchange(&g_break, 1);
      SetEvent(g_wake);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: give the reader a moment to end first.
      InterlockedExchange(&g_closed, 1);
      SetEvent(g_wake);
      WaitForSingleObject(g_finished, 3000);
      return TRUE;
    default:
      return FALSE;
  }
}

bool IsConsole(HANDLE h) {
  DWORD mode;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0;
}

// The console itself when a standard handle is redirected.
HANDLE OpenConsoleDevice(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

bool ConsoleSurface::Open(std::string* err) {
  in_ = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsConsole(in_)) in_ = OpenConsoleDevice(L"CONIN$");
  out_ = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsConsole(out_)) out_ = OpenConsoleDevice(L"CONOUT$");
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!IsConsole(in_) || !IsConsole(out_) || !GetConsoleScreenBufferInfo(out_, &info)) {
    *err = "not running in a console window";
    return false;
  }
  GetConsoleMode(in_, &savedInMode_);
  GetConsoleMode(out_, &savedOutMode_);
  GetConsoleCursorInfo(out_, &savedCursor_);
  savedAttributes_ = info.wAttributes;
  ReadSize(out_, &rows_, &cols_);
  if (g_wake == nullptr) g_wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_finished == nullptr) g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnControl, TRUE);
  owedText_.reserve(512);
  open_ = true;
  return true;
}

bool ConsoleSurface::ReadSize(HANDLE buffer, int* rows, int* cols) const {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(buffer, &info)) return false;
  *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  *cols = info.srWindow.Right - info.srWindow.Left + 1;
  return true;
}

// Our own buffer is as large as the window, so that it shows no scroll bars.
void ConsoleSurface::FitBuffer() {
  if (screen_ == out_) return;
  SMALL_RECT window{0, 0, static_cast<SHORT>(cols_ - 1), static_cast<SHORT>(rows_ - 1)};
  SetConsoleWindowInfo(screen_, TRUE, &window);
  SetConsoleScreenBufferSize(screen_, COORD{static_cast<SHORT>(cols_), static_cast<SHORT>(rows_)});
}

void ConsoleSurface::Activate() {
  // Raw keys: no line editing, no echo, Ctrl-C as a key; size changes and the wheel as
  // events; no mouse selection, which would hold up the screen.
  SetConsoleMode(in_, ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS);
  screen_ =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen_ == INVALID_HANDLE_VALUE || !SetConsoleActiveScreenBuffer(screen_)) {
    if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
    screen_ = out_;
  }
  FitBuffer();
  // Output is only ever cells and the bell: nothing wraps or scrolls the buffer.
  SetConsoleMode(screen_, ENABLE_PROCESSED_OUTPUT);
  active_ = true;
  framed_ = false;
}

int ConsoleSurface::Rows() { return std::min(rows_, kMaxRows); }

void ConsoleSurface::Present(const CellBuffer& cells, const CursorState& cursor) {
  if (!open_) return;
  if (!active_) Activate();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen_, &info)) return;
  const int rows = std::min(cells.rows, rows_);
  int first = rows, last = -1;
  for (int r = 0; r < rows; ++r) {
    bool changed = false;
    for (int c = 0; c < kColumns; ++c) {
      const ConsoleCell shown =
          ConsoleCellOf(&cells.cells[r * kColumns], c, page_, brightBackgrounds_);
      CHAR_INFO& old = frame_[r * kColumns + c];
      if (!framed_ || old.Char.UnicodeChar != shown.ch || old.Attributes != shown.attributes) {
        old.Char.UnicodeChar = shown.ch;
        old.Attributes = shown.attributes;
        changed = true;
      }
    }
    if (changed) {
      first = std::min(first, r);
      last = r;
    }
  }
  const SHORT left = info.srWindow.Left, top = info.srWindow.Top;
  if (last >= first) {
    SMALL_RECT to{left, static_cast<SHORT>(top + first), static_cast<SHORT>(left + kColumns - 1),
                  static_cast<SHORT>(top + last)};
    WriteConsoleOutputW(screen_, frame_.data(), COORD{kColumns, static_cast<SHORT>(rows)},
                        COORD{0, static_cast<SHORT>(first)}, &to);
  }
  framed_ = true;
  if (!(cursor.col == shownCursor_.col && cursor.row == shownCursor_.row &&
        cursor.visible == shownCursor_.visible)) {
    SetConsoleCursorPosition(screen_, COORD{static_cast<SHORT>(left + cursor.col - 1),
                                            static_cast<SHORT>(top + cursor.row - 1)});
    CONSOLE_CURSOR_INFO shape{kCursorSize, cursor.visible ? TRUE : FALSE};
    SetConsoleCursorInfo(screen_, &shape);
    shownCursor_ = cursor;
  }
}

void ConsoleSurface::SetBrightBackgrounds(bool on) {
  if (on != brightBackgrounds_) framed_ = false;
  brightBackgrounds_ = on;
}

void ConsoleSurface::WriteConsoleText(HANDLE buffer, std::string_view text) {
  std::wstring wide;
  for (char c : text) {
    if (c == '\n') {
      wide += L"\r\n";
    } else {
      wide += static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(c)));
    }
  }
  DWORD written;
  WriteConsoleW(buffer, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

void ConsoleSurface::Bell() {
  if (!open_) return;
  DWORD written;
  WriteConsoleW(active_ ? screen_ : out_, L"\a", 1, &written, nullptr);
}

void ConsoleSurface::WriteText(std::string_view text) {
  if (!open_) return;
  if (active_) {
    owedText_.append(text);
  } else {
    WriteConsoleText(out_, text);
  }
}

void ConsoleSurface::CheckSize() {
  int rows = rows_, cols = cols_;
  if (!ReadSize(active_ ? screen_ : out_, &rows, &cols) || (rows == rows_ && cols == cols_)) return;
  rows_ = rows;
  cols_ = cols;
  FitBuffer();
  framed_ = false;
  resizePending_ = true;
}

void ConsoleSurface::Queue(Key key) {
  if (keyCount_ == keys_.size()) return;  // a full queue drops keys, as a PC's buffer did
  keys_[(keyHead_ + keyCount_++) % keys_.size()] = key;
}

bool ConsoleSurface::Dequeue(Key* key) {
  if (keyCount_ == 0) return false;
  *key = keys_[keyHead_];
  keyHead_ = (keyHead_ + 1) % keys_.size();
  --keyCount_;
  return true;
}

void ConsoleSurface::Take(const INPUT_RECORD& record) {
  if (record.EventType == KEY_EVENT) {
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    const auto unit = static_cast<char16_t>(k.uChar.UnicodeChar);
    ConsoleKeyEvent e{k.bKeyDown != 0, k.wVirtualKeyCode, k.wVirtualScanCode,
                      k.bKeyDown ? JoinHalves(&heldHalf_, unit) : unit, k.dwControlKeyState};
    Key key;
    switch (PcKeyOf(e, page_, &key)) {
      case ConsoleKeyKind::kKey:
        for (int i = 0; i < std::max<int>(1, k.wRepeatCount); ++i) Queue(key);
        break;
      case ConsoleKeyKind::kBreak:
        breakPending_ = true;
        break;
      case ConsoleKeyKind::kNone:
        break;
    }
  } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    CheckSize();
  } else if (record.EventType == MOUSE_EVENT &&
             (record.Event.MouseEvent.dwEventFlags & MOUSE_WHEELED) != 0) {
    const int delta = static_cast<SHORT>(HIWORD(record.Event.MouseEvent.dwButtonState));
    const int notches = std::max(1, std::abs(delta) / WHEEL_DELTA);
    for (int i = 0; i < notches * kLinesPerNotch; ++i)
      Queue(Ext(delta > 0 ? scan::kUp : scan::kDown));
  }
}

// Reads every event waiting on the console, without waiting.
void ConsoleSurface::ReadInput() {
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(in_, &waiting) || waiting == 0) return;
    INPUT_RECORD records[32];
    DWORD got = 0;
    if (!ReadConsoleInputW(in_, records, std::min<DWORD>(waiting, 32), &got) || got == 0) return;
    for (DWORD i = 0; i < got; ++i) Take(records[i]);
  }
}

// Waits up to `ms` for input or a control event; true when one came.
bool ConsoleSurface::Wait(DWORD ms) {
  HANDLE handles[2] = {in_, g_wake};
  return WaitForMultipleObjects(2, handles, FALSE, ms) != WAIT_TIMEOUT;
}

InputEvent ConsoleSurface::TakePending(bool resize) {
  if (InterlockedExchange(&g_break, 0) != 0) breakPending_ = true;
  ResetEvent(g_wake);
  if (g_closed != 0) return InputEvent::kHangup;
  if (breakPending_) {
    breakPending_ = false;
    broke_ = true;
    return InputEvent::kBreak;
  }
  if (resize && resizePending_) {
    resizePending_ = false;
    return InputEvent::kResize;
  }
  return InputEvent::kKey;
}

bool ConsoleSurface::PollKey(Key* key) {
  if (!active_) return false;
  ReadInput();
  return Dequeue(key);
}

InputEvent ConsoleSurface::WaitKey(Key* key) {
  if (!active_) Activate();
  for (;;) {
    ReadInput();
    InputEvent e = TakePending(false);
    if (e != InputEvent::kKey) return e;
    // Keys typed before a resize was noticed come first, for the layout they were typed at.
    if (Dequeue(key)) return InputEvent::kKey;
    e = TakePending(true);
    if (e != InputEvent::kKey) return e;
    Wait(kSizePollMs);
    CheckSize();
  }
}

bool ConsoleSurface::Delay(int ms) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(std::max(ms, 0));
  for (;;) {
    ReadInput();
    CheckSize();
    if (g_break != 0 || g_closed != 0 || breakPending_ || resizePending_) return false;
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return true;
    Wait(static_cast<DWORD>(std::min<ULONGLONG>(end - now, kSizePollMs)));
  }
}

InputEvent ConsoleSurface::TakeSignal() {
  if (active_) {
    ReadInput();
    CheckSize();
  }
  return TakePending(true);
}

void ConsoleSurface::Finish() {
  if (!open_) return;
  open_ = false;
  if (active_) {
    SetConsoleActiveScreenBuffer(out_);
    if (screen_ != out_) CloseHandle(screen_);
    screen_ = INVALID_HANDLE_VALUE;
    active_ = false;
  }
  SetConsoleCursorInfo(out_, &savedCursor_);
  SetConsoleMode(in_, savedInMode_);
  SetConsoleMode(out_, savedOutMode_);
  SetConsoleTextAttribute(out_, savedAttributes_);
  SetConsoleCtrlHandler(OnControl, FALSE);
  if (broke_) WriteConsoleText(out_, "^C\n");
  if (!owedText_.empty()) WriteConsoleText(out_, owedText_);
  owedText_.clear();
  SetEvent(g_finished);
}

}  // namespace folio
