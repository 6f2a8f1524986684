// A program on a pseudo-terminal, read back through a terminal emulator: the harness of
// the end-to-end tests and of the terminal benchmarks.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace folio::e2e {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

/// How long a wait may take before it counts as failed. Generous on purpose, so that only
/// a hang reaches it: on a loaded machine, in a sanitizer build or under an emulator what
/// takes milliseconds may take seconds. It only decides when a test gives up, it is never
/// a measurement.
inline constexpr Millis kTimeout{60000};

/// A colour as the emulator holds it for a cell.
struct Colour {
  enum Kind : uint8_t { kDefault, kIndexed, kRgb };
  Kind kind = kDefault;
  int index = -1;               ///< the palette index when `kIndexed`
  uint8_t r = 0, g = 0, b = 0;  ///< the colour shown: `kRgb` as sent, `kIndexed` from the palette
  /// Default equals default, indexed compares the index, RGB compares the value.
  bool operator==(const Colour& o) const;
  std::string ToString() const;
};
Colour Indexed(int index);
Colour Rgb(uint8_t r, uint8_t g, uint8_t b);
Colour DefaultColour();

/// One screen cell.
struct Cell {
  std::string text;  ///< UTF-8; " " for a cell that holds nothing, "" for a wide glyph's right half
  Colour fg, bg;
  bool bold = false, underline = false, reverse = false, blink = false, italic = false;
};

/// The emulator's cursor.
struct Cursor {
  int col = 1, row = 1;  ///< 1-based
  bool visible = true;
  bool blink = true;
  int shape = 1;  ///< 1 block, 2 underline, 3 bar (the emulator's numbering)
};

/// How a child's process ended.
struct ExitStatus {
  bool exited = false;  ///< ended by exit(): `code` holds its status
  int code = -1;
  int signal = 0;  ///< ended by this signal
  std::string ToString() const;
};

/// Where one of the child's standard streams goes.
struct Redirect {
  enum Kind : uint8_t {
    kPty,   ///< the pseudo-terminal, as from an interactive shell
    kPipe,  ///< a pipe to the harness: output is collected, input written with WriteStdin
    kFile,  ///< the file at `path` (read for stdin; created or truncated for output)
  };
  Kind kind = kPty;
  std::string path;
};
inline Redirect OnPty() { return {Redirect::kPty, {}}; }
inline Redirect ToPipe() { return {Redirect::kPipe, {}}; }
inline Redirect ToFile(std::string path) { return {Redirect::kFile, std::move(path)}; }

/// What to run and how.
struct Options {
  std::vector<std::string> argv;  ///< argv[0] is looked up in PATH unless it holds a '/'
  /// Environment changes applied last; nullopt unsets the variable. Before them the child
  /// gets the harness's environment without the variables that describe a terminal or a
  /// locale, then TERM=xterm-256color and LANG=C.UTF-8.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  int cols = 80;
  int rows = 25;
  Redirect in = OnPty();
  Redirect out = OnPty();
  Redirect err =
      ToPipe();  ///< collected by default, so messages and sanitizer reports stay readable
  /// Questions the terminal answers itself instead of the emulator: the bytes the program
  /// sends, and the answer (empty: a terminal that does not answer that question).
  std::vector<std::pair<std::string, std::string>> answers;
};

/// Named keys. The bytes sent for them are the ones an xterm sends in the terminal's
/// current modes (cursor keys in application mode after the program asked for it), with
/// modifiers in the xterm form: CSI 1;m X and CSI n;m ~.
enum class TermKey : uint8_t {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kEnter,
  kTab,
  kBackspace,
  kEsc,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};
/// Modifier bits for Press and PressChar.
inline constexpr int kShift = 1;
inline constexpr int kAlt = 2;
inline constexpr int kCtrl = 4;
/// Function key n (1..12).
TermKey FKey(int n);

/// A child process on a new pseudo-terminal that is its controlling terminal, with the
/// terminal's output fed into an emulator (libvterm) whose screen the test reads.
/// Rows and columns are 1-based. Destroying it kills the child's process group.
class PtyTerm {
 public:
  PtyTerm();
  ~PtyTerm();
  PtyTerm(const PtyTerm&) = delete;
  PtyTerm& operator=(const PtyTerm&) = delete;

  /// Starts the child. False with `*err` set when the pty cannot be made, a redirect file
  /// cannot be opened or the program cannot be executed.
  bool Start(const Options& options, std::string* err);
  pid_t pid() const { return pid_; }

  // ---- input ----
  /// Sends raw bytes as typed on the terminal.
  void Send(std::string_view bytes);
  /// Sends a named key with modifiers (kShift | kAlt | kCtrl).
  void Press(TermKey key, int mods = 0);
  /// Sends a character key with modifiers: Alt gives ESC first, Ctrl a control code.
  void PressChar(char32_t c, int mods = 0);
  /// Writes to the child's stdin when it is a pipe; CloseStdin ends it.
  bool WriteStdin(std::string_view bytes);
  void CloseStdin();
  /// Feeds bytes straight into the emulator, as output from an earlier program (a shell
  /// prompt on the primary screen, say). Not counted in BytesOut.
  void Emulate(std::string_view bytes);

