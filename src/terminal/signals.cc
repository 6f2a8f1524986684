// Signals as bytes on a self-pipe, the fatal ones' way back to the terminal, stop and continue.
#include "terminal/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace folio {
namespace {

// Signals are turned into bytes on this pipe; the surface acts on them where it waits.
int g_sigPipe[2] = {-1, -1};
// Set with every byte put on the pipe, so a wait with no signal reads nothing from it.
volatile sig_atomic_t g_signalled = 0;
// How many SIGCONTs have arrived: tells whether a stop the reader asked for happened.
volatile sig_atomic_t g_continued = 0;

// Signals the surface acts on where it waits: a break, a resize, a stop and a continue, and
// every signal whose default would end the reader with the terminal still in raw mode
// (the real-time signals too, see ForEachCaught and CatchReserved). The printer's pipe is
// written with SIGPIPE ignored (see LinuxChannels), which then puts this handler back.
constexpr int kCaught[] = {SIGINT,  SIGTERM, SIGHUP,    SIGTSTP,   SIGCONT, SIGWINCH,
                           SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU,
                           SIGIO,   SIGPWR,  SIGSTKFLT, SIGPIPE};
// Signals that end the program abnormally: the handler gives the terminal back first.
constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGSYS, SIGTRAP};
constexpr int kMaxSignal = 65;

// The handlers found; a signal ignored when the reader started is left ignored.
struct sigaction g_old[kMaxSignal];

// What the fatal-signal handler needs, prepared while nothing goes wrong.
int g_ttyFd = -1;
termios g_savedModes;
char g_leaveSequence[256];
size_t g_leaveLength = 0;
void (*volatile g_fatalCleanup)() = nullptr;

// The real-time signals below SIGRTMIN, which the C library keeps for itself (thread
// cancellation, set*id calls across threads; a reader of one thread uses neither). Its
// sigaction refuses them, but their default still ends the process.
constexpr int kFirstReserved = 32;  // the kernel's first real-time signal
constexpr int kReserved = 2;
// The kernel's record of a handler, copied as it stands: its layout varies between
// architectures, and nothing here looks inside it.
struct KernelAction {
  alignas(16) unsigned char bytes[128];
};
KernelAction g_oldReserved[kReserved];
bool g_reservedCaught = false;
constexpr long kKernelSigsetSize = (_NSIG - 1) / 8;

struct sigaction Action(void (*handler)(int), int flags) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  return sa;
}

// Calls `f` for each signal the surface acts on, the real-time ones last.
template <class F>
void ForEachCaught(F f) {
  for (int sig : kCaught) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < kMaxSignal; ++sig) f(sig);
}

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
    tcsetattr(g_ttyFd, TCSANOW, &g_savedModes);
  }
  if (void (*cleanup)() = g_fatalCleanup) cleanup();
  sigaction(sig, &g_old[sig], nullptr);
  // A fault happens again on return and reaches the old handler with its own details; a
  // signal that was sent is sent again.
  bool fault = info != nullptr && info->si_code > 0 && sig != SIGABRT && sig != SIGQUIT;
  if (!fault) raise(sig);
}

// Gives the reserved real-time signals the handler of `model`, one of ours, through the
// kernel directly: its record of `model` holds the handler together with the way back from
// it that the C library supplies (on some architectures the kernel needs that too).
void CatchReserved(int model) {
  KernelAction mine;
  if (kFirstReserved + kReserved > SIGRTMIN ||
      syscall(SYS_rt_sigaction, model, nullptr, &mine, kKernelSigsetSize) != 0)
    return;
  for (int i = 0; i < kReserved; ++i)
    syscall(SYS_rt_sigaction, kFirstReserved + i, &mine, &g_oldReserved[i], kKernelSigsetSize);
  g_reservedCaught = true;
}

void ReleaseReserved() {
  if (!g_reservedCaught) return;
  for (int i = 0; i < kReserved; ++i)
    syscall(SYS_rt_sigaction, kFirstReserved + i, &g_oldReserved[i], nullptr, kKernelSigsetSize);
  g_reservedCaught = false;
}

}  // namespace

bool CatchSignals(const Tty& tty, std::string* err) {
  if (pipe2(g_sigPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    *err = std::string("cannot prepare for signals: ") + std::strerror(errno);
    return false;
  }
  g_savedModes = tty.saved;
  g_leaveLength = 0;
  g_ttyFd = tty.fd;
  const struct sigaction sa = Action(OnSignal, SA_RESTART);
  int model = 0;  // the first signal given our handler
  ForEachCaught([&](int sig) {
    sigaction(sig, nullptr, &g_old[sig]);
    if (g_old[sig].sa_handler == SIG_IGN) return;
    sigaction(sig, &sa, nullptr);
    if (model == 0) model = sig;
  });
  if (model != 0) CatchReserved(model);
  // A file grown past its limit fails the write instead of ending the reader, so that an
  // export reports it like a full disk.
  const struct sigaction ignore = Action(SIG_IGN, 0);
  sigaction(SIGXFSZ, &ignore, &g_old[SIGXFSZ]);
  struct sigaction fatal = Action(SIG_DFL, SA_SIGINFO);
  fatal.sa_sigaction = OnFatal;
  for (int sig : kFatal) sigaction(sig, &fatal, &g_old[sig]);
  return true;
}

void ReleaseSignals() {
  if (g_sigPipe[0] < 0) return;
  g_ttyFd = -1;
  ForEachCaught([](int sig) { sigaction(sig, &g_old[sig], nullptr); });
  ReleaseReserved();
  for (int sig : kFatal) sigaction(sig, &g_old[sig], nullptr);
  sigaction(SIGXFSZ, &g_old[SIGXFSZ], nullptr);
  close(g_sigPipe[0]);
  close(g_sigPipe[1]);
  g_sigPipe[0] = g_sigPipe[1] = -1;
}

int SignalFd() { return g_sigPipe[0]; }

bool SignalWaiting() { return g_signalled != 0; }

int NextSignal() {
  if (g_sigPipe[0] < 0 || !g_signalled) return 0;
  unsigned char b;
  if (read(g_sigPipe[0], &b, 1) == 1) return b;
  // Cleared, then read once more: a signal that came in between is taken now.
  g_signalled = 0;
  if (read(g_sigPipe[0], &b, 1) == 1) {
    g_signalled = 1;
    return b;
  }
  return 0;
}

void SetEmergencyLeave(const char* bytes, size_t n) {
  g_leaveLength = 0;
  if (n > sizeof g_leaveSequence) return;
  std::memcpy(g_leaveSequence, bytes, n);
  g_leaveLength = n;
}

void SetFatalCleanup(void (*cleanup)()) { g_fatalCleanup = cleanup; }

bool StopIgnored() { return g_old[SIGTSTP].sa_handler == SIG_IGN; }

bool StopProcess() {
  const struct sigaction dfl = Action(SIG_DFL, 0);
  struct sigaction mine = {};
  sigaction(SIGTSTP, &dfl, &mine);
  sig_atomic_t continued = g_continued;
  kill(getpid(), SIGTSTP);
  sigaction(SIGTSTP, &mine, nullptr);
  return g_continued != continued;
}

}  // namespace folio
