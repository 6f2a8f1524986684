// The console layer and screen services over a Surface: cells, window, cursor, keys.
#include "screen/console.h"

#include <algorithm>
#include <cstring>

namespace folio {
namespace {

// Marks the cell screen as in use: from here on the surface shows the cells.
void Touch(Console& con) {
  con.active = true;
  con.dirty = true;
}

void Present(Console& con) {
  if (con.active && con.dirty) {
    con.surface->Present(con.screen, con.cursor);
    con.dirty = false;
  }
}

// After cells index..end-1 were written: a half of a two-column character whose other half
// was written over is blanked, so that no half is ever shown alone and the columns after
// it stay where they are.
void MendHalves(Console& con, int index, int end) {
  Cell* c = con.screen.cells.data();
  const int count = con.screen.CellCount();
  auto blank = [](Cell& cell) { cell = Cell{' ', cell.attr}; };
  for (int at : {index, end}) {
    if (at <= 0 || at >= count) continue;
    if (c[at - 1].kind == kWideLeftCell && c[at].kind != kWideRightCell) blank(c[at - 1]);
    if (c[at].kind == kWideRightCell && c[at - 1].kind != kWideLeftCell) blank(c[at]);
  }
}

// Console output of one byte at the cursor, wrapping and scrolling in the window.
void PutConsoleByte(Console& con, uint8_t c);

void NewLine(Console& con) {
  con.cursor.col = con.winX1;
  if (con.cursor.row < con.winY2) {
    ++con.cursor.row;
  } else {
    // Scroll the window up by one: the top row is lost, the bottom row blanked.
    int keepRow = con.cursor.row;
    con.cursor.row = con.winY1;
    DeleteLine(con);
    con.cursor.row = keepRow;
  }
  con.dirty = true;
}

void PutConsoleByte(Console& con, uint8_t c) {
  if (c == kBell) {
    Present(con);
    con.surface->Bell();
    return;
  }
  if (!con.active) {
    // Before the cell screen is in use the text goes where the user reads it afterwards.
    char ch = static_cast<char>(c);
    con.surface->WriteText(std::string_view(&ch, 1));
    return;
  }
  if (con.cursor.col > con.winX2) NewLine(con);
  con.screen.At(con.cursor.col, con.cursor.row) = Cell{c, con.ConsoleAttr};
  const int index = (con.cursor.row - 1) * kColumns + con.cursor.col - 1;
  MendHalves(con, index, index + 1);
  ++con.cursor.col;
  con.dirty = true;
}

void AfterConsoleWrite(Console& con) { CheckSignals(con); }

}  // namespace

void InitConsole(Console& con, Surface* surface) {
  con.surface = surface;
  // Only the rows that are or were in use are cleared: the cells past them were never
  // written, and leaving them alone keeps them out of memory.
  const int used = std::clamp(con.screen.rows, 0, kMaxRows);
  con.screen.rows = std::clamp(surface->Rows(), 1, kMaxRows);
  con.ScreenRows = con.screen.rows;
  std::fill_n(con.screen.cells.begin(), std::max(used, con.screen.rows) * kColumns,
              Cell{' ', 0x07});
  con.startAttr = 0x07;
  con.ConsoleAttr = con.startAttr;
  con.cursor.visible = true;
  SetTextWindow(con, 1, 1, kColumns, con.screen.rows);
  con.pendingScan = -1;
  con.active = false;
  con.dirty = true;
}

void InitScreenServices(Console& con) { con.colour = con.surface->Colour(); }

void UseCodePage(Console& con, const CodePage* page) { con.surface->SetCodePage(page); }

bool ColourScreen(const Console& con) { return con.colour; }

String255 FillString(char ch, int n) {
  String255 s;
  n = std::clamp(n, 0, 255);
  for (int i = 0; i < n; ++i) s.data[i] = ch;
  s.len = n;
  return s;
}

String255 UpperCaseCopy(std::string_view s) {
  String255 r(s);
  for (int i = 0; i < r.len; ++i)
    r.data[i] = static_cast<char>(UpperCase(static_cast<uint8_t>(r.data[i])));
  return r;
}

namespace {
// The cell index of (col, row) and the number of cells from it to the end of the screen;
// cells that would fall past the last cell of the screen are dropped.
int Room(const Console& con, int col, int row, int* index) {
  *index = (row - 1) * kColumns + (col - 1);
  if (col < 1 || row < 1 || *index >= con.screen.CellCount()) return 0;
  return con.screen.CellCount() - *index;
}
}  // namespace

void WriteAt(Console& con, int col, int row, uint8_t attr, std::string_view s) {
  if (s.empty()) return;
  int index;
  int n = std::min<int>(Room(con, col, row, &index), static_cast<int>(s.size()));
  for (int i = 0; i < n; ++i) con.screen.cells[index + i] = Cell{static_cast<uint8_t>(s[i]), attr};
  MendHalves(con, index, index + n);
  Touch(con);
}

void WriteCells(Console& con, int col, int row, const Cell* cells, int n) {
  int index;
  n = std::min(Room(con, col, row, &index), n);
  if (n <= 0) return;
  std::copy_n(cells, n, &con.screen.cells[index]);
  MendHalves(con, index, index + n);
  Touch(con);
}

void WriteChars(Console& con, int col, int row, std::string_view s) {
  int index;
  int n = std::min<int>(Room(con, col, row, &index), static_cast<int>(s.size()));
  for (int i = 0; i < n; ++i) {
    con.screen.cells[index + i].ch = static_cast<uint8_t>(s[i]);
    con.screen.cells[index + i].kind = kCp437Cell;
  }
  MendHalves(con, index, index + n);
  if (n > 0) Touch(con);
}

void FillAt(Console& con, int col, int row, uint8_t attr, uint8_t ch, int n) {
  if (n <= 0) return;
  int index;
  n = std::min(Room(con, col, row, &index), n);
  if (n <= 0) {
    Touch(con);
    return;
  }
  std::fill_n(&con.screen.cells[index], n, Cell{ch, attr});
  MendHalves(con, index, index + n);
  Touch(con);
}

void WriteAttrRun(Console& con, int col, int row, uint8_t attr, int n) {
  int index;
  n = std::min(Room(con, col, row, &index), n);
  for (int i = 0; i < n; ++i) con.screen.cells[index + i].attr = attr;
  if (n > 0) Touch(con);
}

void SetTextWindow(Console& con, int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > kColumns || y2 > con.screen.rows || x1 > x2 || y1 > y2) return;
  con.winX1 = x1;
  con.winY1 = y1;
  con.winX2 = x2;
  con.winY2 = y2;
  con.cursor.col = x1;
  con.cursor.row = y1;
  con.dirty = true;
}

