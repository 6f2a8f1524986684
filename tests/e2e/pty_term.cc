// The pseudo-terminal harness: spawning on a new controlling terminal, pumping output into
// libvterm, keys, waits, and reading the emulated screen back.
#include "e2e/pty_term.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "document/cp437.h"

// The harness's own environment as a null-terminated array of "NAME=value" strings. POSIX leaves
// the declaration to the program.
extern char** environ;

namespace folio::e2e {

namespace {

// Reads errno at the time of the call, so it has to run before anything else that could change
// errno, such as closing descriptors on an error path.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Variables that describe the terminal or the locale; a test states them itself.
bool Scrubbed(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "TERM",     "COLORTERM", "NO_COLOR",      "LANG",    "LANGUAGE", "COLUMNS", "LINES",
      "ESCDELAY", "TERMINFO",  "TERMINFO_DIRS", "TERMCAP", "TMUX",     "STY",     "VTE_VERSION"};
  // Covers the whole locale family by prefix, so LC_ALL and LC_CTYPE go without being listed. A
  // name shorter than three characters is fine: substr just returns what there is.
  if (name.substr(0, 3) == "LC_") return true;
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Builds the list in three layers: the inherited variables that pass Scrubbed, then the fixed TERM
// and LANG, then the test's changes. Each later layer replaces what an earlier one set.
std::vector<std::string> ChildEnvironment(const Options& o) {
  std::vector<std::pair<std::string, std::string>> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view kv(*e);
    size_t eq = kv.find('=');
    // Splits at the first '=', so "A=b=c" becomes the name "A" with the value "b=c". An entry
    // without any '=' is dropped.
    if (eq == std::string_view::npos || Scrubbed(kv.substr(0, eq))) continue;
    vars.emplace_back(std::string(kv.substr(0, eq)), std::string(kv.substr(eq + 1)));
  }
  auto set = [&](const std::string& name, const std::optional<std::string>& value) {
    // Removing before adding keeps one entry per name. With nullopt only the removal happens,
    // while an empty string still yields "NAME=".
    std::erase_if(vars, [&](const auto& v) { return v.first == name; });
    if (value) vars.emplace_back(name, *value);
  };
  set("TERM", "xterm-256color");
  set("LANG", "C.UTF-8");
  for (const auto& [name, value] : o.env) set(name, value);
  std::vector<std::string> env;
  for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
  return env;
}

// Close-on-exec keeps the descriptor itself out of the program. The copy that dup2 makes in the
// child does not carry that flag, so the stream survives the exec.
int OpenRedirect(const Redirect& r, bool input, std::string* err) {
  int fd = input ? open(r.path.c_str(), O_RDONLY | O_CLOEXEC)
                 : open(r.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) *err = Errno("cannot open " + r.path);
  return fd;
}

// Resetting to -1 makes a second close harmless and lets the other methods test `>= 0` to see
// whether a descriptor is open.
void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// ReadMaster and ReadPipe read until nothing is left, which on a blocking descriptor would hang
// instead of giving EAGAIN. The flags already set are kept.
void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

VTermKey ToVTermKey(TermKey k) {
  switch (k) {
    case TermKey::kUp:
      return VTERM_KEY_UP;
    case TermKey::kDown:
      return VTERM_KEY_DOWN;
    case TermKey::kLeft:
      return VTERM_KEY_LEFT;
    case TermKey::kRight:
      return VTERM_KEY_RIGHT;
    case TermKey::kHome:
      return VTERM_KEY_HOME;
    case TermKey::kEnd:
      return VTERM_KEY_END;
    case TermKey::kPgUp:
      return VTERM_KEY_PAGEUP;
    case TermKey::kPgDn:
      return VTERM_KEY_PAGEDOWN;
    case TermKey::kIns:
      return VTERM_KEY_INS;
    case TermKey::kDel:
      return VTERM_KEY_DEL;
    case TermKey::kEnter:
      return VTERM_KEY_ENTER;
    case TermKey::kTab:
      return VTERM_KEY_TAB;
    case TermKey::kBackspace:
      return VTERM_KEY_BACKSPACE;
    case TermKey::kEsc:
      return VTERM_KEY_ESCAPE;
    default:
      // Relies on kF1 to kF12 being consecutive and last in TermKey: kF3 lies 2 after kF1, so it
      // becomes function key 3. A new named key needs a case of its own above, or it lands here.
      return static_cast<VTermKey>(
          VTERM_KEY_FUNCTION(static_cast<int>(k) - static_cast<int>(TermKey::kF1) + 1));
  }
}

Colour FromVTerm(const VTermScreen* screen, VTermColor c, bool fg) {
  Colour out;
  // `c` is a union, and the conversion below overwrites it with RGB values. The default and
  // indexed tests and the palette index must therefore be read before it.
  bool is_default = fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c);
  if (is_default) {
    out.kind = Colour::kDefault;
  } else if (VTERM_COLOR_IS_INDEXED(&c)) {
    out.kind = Colour::kIndexed;
    out.index = c.indexed.idx;
  } else {
    out.kind = Colour::kRgb;
  }
  // Done for every kind, so r, g and b hold a displayable colour even for a default or indexed
  // cell, although comparison ignores them there.
  vterm_screen_convert_color_to_rgb(screen, &c);
  out.r = c.rgb.red;
  out.g = c.rgb.green;
  out.b = c.rgb.blue;
  return out;
}

}  // namespace