  // ---- waiting ----
  /// Reads whatever output is ready, without waiting.
  void Pump();
  /// Reads output until `ready()` holds (checked after every read, and every 10 ms) or the
  /// timeout passes. False on timeout, or when the child has ended and its last output does
  /// not satisfy it.
  bool WaitFor(const std::function<bool()>& ready, Millis timeout = kTimeout);
  /// WaitFor the text at (col, row).
  bool WaitForText(int col, int row, std::string_view text, Millis timeout = kTimeout);
  /// WaitFor the text anywhere on the screen.
  bool WaitForScreenText(std::string_view text, Millis timeout = kTimeout);
  /// Waits for the child to end, reading its output meanwhile, and reaps it. nullopt on
  /// timeout (the child is left running; the destructor kills it).
  std::optional<ExitStatus> WaitExit(Millis timeout = kTimeout);
  /// Bytes typed that the child has not read yet: those still held here and those in the
  /// terminal's input queue. Exact at 0 (the child has read everything typed); above it,
  /// bytes still on their way into the queue behind others may not be counted yet.
  size_t UnreadInput() const;
  /// Whether the child is still running (reaps it when it has ended).
  bool Running();
  /// While on (set before Start), every wait polls without sleeping, so that output is read
  /// the moment it arrives: timings then leave out how long this process takes to wake up.
  void SetBusyWait(bool on) { busy_wait_ = on; }

  // ---- the screen ----
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  Cell CellAt(int col, int row) const;
  /// The text of `width` cells from (col, row).
  std::string Text(int col, int row, int width) const;
  /// The text of a whole row.
  std::string Row(int row) const;
  /// Every row, one per line, for failure messages.
  std::string Screen() const;
  Cursor CursorState() const;
  bool AltScreen() const { return alt_screen_; }
  /// How often the program switched to the alternate screen.
  int AltScreenEntries() const { return alt_screen_entries_; }
  /// How often the terminal rang its bell.
  int Bells() const { return bells_; }

  // ---- what the program wrote ----
  /// Bytes the program wrote to the terminal so far.
  size_t BytesOut() const { return output_.size(); }
  /// Everything the program wrote to the terminal.
  const std::string& Output() const { return output_; }
  /// When the last terminal output arrived (the epoch before any).
  Clock::time_point LastOutputTime() const { return last_output_; }
  const std::string& Stdout() const { return stdout_; }
  const std::string& Stderr() const { return stderr_; }

  // ---- the terminal and the process ----
  /// Changes the terminal size, as a terminal window does: the emulator and the pty's
  /// window size; the kernel then signals SIGWINCH to the terminal's foreground group.
  void Resize(int cols, int rows);
  /// Stops the terminal's output as flow control does, so that the program's writes wait
  /// (`stopped` false starts it again).
  void StopOutput(bool stopped);
  /// Sends a signal to the child.
  bool Signal(int sig);
  /// Closes the terminal's master side, as when the terminal window is closed.
  void Hangup();
  /// The terminal's modes before the child started, and now (as `stty -g` would see them).
  const termios& InitialModes() const { return initial_modes_; }
  termios Modes() const;
  /// Kills the child's process group and reaps the child.
  void Kill();

 private:
  friend struct PtyTermCallbacks;
  void OnTermOutput(const char* bytes, size_t len);
  void OnProp(int prop, int value);
  void ReadMaster(bool waitForKernel = true);
  void ReadPipe(int* fd, std::string* sink);
  void FlushInput();
  bool Reap(int flags);
  void Drain();
  int PollOnce(int timeoutMs);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int cols_ = 80, rows_ = 25;
  int master_ = -1;
  int slave_ = -1;  // held open so output stays readable after the child ends
  int pidfd_ = -1;
  bool busy_wait_ = false;
  int master_events_ = -1;  // an epoll set of the master, edge-triggered, while busy waiting
  int stdin_pipe_ = -1, stdout_pipe_ = -1, stderr_pipe_ = -1;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  termios initial_modes_{};
  std::string pending_input_;
  std::string output_, stdout_, stderr_;
  Clock::time_point last_output_{};
  bool alt_screen_ = false;
  int alt_screen_entries_ = 0;
  int bells_ = 0;
  std::vector<std::pair<std::string, std::string>> answers_;
  bool cursor_visible_ = true;
  bool cursor_blink_ = true;
  int cursor_shape_ = 1;
};

/// The modes as `stty -g` prints them, for messages.
std::string ModesString(const termios& t);
/// Same flags, control characters and speeds.
bool SameModes(const termios& a, const termios& b);

}  // namespace folio::e2e
