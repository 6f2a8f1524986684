// The terminal surface: the renderer's output in one write per frame, terminfo key decoding
// from our own reads, blocking input on the terminal with a self-pipe for signals, and the
// way back.
#include "terminal/terminal_surface.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace folio {
namespace {

// Signals are turned into bytes on this pipe; the surface acts on them where it waits.
int g_sigPipe[2] = {-1, -1};
// Set with every byte put on the pipe, so a wait with no signal reads nothing from it.
volatile sig_atomic_t g_signalled = 0;
// How many SIGCONTs have arrived: tells whether a stop the reader asked for happened.
volatile sig_atomic_t g_continued = 0;

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
// Signals that end the program abnormally: the handler gives the terminal back first.
constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr int kCaughtCount = sizeof kCaught / sizeof kCaught[0];
constexpr int kFatalCount = sizeof kFatal / sizeof kFatal[0];
static_assert(kCaughtCount + kFatalCount <= 12, "room for every old handler");

// What the fatal-signal handler needs, prepared while nothing goes wrong.
int g_ttyFd = -1;
termios g_savedTermios;
bool g_haveSavedTermios = false;
char g_leaveSequence[256];
size_t g_leaveLength = 0;
struct sigaction g_oldFatal[kFatalCount];

// How long the rest of a key may take after its first byte: terminals send a key's bytes
// in one write, so a short wait tells Alt-x from Esc and still ends the reader at once on
// Esc.
constexpr int kEscDelayMs = 20;

void OnSignal(int sig) {
  int saved = errno;
  if (sig == SIGCONT) g_continued = g_continued + 1;
  unsigned char b = static_cast<unsigned char>(sig);
  if (g_sigPipe[1] >= 0) {
    ssize_t r = write(g_sigPipe[1], &b, 1);
    (void)r;
    g_signalled = 1;
  }
  errno = saved;
}

void OnFatal(int sig, siginfo_t* info, void*) {
  if (g_ttyFd >= 0) {
    ssize_t r = write(g_ttyFd, g_leaveSequence, g_leaveLength);
    (void)r;
    if (g_haveSavedTermios) tcsetattr(g_ttyFd, TCSANOW, &g_savedTermios);
  }
  for (int i = 0; i < kFatalCount; ++i)
    if (kFatal[i] == sig) sigaction(sig, &g_oldFatal[i], nullptr);
  // A fault happens again on return and reaches the old handler with its own details; a
  // signal that was sent is sent again.
  bool fault = info != nullptr && info->si_code > 0 && sig != SIGABRT && sig != SIGQUIT;
  if (!fault) raise(sig);
}

long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void WriteAll(int fd, const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Terminals that follow xterm in the modes the reader sets beyond terminfo.
bool XtermCompatible(const std::string& term, const TermCaps& caps) {
  for (const char* family : {"xterm", "tmux", "screen", "rxvt", "vte", "alacritty", "kitty", "foot",
                             "wezterm", "contour", "konsole", "gnome", "iterm", "mintty"})
    if (StartsWith(term, family)) return true;
  return !caps.xm.empty() || !caps.kmous.empty();
}

// Raw input (every key as it comes, Ctrl-C and Ctrl-Z too), no echo, and output exactly as
// written: a line feed only moves down, as the renderer's cursor motion expects.
termios RawModes(const termios& saved) {
  termios t = saved;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

bool TerminalSurface::Open(const TerminalOptions& options, std::string* err) {
  const char* path = options.ttyPath;
  fd_ = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0 && std::strcmp(path, "/dev/tty") == 0) {
    // No controlling terminal: a terminal on a standard stream still serves.
    for (int s = 0; s <= 2 && fd_ < 0; ++s)
      if (isatty(s)) fd_ = open(ttyname(s), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  if (fd_ < 0) {
    *err = std::string("cannot open the terminal ") + path + ": " + std::strerror(errno);
    return false;
  }
  haveTermios_ = tcgetattr(fd_, &savedTermios_) == 0;
  if (!haveTermios_) {
    *err = std::string(path) + " is not a terminal";
    close(fd_);
    fd_ = -1;
    return false;
  }

  // The terminal type: $TERM, or when that is unset or unknown, a basic xterm or ANSI one.
  const char* wanted = options.term != nullptr ? options.term : std::getenv("TERM");
  const char* candidates[] = {wanted, "xterm-256color", "xterm", "ansi"};
  bool found = false;
  for (const char* name : candidates) {
    if (name == nullptr || *name == '\0') continue;
    if (LoadTermCaps(name, &caps_)) {
      termName_ = name;
      found = true;
      break;
    }
  }
  if (!found) {
    *err = "no terminal description found for TERM=" + std::string(wanted ? wanted : "") +
           " (nor xterm or ansi)";
    close(fd_);
    fd_ = -1;
    return false;
  }
  if (caps_.cup.empty()) {
    *err = "TERM=" + termName_ + " cannot move the cursor; folio needs a full-screen terminal";
    close(fd_);
    fd_ = -1;
    return false;
  }
  // Colours: what terminfo says, or 24-bit colour where the terminal announces it.
  const char* noColour = std::getenv("NO_COLOR");
  const char* colorTerm = std::getenv("COLORTERM");
  bool truecolour = colorTerm != nullptr && (strcasecmp(colorTerm, "truecolor") == 0 ||
                                             strcasecmp(colorTerm, "24bit") == 0);
  bool canColour =
      truecolour || (caps_.colors >= 8 && (!caps_.setaf.empty() || !caps_.setf.empty()));
  colour_ = canColour && (noColour == nullptr || *noColour == '\0');
  ReadSize();
  if (rows_ <= 0 || cols_ <= 0) {
    rows_ = std::max(caps_.lineCount, 24);
    cols_ = std::max(caps_.columnCount, 80);
  }

  const char* codeset = nl_langinfo(CODESET);
  bool xterm = XtermCompatible(termName_, caps_);
  settings_ = RenderSettings{};
  settings_.colour = colour_;
  settings_.truecolour = colour_ && truecolour;
  settings_.unicode = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  settings_.wheel = xterm;
  settings_.cursorShape = !caps_.ss.empty() || StartsWith(termName_, "xterm");
  renderer_.Configure(caps_, settings_);
  renderer_.SetSink(&TerminalSurface::WriteOut, this);
  renderer_.SetSize(rows_, cols_);

  if ((savedTermios_.c_lflag & ISIG) && savedTermios_.c_cc[VSUSP] != _POSIX_VDISABLE)
    decode_.suspendChar = savedTermios_.c_cc[VSUSP];
  BuildKeyMap();

  if (pipe2(g_sigPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    *err = std::string("cannot prepare for signals: ") + std::strerror(errno);
    close(fd_);
    fd_ = -1;
    return false;
  }
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < kCaughtCount; ++i) {
    // A signal ignored by whoever started the reader (nohup, a background job) stays so.
    sigaction(kCaught[i], nullptr, &oldActions_[i]);
    ignoredSignal_[i] = oldActions_[i].sa_handler == SIG_IGN;
    if (!ignoredSignal_[i]) sigaction(kCaught[i], &sa, nullptr);
  }
  struct sigaction fatal = {};
  fatal.sa_sigaction = OnFatal;
  fatal.sa_flags = SA_SIGINFO;
  sigemptyset(&fatal.sa_mask);
  for (int i = 0; i < kFatalCount; ++i) sigaction(kFatal[i], &fatal, &g_oldFatal[i]);
  g_savedTermios = savedTermios_;
  g_haveSavedTermios = haveTermios_;
  g_leaveLength = 0;
  g_ttyFd = fd_;

  owedText_.reserve(512);
  open_ = true;
  return true;
}

void TerminalSurface::ReadSize() {
  winsize ws = {};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
  }
}

// The renderer and the fatal-signal handler follow a new size.
void TerminalSurface::NoteSize() {
  renderer_.SetSize(rows_, cols_);
  if (active_) g_leaveLength = renderer_.EmergencyLeave(g_leaveSequence, sizeof g_leaveSequence);
}

int TerminalSurface::Rows() { return std::min(rows_, kMaxRows); }

void TerminalSurface::WriteOut(void* self, const char* data, size_t size) {
  auto* s = static_cast<TerminalSurface*>(self);
  if (!s->hungUp_ && s->fd_ >= 0) WriteAll(s->fd_, data, size);
}

// Enters the full-screen mode: raw input, then the renderer's way in (sent with the first
// frame).
void TerminalSurface::Activate() {
  if (active_ || !open_ || finished_ || hungUp_) return;
  // A job-control shell hands the terminal to a new job just after starting it: wait a
  // moment for that, so that setting the modes does not stop the reader as a background
  // job (which it then rightly does when it really runs in the background).
  for (int i = 0; i < 200; ++i) {
    pid_t foreground = tcgetpgrp(fd_);
    if (foreground <= 0 || foreground == getpgrp()) break;
    usleep(1000);
  }
  termios raw = RawModes(savedTermios_);
  tcsetattr(fd_, TCSADRAIN, &raw);
  active_ = true;
  renderer_.Enter();
  g_leaveLength = renderer_.EmergencyLeave(g_leaveSequence, sizeof g_leaveSequence);
}

// Every terminfo key the reader knows, then the xterm forms terminfo left out.
void TerminalSurface::BuildKeyMap() {
  keys_.Clear();
  for (size_t i = 0; i < std::size(kCapKeys); ++i)
    if (!caps_.keys[i].empty()) keys_.Add(caps_.keys[i].c_str(), kCapKeys[i].key);
  AddXtermSequences(&keys_);
}

void TerminalSurface::Present(const CellBuffer& cells, const CursorState& cursor) {
  if (!open_ || finished_ || hungUp_) return;
  if (!active_) {
    Activate();
    if (!active_) return;
  }
  renderer_.Frame(cells, cursor);
}

void TerminalSurface::Scrolled(int top, int bottom, int delta) {
  if (active_ && !hungUp_) renderer_.Scrolled(top, bottom, delta);
}

void TerminalSurface::SetBrightBackgrounds(bool on) { renderer_.SetBrightBackgrounds(on); }

void TerminalSurface::Bell() {
  if (!open_ || finished_ || hungUp_) return;
  const std::string& bel = caps_.bel.empty() ? std::string("\a") : caps_.bel;
  WriteAll(fd_, bel.data(), bel.size());
}

void TerminalSurface::WriteText(std::string_view text) {
  if (!open_ || finished_) return;
  if (active_) {
    owedText_.append(text);
  } else {
    WriteAll(fd_, text.data(), text.size());
  }
}

void TerminalSurface::NoteHangup(int status) {
  if (!hangupNoted_) {
    hangupNoted_ = true;
    hangupStatus_ = status;
  }
  if (status == 1) {
    hungUp_ = true;
    renderer_.Discard();
  }
}

void TerminalSurface::DrainSignals() {
  if (g_sigPipe[0] < 0 || !g_signalled) return;
  // Cleared before the pipe is read: a signal from here on sets it again.
  g_signalled = 0;
  unsigned char buf[32];
  ssize_t n;
  while ((n = read(g_sigPipe[0], buf, sizeof buf)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      switch (buf[i]) {
        case SIGINT:
          breakPending_ = true;
          break;
        case SIGTERM:
        case SIGHUP:
          NoteHangup(128 + buf[i]);
          break;
        case SIGWINCH: {
          int oldRows = rows_, oldCols = cols_;
          ReadSize();
          if (rows_ != oldRows || cols_ != oldCols) {
            NoteSize();
            resizePending_ = true;
          }
          break;
        }
        case SIGTSTP:
          Suspend();
          break;
        case SIGCONT:
          // After a stop that was not ours (SIGSTOP): the screen may have been written over.
          if (resumed_) {
            resumed_ = false;
          } else if (active_ && !hungUp_) {
            Resume();
          }
          break;
        default:
          break;
      }
    }
  }
}

// Gives the terminal back, stops, and on continuing takes it again and repaints.
void TerminalSurface::Suspend() {
  if (hungUp_) return;
  for (int i = 0; i < kCaughtCount; ++i)
    if (kCaught[i] == SIGTSTP && ignoredSignal_[i]) return;  // stopping is not wanted
  bool wasActive = active_;
  if (active_) renderer_.Leave();
  if (haveTermios_) tcsetattr(fd_, TCSADRAIN, &savedTermios_);
  struct sigaction dfl = {}, mine = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &mine);
  sig_atomic_t continued = g_continued;
  kill(getpid(), SIGTSTP);  // stops here until SIGCONT (not at all in an orphaned group)
  sigaction(SIGTSTP, &mine, nullptr);
  // The SIGCONT that ended this stop is handled here; one that comes later is not ours.
  resumed_ = g_continued != continued;
  if (wasActive) Resume();
}

void TerminalSurface::Resume() {
  int oldRows = rows_, oldCols = cols_;
  ReadSize();
  if (rows_ != oldRows || cols_ != oldCols) {
    NoteSize();
    resizePending_ = true;
  }
  termios raw = RawModes(savedTermios_);
  tcsetattr(fd_, TCSADRAIN, &raw);
  renderer_.Enter();
  renderer_.Repaint();
}

InputEvent TerminalSurface::TakePending(bool resize) {
  // A hangup stays reported: nothing more can happen on a terminal that has gone.
  if (hangupNoted_) return InputEvent::kHangup;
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

// Reads what the terminal has sent, waiting up to `timeoutMs` for it (0: not at all).
bool TerminalSurface::ReadMore(int timeoutMs) {
  if (hungUp_) return false;
  if (inputLength_ >= input_.size()) return true;
  pollfd p = {fd_, POLLIN, 0};
  int n = poll(&p, 1, timeoutMs);
  if (n <= 0) return false;
  if (!(p.revents & POLLIN)) {
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) NoteHangup(1);
    return false;
  }
  return ReadAvailable();
}

// Reads what poll has found waiting on the terminal.
bool TerminalSurface::ReadAvailable() {
  if (inputLength_ >= input_.size()) return true;
  ssize_t r = read(fd_, input_.data() + inputLength_, input_.size() - inputLength_);
  if (r > 0) {
    inputLength_ += static_cast<size_t>(r);
    return true;
  }
  // Readable with nothing to read is the end of the input: the terminal is gone.
  if (r == 0 || (errno != EINTR && errno != EAGAIN)) NoteHangup(1);
  return false;
}

TerminalSurface::ReadResult TerminalSurface::ReadKey(Key* key) {
  for (;;) {
    if (inputLength_ == 0 && !ReadMore(0)) return ReadResult::kNone;
    Decoded d;
    size_t used = 0;
    bool final = false;
    long deadline = -1;
    while (ScanInput(input_.data(), inputLength_, final || inputLength_ == input_.size(), keys_,
                     decode_, &d, &used) == Scan::kNeedMore) {
      // The rest of a key is on its way, or it was a lone Esc: wait a little for more.
      if (deadline < 0) deadline = NowMs() + kEscDelayMs;
      long left = deadline - NowMs();
      if (left <= 0 || !ReadMore(static_cast<int>(left))) final = true;
    }
    std::memmove(input_.data(), input_.data() + used, inputLength_ - used);
    inputLength_ -= used;
    switch (d.kind) {
      case Decoded::kKey:
        *key = d.key;
        return ReadResult::kKey;
      case Decoded::kBreak:
        breakPending_ = true;
        return ReadResult::kEvent;
      case Decoded::kSuspend:
        Suspend();
        return ReadResult::kEvent;
      case Decoded::kIgnore:
        break;
    }
  }
}

bool TerminalSurface::PollKey(Key* key) {
  if (!active_ || hungUp_ || finished_) return false;
  DrainSignals();
  return ReadKey(key) == ReadResult::kKey;
}

InputEvent TerminalSurface::WaitKey(Key* key) {
  if (!active_) {
    Activate();
    renderer_.Flush();
  }
  for (;;) {
    DrainSignals();
    InputEvent e = TakePending(false);
    if (e != InputEvent::kKey) return e;
    if (hungUp_ || !active_) {
      NoteHangup(1);
      continue;
    }
    // Keys typed before a resize was noticed come first, for the layout they were typed at.
    if (inputLength_ == 0 && resizePending_) ReadMore(0);
    if (inputLength_ > 0) {
      ReadResult r = ReadKey(key);
      if (r == ReadResult::kKey) return InputEvent::kKey;
      if (r == ReadResult::kEvent || hungUp_) continue;
    }
    e = TakePending(true);
    if (e != InputEvent::kKey) return e;
    // One wait for a key or a signal; what the terminal sent is read without asking again.
    pollfd p[2] = {{fd_, POLLIN, 0}, {g_sigPipe[0], POLLIN, 0}};
    int n = poll(p, 2, -1);
    if (n < 0) {
      if (errno != EINTR) NoteHangup(1);
      continue;
    }
    if (p[0].revents & POLLIN) {
      ReadAvailable();
    } else if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      NoteHangup(1);
    }
  }
}

bool TerminalSurface::Delay(int ms) {
  long deadline = NowMs() + std::max(ms, 0);
  for (;;) {
    DrainSignals();
    if (hangupNoted_ || breakPending_ || resizePending_) return false;
    long left = deadline - NowMs();
    if (left <= 0) return true;
    // Keys stay queued: the terminal is watched only for going away.
    pollfd p[2] = {{g_sigPipe[0], POLLIN, 0}, {active_ && !hungUp_ ? fd_ : -1, 0, 0}};
    int n = poll(p, 2, static_cast<int>(left));
    if (n > 0 && (p[1].revents & (POLLHUP | POLLERR))) NoteHangup(1);
  }
}

InputEvent TerminalSurface::TakeSignal() {
  if (!open_ || finished_) return InputEvent::kKey;
  DrainSignals();
  return TakePending(true);
}

void TerminalSurface::Finish() {
  if (!open_ || finished_) return;
  finished_ = true;
  if (active_) {
    if (hungUp_) {
      renderer_.Discard();
    } else {
      renderer_.Leave();
    }
    active_ = false;
  }
  g_ttyFd = -1;
  if (haveTermios_) tcsetattr(fd_, hungUp_ ? TCSANOW : TCSADRAIN, &savedTermios_);
  for (int i = 0; i < kCaughtCount; ++i) sigaction(kCaught[i], &oldActions_[i], nullptr);
  for (int i = 0; i < kFatalCount; ++i) sigaction(kFatal[i], &g_oldFatal[i], nullptr);
  close(g_sigPipe[0]);
  close(g_sigPipe[1]);
  g_sigPipe[0] = g_sigPipe[1] = -1;
  if (!hungUp_) {
    if (broke_) WriteAll(fd_, "^C\r\n", 4);
    if (!owedText_.empty()) WriteAll(fd_, owedText_.data(), owedText_.size());
  }
  close(fd_);
  fd_ = -1;
}

}  // namespace folio