// ---- small value types ----

bool Colour::operator==(const Colour& o) const {
  // The kind decides first: an indexed colour never equals an RGB one, even when the palette shows
  // the same value for it.
  if (kind != o.kind) return false;
  if (kind == kIndexed) return index == o.index;
  if (kind == kRgb) return r == o.r && g == o.g && b == o.b;
  return true;
}

std::string Colour::ToString() const {
  char buf[32];
  if (kind == kDefault) return "default";
  if (kind == kIndexed) {
    std::snprintf(buf, sizeof buf, "index %d", index);
  } else {
    // Two upper-case hex digits per channel, so Rgb(255, 0, 128) prints as "#FF0080".
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", r, g, b);
  }
  return buf;
}

Colour Indexed(int index) {
  Colour c;
  c.kind = Colour::kIndexed;
  c.index = index;
  return c;
}

Colour Rgb(uint8_t r, uint8_t g, uint8_t b) {
  Colour c;
  c.kind = Colour::kRgb;
  c.r = r;
  c.g = g;
  c.b = b;
  return c;
}

Colour DefaultColour() { return Colour{}; }

std::string ExitStatus::ToString() const {
  if (exited) return "exit code " + std::to_string(code);
  if (signal != 0) return std::string("signal ") + strsignal(signal);
  return "not ended";
}

TermKey FKey(int n) {
  // Out-of-range numbers are clamped rather than rejected: FKey(0) gives kF1 and FKey(13) gives
  // kF12.
  return static_cast<TermKey>(static_cast<int>(TermKey::kF1) + std::clamp(n, 1, 12) - 1);
}

// Joins the four flag words and then all NCCS control characters in hex, separated by colons.
// Speeds get no field of their own, whereas SameModes compares them explicitly.
std::string ModesString(const termios& t) {
  char buf[16];
  std::string s;
  std::snprintf(buf, sizeof buf, "%x:", static_cast<unsigned>(t.c_iflag));
  s += buf;
  std::snprintf(buf, sizeof buf, "%x:", static_cast<unsigned>(t.c_oflag));
  s += buf;
  std::snprintf(buf, sizeof buf, "%x:", static_cast<unsigned>(t.c_cflag));
  s += buf;
  std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(t.c_lflag));
  s += buf;
  for (int i = 0; i < NCCS; ++i) {
    std::snprintf(buf, sizeof buf, ":%x", static_cast<unsigned>(t.c_cc[i]));
    s += buf;
  }
  return s;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// ---- libvterm callbacks ----

