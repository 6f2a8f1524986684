// The one clock of the reader's waits: milliseconds on a monotonic clock, for deadlines that
// a change of the system's time does not move.
#pragma once

#include <chrono>

namespace folio {

/// Milliseconds on the monotonic clock.
inline long NowMs() {
  using namespace std::chrono;
  return static_cast<long>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace folio