namespace {
// Moves rows from..to (screen rows, inclusive) of the window's columns by one row in
// `delta` direction and blanks the freed row in ConsoleAttr.
void ShiftRows(Console& con, int from, int to, int delta) {
  int width = con.winX2 - con.winX1 + 1;
  auto rowStart = [&](int row) { return &con.screen.At(con.winX1, row); };
  if (width == kColumns && to > from) {
    // Full-width rows follow each other in the buffer: the block moves in one go.
    Cell* dst = rowStart(delta < 0 ? from : from + 1);
    const Cell* src = rowStart(delta < 0 ? from + 1 : from);
    std::memmove(dst, src, sizeof(Cell) * kColumns * static_cast<size_t>(to - from));
    std::fill_n(rowStart(delta < 0 ? to : from), width, Cell{' ', con.ConsoleAttr});
  } else if (delta < 0) {
    for (int r = from; r < to; ++r) std::copy_n(rowStart(r + 1), width, rowStart(r));
    std::fill_n(rowStart(to), width, Cell{' ', con.ConsoleAttr});
  } else {
    for (int r = to; r > from; --r) std::copy_n(rowStart(r - 1), width, rowStart(r));
    std::fill_n(rowStart(from), width, Cell{' ', con.ConsoleAttr});
  }
  Touch(con);
  if (width == kColumns && to > from) con.surface->Scrolled(from, to, delta);
}
}  // namespace

void InsertLine(Console& con) { ShiftRows(con, con.cursor.row, con.winY2, +1); }
void DeleteLine(Console& con) { ShiftRows(con, con.cursor.row, con.winY2, -1); }

void SetCursorPos(Console& con, int col, int row) {
  int c = con.winX1 + col - 1, r = con.winY1 + row - 1;
  if (col < 1 || row < 1 || c > con.winX2 || r > con.winY2) return;
  con.cursor.col = c;
  con.cursor.row = r;
  con.dirty = true;
}

int CursorColumn(const Console& con) { return con.cursor.col - con.winX1 + 1; }
int CursorRow(const Console& con) { return con.cursor.row - con.winY1 + 1; }

void CursorOn(Console& con) {
  con.cursor.visible = true;
  Touch(con);
}

void CursorOff(Console& con) {
  con.cursor.visible = false;
  Touch(con);
}

void Bell(Console& con) { ConsoleWrite(con, kBell); }

void ConsoleWrite(Console& con, char c) {
  PutConsoleByte(con, static_cast<uint8_t>(c));
  AfterConsoleWrite(con);
}

void ConsoleWrite(Console& con, std::string_view s) {
  for (char c : s) PutConsoleByte(con, static_cast<uint8_t>(c));
  AfterConsoleWrite(con);
}

void ConsoleWriteNumber(Console& con, long value, int width) {
  char digits[24];
  int n = 0;
  bool negative = value < 0;
  unsigned long u = negative ? 0UL - static_cast<unsigned long>(value) : value;
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (negative) digits[n++] = '-';
  for (int i = n; i < width; ++i) PutConsoleByte(con, ' ');
  while (n > 0) PutConsoleByte(con, static_cast<uint8_t>(digits[--n]));
  AfterConsoleWrite(con);
}

void ConsoleWriteLn(Console& con) {
  if (con.active) {
    NewLine(con);
  } else {
    con.surface->WriteText("\n");
  }
  AfterConsoleWrite(con);
}