struct PtyTermCallbacks {
  static void Output(const char* s, size_t len, void* user) {
    static_cast<PtyTerm*>(user)->OnTermOutput(s, len);
  }
  static int Prop(VTermProp prop, VTermValue* val, void* user) {
    int value = 0;
    // The union member to read depends on the property's type. Strings, colours and other types
    // are passed on as 0, which is harmless because OnProp acts only on boolean and integer
    // properties.
    switch (vterm_get_prop_type(prop)) {
      case VTERM_VALUETYPE_BOOL:
        value = val->boolean;
        break;
      case VTERM_VALUETYPE_INT:
        value = val->number;
        break;
      default:
        break;
    }
    static_cast<PtyTerm*>(user)->OnProp(prop, value);
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<PtyTerm*>(user)->bells_;
    return 1;
  }
};

namespace {
// libvterm keeps the pointer to this table instead of copying it, so the table needs static
// lifetime. Null entries are events the harness does not follow, since it reads the screen on
// demand.
const VTermScreenCallbacks kScreenCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = &PtyTermCallbacks::Prop,
    .bell = &PtyTermCallbacks::Bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};
}  // namespace

// ---- PtyTerm ----

PtyTerm::PtyTerm() {
  // libvterm takes rows before columns, here and in vterm_set_size. It is also given `this` for
  // the callbacks below, so the object must stay at one address.
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtyTermCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  // Gives the emulator a separate buffer for the alternate screen, so that the primary screen's
  // contents survive while a program uses the other one.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  // Comes after the callbacks are installed, so that the cursor properties set by the reset also
  // reach OnProp.
  vterm_screen_reset(screen_, 1);
}

PtyTerm::~PtyTerm() {
  // Has to come first: reaping the child drains its last output through the descriptors and into
  // the emulator, both of which are released further down.
  Kill();
  // Whatever the child left behind in its group (a shell's background job, say).
  if (pid_ > 0) kill(-pid_, SIGKILL);
  CloseFd(&master_);
  CloseFd(&slave_);
  CloseFd(&pidfd_);
  CloseFd(&master_events_);
  CloseFd(&stdin_pipe_);
  CloseFd(&stdout_pipe_);
  CloseFd(&stderr_pipe_);
  if (vt_ != nullptr) vterm_free(vt_);
}

void PtyTerm::OnTermOutput(const char* bytes, size_t len) {
  // Key bytes from vterm_keyboard_* and the emulator's answers to queries go back to the
  // program as terminal input.
  pending_input_.append(bytes, len);
}

void PtyTerm::OnProp(int prop, int value) {
  switch (prop) {
    case VTERM_PROP_ALTSCREEN:
      // Counts only changes from primary to alternate, so a program that asks for the alternate
      // screen twice in a row adds one entry.
      if (value && !alt_screen_) ++alt_screen_entries_;
      alt_screen_ = value != 0;
      break;
    case VTERM_PROP_CURSORVISIBLE:
      cursor_visible_ = value != 0;
      break;
    case VTERM_PROP_CURSORBLINK:
      cursor_blink_ = value != 0;
      break;
    case VTERM_PROP_CURSORSHAPE:
      cursor_shape_ = value;
      break;
    default:
      break;
  }
}

