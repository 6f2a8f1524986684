// The in-memory surface used by the tests.
#include "support/memory_surface.h"

namespace folio {

void MemorySurface::Type(std::string_view chars) {
  for (char c : chars) Press(Plain(static_cast<uint8_t>(c)));
}

void MemorySurface::Press(Key k) { script.push_back({InputEvent::kKey, k}); }

std::string MemorySurface::Row(int row) const {
  std::string s;
  for (int col = 1; col <= kColumns; ++col) s.push_back(static_cast<char>(shown.At(col, row).ch));
  return s;
}

void MemorySurface::Present(const CellBuffer& cells, const CursorState& cursor) {
  shown = cells;
  shownCursor = cursor;
  ++presents;
}

void MemorySurface::Take(const Scripted& s) {
  if (s.event == InputEvent::kResize) {
    rows = s.rows;
    cols = s.cols;
  }
}

// A front event that is not a key is consumed and left in signal for TakeSignal; the call returns
// false even when keys follow it.
bool MemorySurface::PollKey(Key* key) {
  if (script.empty() || script.front().event != InputEvent::kKey) {
    if (!script.empty()) {
      signal = script.front().event;
      Take(script.front());
      script.pop_front();
    }
    return false;
  }
  *key = script.front().key;
  script.pop_front();
  return true;
}

InputEvent MemorySurface::WaitKey(Key* key) {
  if (script.empty()) throw KeysExhausted{};
  // Copied, since the pop destroys the front element.
  Scripted s = script.front();
  script.pop_front();
  Take(s);
  *key = s.key;
  return s.event;
}

bool MemorySurface::Delay(int ms) {
  // Only the front event can cut a pause short: with afterMs 500 and ms 2000 the clock moves 500
  // and the result is false. An afterMs equal to ms does not interrupt.
  if (!script.empty() && script.front().afterMs >= 0 && script.front().afterMs < ms) {
    clockMs += script.front().afterMs;
    Take(script.front());
    signal = InputEvent::kResize;
    script.pop_front();
    return false;
  }
  clockMs += ms;
  return true;
}

InputEvent MemorySurface::TakeSignal() {
  InputEvent e = signal;
  // kKey stands for no pending signal, so a signal is handed out once.
  signal = InputEvent::kKey;
  return e;
}

}  // namespace folio