namespace {
// Queues a key from the surface as bytes: an extended key leaves its scan code pending.
uint8_t TakeKey(Console& con, Key key) {
  if (key.extended) {
    con.pendingScan = key.code;
    return 0;
  }
  if (key.trail != 0) con.pendingScan = key.trail;  // a two-column character's second byte
  return key.code;
}

// Lets the viewer lay the screen out again for a resize noted meanwhile, until no resize
// is pending: one that comes while the screen is drawn again (a console write takes the
// surface's signals) is followed too, before the wait for a key or the rest of a pause.
void FollowResize(Console& con) {
  while (con.resizePending && con.onResize != nullptr) con.onResize(con.onResizeContext);
}
}  // namespace

bool KeyAvailable(Console& con) {
  if (con.pendingScan >= 0 || con.bufferedKey) return true;
  Present(con);
  Key key;
  if (con.surface->PollKey(&key)) {
    con.bufferedKey = true;
    con.buffered = key;
    return true;
  }
  CheckSignals(con);
  return false;
}

uint8_t ReadKeyByte(Console& con) {
  uint8_t result;
  if (con.pendingScan >= 0) {
    result = static_cast<uint8_t>(con.pendingScan);
    con.pendingScan = -1;
  } else if (con.bufferedKey) {
    con.bufferedKey = false;
    result = TakeKey(con, con.buffered);
  } else {
    for (;;) {
      FollowResize(con);
      Present(con);
      Key key;
      InputEvent e = con.surface->WaitKey(&key);
      if (e == InputEvent::kKey) {
        result = TakeKey(con, key);
        break;
      }
      HandleEvent(con, e);
    }
  }
  CheckSignals(con);
  return result;
}

uint8_t GetKey(Console& con) {
  // KeyAvailable's wait is the surface's blocking WaitKey inside ReadKeyByte: the idle
  // reader sleeps in the kernel instead of polling.
  uint8_t b = ReadKeyByte(con);
  if (b == 0) {
    con.ExtendedKey = true;
    return ReadKeyByte(con);
  }
  con.ExtendedKey = false;
  return b;
}

bool WaitForKey(Console& con) {
  if (con.pendingScan >= 0 || con.bufferedKey) return true;
  for (;;) {
    if (con.resizePending) return false;
    Present(con);
    Key key;
    InputEvent e = con.surface->WaitKey(&key);
    if (e == InputEvent::kKey) {
      con.bufferedKey = true;
      con.buffered = key;
      return true;
    }
    HandleEvent(con, e);
  }
}

void DelayMs(Console& con, int ms) {
  const long end = con.surface->ClockMs() + ms;
  for (long left = ms; left > 0; left = end - con.surface->ClockMs()) {
    Present(con);
    const bool whole = con.surface->Delay(static_cast<int>(left));
    CheckSignals(con);
    // Only a resize goes on with the rest of the pause; it never cuts a message short.
    if (whole || !con.resizePending) return;
    FollowResize(con);
  }
}

void ResizeConsole(Console& con, int rows) {
  // The rows in use before and after: nothing past them was ever written.
  const int used = std::clamp(con.screen.rows, 0, kMaxRows);
  con.screen.rows = std::clamp(rows, 1, kMaxRows);
  std::fill_n(con.screen.cells.begin(), std::max(used, con.screen.rows) * kColumns,
              Cell{' ', con.startAttr});
  SetTextWindow(con, 1, 1, kColumns, con.screen.rows);
  con.resizePending = false;
  Touch(con);
}

void EnableBrightBackgrounds(Console& con) {
  if (!con.colour) return;
  con.surface->SetBrightBackgrounds(true);
  con.dirty = true;
}

void RestoreBlinking(Console& con) {
  if (!con.colour) return;
  con.surface->SetBrightBackgrounds(false);
  con.dirty = true;
}

void Sync(Console& con) { Present(con); }

void ExitProgram(Console& con, int code) {
  Present(con);
  throw ProgramExit{code};
}

void HandleEvent(Console& con, InputEvent e) {
  switch (e) {
    case InputEvent::kKey:
      return;
    case InputEvent::kResize:
      con.resizePending = true;
      return;
    case InputEvent::kHangup:
      ExitProgram(con, con.surface->HangupStatus());
    case InputEvent::kBreak: {
      // The break request: the keyboard buffer is emptied, "^C" and a line end are
      // written at the console cursor, and the program ends with 255.
      con.pendingScan = -1;
      con.bufferedKey = false;
      Key k;
      while (con.surface->PollKey(&k)) {
      }
      for (char c : std::string_view("^C")) PutConsoleByte(con, static_cast<uint8_t>(c));
      if (con.active) NewLine(con);
      ExitProgram(con, 255);
    }
  }
}

void CheckSignals(Console& con) {
  for (;;) {
    InputEvent e = con.surface->TakeSignal();
    if (e == InputEvent::kKey) return;
    HandleEvent(con, e);
  }
}

}  // namespace folio