// Prepares everything that can fail or allocate, then forks, then waits on the `report` pipe until
// the exec has succeeded or failed. An object starts at most one child, because pid_ stays set
// after that child has ended.
bool PtyTerm::Start(const Options& o, std::string* err) {
  if (pid_ > 0 || o.argv.empty()) {
    *err = pid_ > 0 ? "already started" : "no program given";
    return false;
  }
  answers_ = o.answers;
  if (o.cols != cols_ || o.rows != rows_) {
    cols_ = o.cols;
    rows_ = o.rows;
    vterm_set_size(vt_, rows_, cols_);
  }

  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the harness; it is
  // meant for the child's session.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    *err = Errno("posix_openpt");
    return false;
  }
  const char* slaveName = ptsname(master_);
  if (slaveName == nullptr) {
    *err = Errno("ptsname");
    return false;
  }
  // ptsname returns a static buffer that a later call may overwrite, so the name is copied. The
  // child also needs it after the fork.
  std::string slavePath = slaveName;
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols_);
  ws.ws_row = static_cast<unsigned short>(rows_);
  // Set before the fork, so the program finds the right size at its first query and needs no
  // SIGWINCH to learn it.
  ioctl(master_, TIOCSWINSZ, &ws);
  slave_ = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Taken before the child exists, so these are the untouched modes that a test can compare with
  // Modes() afterwards.
  if (slave_ < 0 || tcgetattr(slave_, &initial_modes_) != 0) {
    *err = Errno("open " + slavePath);
    return false;
  }
  SetNonBlocking(master_);
  if (busy_wait_) {
    master_events_ = epoll_create1(EPOLL_CLOEXEC);
    epoll_event e{};
    // Edge-triggered, so epoll_wait reports the master again only after new activity. ReadMaster
    // can then stop after a short read without being told about the same output twice.
    e.events = EPOLLIN | EPOLLET;
    e.data.fd = master_;
    if (master_events_ < 0 || epoll_ctl(master_events_, EPOLL_CTL_ADD, master_, &e) != 0) {
      *err = Errno("epoll");
      return false;
    }
  }

  // Standard streams other than the pty, opened here so that failures are reported.
  int childFd[3] = {-1, -1, -1};
  int* harnessEnd[3] = {&stdin_pipe_, &stdout_pipe_, &stderr_pipe_};
  const Redirect* redirect[3] = {&o.in, &o.out, &o.err};
  auto closeChildFds = [&] {
    for (int& fd : childFd) CloseFd(&fd);
  };
  // Index i is the child's descriptor number: 0 for stdin, 1 for stdout, 2 for stderr. An entry of
  // childFd left at -1 means that the stream goes to the terminal.
  for (int i = 0; i < 3; ++i) {
    if (redirect[i]->kind == Redirect::kFile) {
      childFd[i] = OpenRedirect(*redirect[i], i == 0, err);
      if (childFd[i] < 0) {
        closeChildFds();
        return false;
      }
    } else if (redirect[i]->kind == Redirect::kPipe) {
      int p[2];
      if (pipe2(p, O_CLOEXEC) != 0) {
        *err = Errno("pipe");
        closeChildFds();
        return false;
      }
      // pipe2 puts the read end in p[0] and the write end in p[1]. The child reads its stdin and
      // writes the other two streams, so the ends swap for i == 0.
      childFd[i] = i == 0 ? p[0] : p[1];
      *harnessEnd[i] = i == 0 ? p[1] : p[0];
      // The harness's end of stdin stays blocking, so WriteStdin can wait for room in the pipe
      // instead of failing with EAGAIN.
      if (i != 0) SetNonBlocking(*harnessEnd[i]);
    }
  }

  // Built before the fork because allocating memory is not async-signal-safe in the child.
  std::vector<std::string> env = ChildEnvironment(o);
  // These arrays point into the strings of `env` and `args`, so neither vector may change between
  // here and the exec.
  std::vector<char*> envp, argv;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = o.argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  int report[2];  // the child reports a failed exec here; closed by a successful one
  if (pipe2(report, O_CLOEXEC) != 0) {
    *err = Errno("pipe");
    closeChildFds();
    return false;
  }

  pid_ = fork();
  if (pid_ < 0) {
    *err = Errno("fork");
    closeChildFds();
    CloseFd(&report[0]);
    CloseFd(&report[1]);
    return false;
  }
  if (pid_ == 0) {
    // The child: only async-signal-safe calls from here to exec.
    auto fail = [&](int stage) {
      int e[2] = {stage, errno};
      (void)!write(report[1], e, sizeof e);
      _exit(127);
    };
    // A new session has no controlling terminal, which TIOCSCTTY below requires. It also makes the
    // child the leader of its own process group, so Kill can address the group as -pid_.
    if (setsid() < 0) fail(1);
    int tty = open(slavePath.c_str(), O_RDWR);
    if (tty < 0) fail(2);
    if (ioctl(tty, TIOCSCTTY, 0) != 0) fail(3);
    for (int i = 0; i < 3; ++i) {
      // A stream without a file or pipe of its own gets the terminal. dup2 leaves close-on-exec
      // off in the copy, so descriptors 0 to 2 stay open in the program.
      int from = childFd[i] >= 0 ? childFd[i] : tty;
      if (dup2(from, i) < 0) fail(4);
    }
    if (tty > 2) close(tty);
    // Ignored signals stay ignored across an exec, and so does the blocked mask cleared below.
    // Without both resets the program would inherit whatever the test runner had set.
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Marks the descriptors instead of closing them: report[1] must still work if the exec fails,
    // and it has to close by itself if the exec succeeds.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // The search for argv[0] uses the PATH of the harness's own environment. A PATH given in
    // Options::env reaches the program but does not affect this lookup.
    execvpe(argv[0], argv.data(), envp.data());
    fail(5);
  }

  // The parent's copies must go, or a pipe would still have a writer after the child ends and
  // ReadPipe would never see its end.
  closeChildFds();
  CloseFd(&report[1]);
  int failure[2];
  ssize_t n;
  do {
    // Blocks until the child execs or fails. End of file (n == 0) means the exec succeeded and
    // closed the write end, which works only because the parent closed its own copy first.
    n = read(report[0], failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  CloseFd(&report[0]);
  if (n == static_cast<ssize_t>(sizeof failure)) {
    static constexpr const char* kStage[] = {"",          "setsid", "open the terminal",
                                             "TIOCSCTTY", "dup2",   "exec"};
    // Puts the child's error number into this process's errno, so that Errno describes the child's
    // failure.
    errno = failure[1];
    *err = Errno(failure[0] == 5 ? "cannot run " + o.argv[0] : kStage[failure[0]]);
    // A blocking wait is fine here, as the child calls _exit right after its report. It leaves no
    // zombie behind.
    Reap(0);
    return false;
  }
  // A pidfd becomes readable when the process ends, so poll can wake for that as well as for
  // output. If the call fails, pidfd_ stays -1 and PollOnce falls back to a short tick.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ >= 0) fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
  return true;
}

void PtyTerm::Send(std::string_view bytes) {
  // Queued behind bytes that are still waiting, so input reaches the program in the order it was
  // sent.
  pending_input_.append(bytes);
  FlushInput();
}

void PtyTerm::Press(TermKey key, int mods) {
  // libvterm encodes the key for the terminal's current modes and hands the bytes to OnTermOutput,
  // which queues them; the flush then writes them. The kShift, kAlt and kCtrl values equal
  // libvterm's modifier bits, so a cast is enough.
  vterm_keyboard_key(vt_, ToVTermKey(key), static_cast<VTermModifier>(mods));
  FlushInput();
}

void PtyTerm::PressChar(char32_t c, int mods) {
  vterm_keyboard_unichar(vt_, static_cast<uint32_t>(c), static_cast<VTermModifier>(mods));
  FlushInput();
}

bool PtyTerm::WriteStdin(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(stdin_pipe_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // Covers both a child that has closed its stdin and a stdin_pipe_ of -1, when stdin is no pipe
    // or was closed. Part of the bytes may already have been written by then.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void PtyTerm::CloseStdin() { CloseFd(&stdin_pipe_); }

void PtyTerm::Emulate(std::string_view bytes) {
  // Goes past output_ and last_output_. If the bytes hold a query, the emulator's answer waits in
  // pending_input_ for the next flush.
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void PtyTerm::FlushInput() {
  // Terminal input is small; if the child does not read it, the pty buffer holds it and
  // the rest waits here while output keeps being read, so neither side can block the other.
  Clock::time_point deadline = Clock::now() + kTimeout;
  // The queue is examined afresh each round, because PollOnce can send part of it through
  // ReadMaster. Before Start and after Hangup there is no master, and the bytes simply stay
  // queued.
  while (!pending_input_.empty() && master_ >= 0) {
    ssize_t n = write(master_, pending_input_.data(), pending_input_.size());
    if (n > 0) {
      pending_input_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means the terminal's input is full and worth waiting for. Other errors end the
    // attempt with the unsent bytes still queued.
    if (n < 0 && errno != EAGAIN) break;
    if (Clock::now() > deadline) break;
    PollOnce(20);
  }
}

void PtyTerm::ReadMaster(bool waitForKernel) {
  // A read or a poll of the master that finds nothing there waits, asleep, for the kernel
  // worker that is moving the program's output over, and this process's wake-up would then
  // count in a timing. A busy wait reads only once the epoll set reports output moved over,
  // and reads once: a read that does not fill the buffer took all the master held.
  epoll_event e;
  if (!waitForKernel && (master_events_ < 0 || epoll_wait(master_events_, &e, 1, 0) <= 0)) return;
  char buf[16384];
  while (master_ >= 0) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      // Recorded before any question is cut out, so Output and BytesOut show exactly what the
      // program wrote.
      output_.append(buf, static_cast<size_t>(n));
      last_output_ = Clock::now();
      std::string bytes(buf, static_cast<size_t>(n));
      for (const auto& [question, answer] : answers_) {
        // Removes each occurrence and queues one answer for it: with question "Q" and answer "A",
        // "xQyQ" reaches the emulator as "xy" and "AA" is queued. The emulator never sees the
        // question, so it cannot answer as well.
        for (size_t at; (at = bytes.find(question)) != std::string::npos;) {
          bytes.erase(at, question.size());
          pending_input_ += answer;
        }
      }
      vterm_input_write(vt_, bytes.data(), bytes.size());
      // The answers go back at once, as a terminal sends them.
      if (!pending_input_.empty()) {
        ssize_t w = write(master_, pending_input_.data(), pending_input_.size());
        // One attempt only. Whatever does not fit stays queued for Pump or FlushInput; calling
        // FlushInput here would lead back into this function through PollOnce.
        if (w > 0) pending_input_.erase(0, static_cast<size_t>(w));
      }
      if (!waitForKernel && n < static_cast<ssize_t>(sizeof buf)) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EAGAIN: nothing more now; EIO: the other side is gone
  }
}

void PtyTerm::ReadPipe(int* fd, std::string* sink) {
  char buf[8192];
  while (*fd >= 0) {
    ssize_t n = read(*fd, buf, sizeof buf);
    if (n > 0) {
      sink->append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Closing sets the member to -1, which drops the pipe from the set PollOnce polls. Left in, it
    // would report a hang-up at once every time and turn the wait into a spin.
    if (n == 0) CloseFd(fd);  // every writer is gone
    break;
  }
}

void PtyTerm::Pump() {
  ReadMaster(!busy_wait_);
  ReadPipe(&stdout_pipe_, &stdout_);
  ReadPipe(&stderr_pipe_, &stderr_);
  if (!pending_input_.empty()) FlushInput();
}

// The single waiting step behind WaitFor, WaitExit and FlushInput: sleeps until output, room for
// input, the child's end or the timeout, then reads every stream and checks for the child's end.
int PtyTerm::PollOnce(int timeoutMs) {
  pollfd fds[4];
  int n = 0;
  if (master_ >= 0 && !busy_wait_) {
    // Room for input is watched only while bytes are queued. A terminal is nearly always writable,
    // so asking for POLLOUT all the time would end every wait at once.
    fds[n++] = {master_, static_cast<short>(POLLIN | (pending_input_.empty() ? 0 : POLLOUT)), 0};
  }
  if (stdout_pipe_ >= 0) fds[n++] = {stdout_pipe_, POLLIN, 0};
  if (stderr_pipe_ >= 0) fds[n++] = {stderr_pipe_, POLLIN, 0};
  bool watchExit = pidfd_ >= 0 && !status_;
  if (watchExit) fds[n++] = {pidfd_, POLLIN, 0};
  // Without a pidfd the end of the child is noticed on a short tick.
  if (pidfd_ < 0 && !status_) timeoutMs = std::min(timeoutMs, 20);
  int r = poll(fds, static_cast<nfds_t>(n), busy_wait_ ? 0 : std::max(timeoutMs, 0));
  // The streams are read whatever poll reported, which is why its result and an interrupted call
  // need no handling. In a busy wait poll returns immediately and this is the spinning step.
  ReadMaster(!busy_wait_);
  ReadPipe(&stdout_pipe_, &stdout_);
  ReadPipe(&stderr_pipe_, &stderr_);
  if (!status_) Reap(WNOHANG);
  return r;
}

// Returns whether the end of the child is known. With WNOHANG it only looks; with 0 it blocks
// without reading output, so that is for a child already certain to end.
bool PtyTerm::Reap(int flags) {
  if (pid_ <= 0 || status_) return status_.has_value();
  int raw = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &raw, flags);
  } while (r < 0 && errno == EINTR);
  // 0 means the child is still running under WNOHANG, and -1 that waitpid failed. Either way
  // status_ stays empty.
  if (r != pid_) return false;
  ExitStatus s;
  if (WIFEXITED(raw)) {
    s.exited = true;
    s.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    s.signal = WTERMSIG(raw);
  }
  status_ = s;
  // Done in the same step that sets status_, so whoever sees the child ended also sees its last
  // output.
  Drain();
  return true;
}

void PtyTerm::Drain() {
  // A read on the master first pushes the kernel's pending buffers through, so everything
  // the child wrote before it ended is read here.
  ReadMaster();
  ReadPipe(&stdout_pipe_, &stdout_);
  ReadPipe(&stderr_pipe_, &stderr_);
}

bool PtyTerm::WaitFor(const std::function<bool()>& ready, Millis timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  Pump();
  for (;;) {
    // Tested before the checks for ending and timeout. When PollOnce reaps the child, its final
    // output therefore gets one more look before the wait fails.
    if (ready()) return true;
    if (status_ || pid_ <= 0) return false;
    auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // `ready` may look at more than the terminal (a file, the child's state): it is checked
    // again at least every 10 ms, output or not.
    PollOnce(static_cast<int>(std::min<long long>(left, 10)));
  }
}

size_t PtyTerm::UnreadInput() const {
  // Bytes written to the master reach the terminal's input queue a moment later, moved by
  // the kernel in a work item of its own (on a loaded machine, milliseconds later); until
  // then FIONREAD does not count them. A poll of the terminal's side first finishes that
  // move, so that keys on their way count as unread.
  int queued = 0;
  // The queue is looked at from the slave side, because that is where typed bytes wait until the
  // program reads them.
  if (slave_ >= 0) {
    pollfd p = {slave_, POLLIN, 0};
    poll(&p, 1, 0);
  }
  if (slave_ >= 0 && ioctl(slave_, FIONREAD, &queued) != 0) queued = 0;
  return pending_input_.size() + static_cast<size_t>(queued);
}

bool PtyTerm::WaitForText(int col, int row, std::string_view text, Millis timeout) {
  int width = 0;
  // Counts every byte that is not a UTF-8 continuation byte. For "é", bytes C3 A9, only C3 counts,
  // so the width is 1.
  for (unsigned char c : text) width += (c & 0xC0) != 0x80;  // code points, one cell each
  return WaitFor([&] { return Text(col, row, width) == text; }, timeout);
}

bool PtyTerm::WaitForScreenText(std::string_view text, Millis timeout) {
  // Searches the labelled dump, where a bar, a newline and the next row's label separate the rows.
  // Text that wraps onto a second row is therefore not found.
  return WaitFor([&] { return Screen().find(text) != std::string::npos; }, timeout);
}

std::optional<ExitStatus> PtyTerm::WaitExit(Millis timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  while (!status_ && pid_ > 0) {
    auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    if (left <= 0) break;
    // May sleep for all the time left, unlike WaitFor, since the child's end itself wakes the poll
    // and no outside condition needs checking.
    PollOnce(static_cast<int>(left));
  }
  return status_;
}

bool PtyTerm::Running() {
  if (pid_ <= 0) return false;
  // Polls for the end first, so the answer is current even if no wait has run since the child
  // ended.
  Reap(WNOHANG);
  return !status_;
}

Cell PtyTerm::CellAt(int col, int row) const {
  Cell out;
  VTermScreenCell c{};
  // Callers count from 1 and libvterm from 0, so column 1, row 1 is position {0, 0}. A position
  // off the screen reads as a blank cell instead of failing.
  if (col < 1 || col > cols_ || row < 1 || row > rows_ ||
      !vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c)) {
    out.text = " ";
    return out;
  }
  // A first character of 0 is an empty cell, and -1 is the right half of a wide glyph, whose text
  // stays empty. Otherwise the base character and its combining marks are joined, up to the first
  // 0.
  if (c.chars[0] == 0) {
    out.text = " ";
  } else if (c.chars[0] != static_cast<uint32_t>(-1)) {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
      AppendUtf8(c.chars[i], &out.text);
    }
  }
  out.fg = FromVTerm(screen_, c.fg, true);
  out.bg = FromVTerm(screen_, c.bg, false);
  out.bold = c.attrs.bold;
  out.underline = c.attrs.underline != 0;
  out.reverse = c.attrs.reverse;
  out.blink = c.attrs.blink;
  out.italic = c.attrs.italic;
  return out;
}

std::string PtyTerm::Text(int col, int row, int width) const {
  std::string s;
  // `width` counts cells, not characters: two cells holding one wide glyph give just that glyph,
  // and cells past the right edge give spaces.
  for (int c = col; c < col + width; ++c) s += CellAt(c, row).text;
  return s;
}

std::string PtyTerm::Row(int row) const { return Text(1, row, cols_); }

std::string PtyTerm::Screen() const {
  std::string s;
  for (int r = 1; r <= rows_; ++r) {
    char label[16];
    // Each line looks like " 1|text|", and the closing bar makes trailing spaces visible in a
    // failure message.
    std::snprintf(label, sizeof label, "%2d|", r);
    s += label + Row(r) + "|\n";
  }
  return s;
}

Cursor PtyTerm::CursorState() const {
  Cursor c;
  VTermPos pos{};
  // The position is asked of the emulator now and is 0-based there; visibility, blink and shape
  // are the values last reported through OnProp.
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  c.col = pos.col + 1;
  c.row = pos.row + 1;
  c.visible = cursor_visible_;
  c.blink = cursor_blink_;
  c.shape = cursor_shape_;
  return c;
}

void PtyTerm::Resize(int cols, int rows) {
  Pump();  // output meant for the old size goes to the old size
  cols_ = cols;
  rows_ = rows;
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  // Comes after the emulator's resize, because this call makes the kernel signal the program,
  // whose redraw should meet an emulator that already has the new size.
  ioctl(master_, TIOCSWINSZ, &ws);
}

void PtyTerm::StopOutput(bool stopped) { tcflow(slave_, stopped ? TCOOFF : TCOON); }

// Refuses once the child is reaped, since its pid may by then belong to another process. A child
// that has ended but is not yet reaped still gives true.
bool PtyTerm::Signal(int sig) { return pid_ > 0 && !status_ && kill(pid_, sig) == 0; }

void PtyTerm::Hangup() {
  // Output still held by the terminal can no longer be read once the master is closed, so it is
  // collected first.
  Pump();
  CloseFd(&master_);  // the kernel hangs up the terminal when its master side closes
}

termios PtyTerm::Modes() const {
  termios t{};
  // Asks the slave side, which the harness keeps open, so the modes can still be read after the
  // program has ended and show what it left behind.
  tcgetattr(slave_ >= 0 ? slave_ : master_, &t);
  return t;
}

void PtyTerm::Kill() {
  // Makes repeated calls harmless and keeps the signals from reaching a pid that was already
  // reaped.
  if (pid_ <= 0 || status_) return;
  kill(-pid_, SIGKILL);  // the child leads its own session and group
  kill(pid_, SIGKILL);
  // Can wait without a timeout because SIGKILL cannot be caught or ignored. It also records the
  // status and collects the last output.
  Reap(0);
}

}  // namespace folio::e2e
