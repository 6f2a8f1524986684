// The terminal as a device: open, modes, size, writes that wait beside the signals.
#include "terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "terminal/signals.h"

namespace folio {
namespace {

// Without a controlling terminal: the terminal of a standard stream, opened anew by its
// name into `*fd`. What was tried, for the message when nothing could be opened.
std::string OpenStandardTerminal(int flags, int* fd) {
  static constexpr const char* kStreams[] = {"standard input", "standard output", "standard error"};
  std::string tried;
  int unnamed[3], nameless = 0;
  for (int s = 0; s <= 2 && *fd < 0; ++s) {
    if (!isatty(s)) continue;
    const char* name = ttyname(s);
    if (name == nullptr) {
      unnamed[nameless++] = s;
      continue;
    }
    *fd = open(name, flags);
    if (*fd < 0) tried += std::string(", ") + name + " (" + std::strerror(errno) + ")";
  }
  if (tried.empty() && nameless == 0) tried += "; no standard stream is a terminal";
  for (int i = 0; i < nameless; ++i)
    tried += std::string(i == 0 ? "; " : i + 1 == nameless ? " and " : ", ") + kStreams[unnamed[i]];
  if (nameless > 0)
    tried += nameless == 1 ? " is a terminal with no name under /dev"
                           : " are terminals with no name under /dev";
  return tried;
}

}  // namespace

bool Tty::Open(const char* path, std::string* err) {
  // Non-blocking, so that a terminal that stops taking output never holds the reader: its
  // writes wait in poll, beside the signals.
  constexpr int kFlags = O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  fd = open(path, kFlags);
  std::string tried = std::string(path) + " (" + std::strerror(errno) + ")";
  if (fd < 0 && std::strcmp(path, "/dev/tty") == 0) tried += OpenStandardTerminal(kFlags, &fd);
  if (fd < 0) {
    *err = "no terminal could be opened: " + tried;
    return false;
  }
  if (tcgetattr(fd, &saved) != 0) {
    *err = std::string(path) + " is not a terminal";
    Close();
    return false;
  }
  return true;
}

void Tty::Close() {
  if (fd >= 0) close(fd);
  fd = -1;
}

void Tty::EnterRawMode() const {
  termios t = saved;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

void Tty::RestoreModes() const { tcsetattr(fd, TCSANOW, &saved); }

bool Tty::ReadSize(int* rows, int* cols) const {
  winsize ws = {};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  *rows = ws.ws_row;
  *cols = ws.ws_col;
  return true;
}

void Tty::WaitForForeground() const {
  for (int i = 0; i < 200; ++i) {
    pid_t foreground = tcgetpgrp(fd);
    if (foreground <= 0 || foreground == getpgrp()) break;
    usleep(1000);
  }
}

int Tty::SuspendChar() const {
  if (!(saved.c_lflag & ISIG) || saved.c_cc[VSUSP] == _POSIX_VDISABLE) return -1;
  return saved.c_cc[VSUSP];
}

bool Tty::Write(const char* data, size_t n, int waitMs) const {
  const long deadline = NowMs() + waitMs;
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w > 0) {
      data += w;
      n -= static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) return false;
    // The terminal takes nothing now (flow control, a stalled connection): wait for it,
    // until a signal comes or for the time given.
    if (waitMs < 0 && SignalWaiting()) return false;
    const long left = deadline - NowMs();
    if (waitMs >= 0 && left <= 0) return false;
    pollfd p[2] = {{fd, POLLOUT, 0}, {waitMs < 0 ? SignalFd() : -1, POLLIN, 0}};
    poll(p, 2, waitMs < 0 ? -1 : static_cast<int>(left));
  }
  return true;
}

}  // namespace folio
