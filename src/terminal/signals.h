// The signals that reach the reader: turned into bytes on a self-pipe that the surface
// waits on, the way back to the terminal's modes for those that end it abnormally, and
// stopping and continuing.
#pragma once

#include <cstddef>
#include <string>

#include "terminal/tty.h"

namespace folio {

/// Catches the signals the reader acts on (their bytes go to `SignalFd`: a break, a resize,
/// a stop, a continue, and every other signal that would end it) and those that end it
/// abnormally (the handler gives `tty` back first), and ignores SIGXFSZ. A signal ignored
/// by whoever started the reader stays ignored. False with a reason when the pipe cannot
/// be made.
bool CatchSignals(const Tty& tty, std::string* err);
/// Puts every handler back as it was and closes the pipe.
void ReleaseSignals();
/// The read end of the self-pipe, to wait on beside the terminal.
int SignalFd();
/// Whether a signal has arrived that `NextSignal` has not given yet (cheap: no system call).
bool SignalWaiting();
/// The next signal caught, or 0 when there is none.
int NextSignal();
/// What the handler of a fatal signal writes to leave the full-screen mode (empty: nothing).
void SetEmergencyLeave(const char* bytes, size_t n);
/// A function the handler of a fatal signal calls once the terminal is given back, before
/// the signal ends the program: it may call only what a signal handler may (nullptr: none).
void SetFatalCleanup(void (*cleanup)());
/// Whether SIGTSTP was ignored when the reader started: then stopping is not wanted.
bool StopIgnored();
/// Stops the process as the default SIGTSTP does, until SIGCONT (not at all in an orphaned
/// group). True when the SIGCONT that ended the stop has arrived, so that its byte on the
/// pipe is not taken for a stop by someone else.
bool StopProcess();

}  // namespace folio
