// The terminal as a device: opening it, its modes and size, and writing to it.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>

#include "screen/clock.h"

namespace folio {

/// The terminal the reader runs on and the modes it was found in.
struct Tty {
  int fd = -1;
  termios saved{};

  /// Opens `path`; for "/dev/tty" without a controlling terminal, the terminal on a
  /// standard stream. False with a one-line reason in `*err` that names what was tried.
  bool Open(const char* path, std::string* err);
  void Close();
  /// Raw input (every key as it comes, Ctrl-C and Ctrl-Z too), no echo, and output exactly
  /// as written: a line feed only moves down, as the frame writer's cursor motion expects.
  void EnterRawMode() const;
  /// The modes as they were found. At once, without waiting for the output to drain: the
  /// bytes written before were processed as they were written.
  void RestoreModes() const;
  /// The window size; false when the terminal does not tell it.
  bool ReadSize(int* rows, int* cols) const;
  /// A job-control shell hands the terminal to a new job just after starting it: waits a
  /// moment for that, so that setting the modes does not stop the reader as a background
  /// job (which it then rightly does when it really runs in the background).
  void WaitForForeground() const;
  /// The terminal's suspend character, or -1 when it has none.
  int SuspendChar() const;
  /// Writes all of `data`, waiting while the terminal takes nothing: for at most `waitMs`
  /// in all, or with -1 until a signal is waiting (the reader then acts on it). False when
  /// the rest was dropped (a signal, the time was up, the terminal is gone).
  bool Write(const char* data, size_t n, int waitMs = -1) const;
};

}  // namespace folio
