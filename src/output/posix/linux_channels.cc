// The Linux printer and file channels: the FOLIO_PRINTER mapping, the readiness test, the
// printer command's process and its cancelling, waits that Esc can end, and the buffered
// export file.
#include "output/posix/linux_channels.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <linux/major.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "screen/clock.h"

namespace folio {
namespace {

constexpr const char* kDefaultPrinter = "/dev/lp0";
// How long one wait for the printer lasts before the job is asked whether to go on.
constexpr int kWaitSliceMs = 50;
// How long a cancelled command has to end after SIGTERM before SIGKILL follows.
constexpr int kKillGraceMs = 1000;

// Copies `s` into `out` as a C string; false when it does not fit.
template <size_t N>
bool CopyCString(std::string_view s, std::array<char, N>* out) {
  if (s.size() >= N) return false;
  std::memcpy(out->data(), s.data(), s.size());
  (*out)[s.size()] = '\0';
  return true;
}

// The readiness of a printer path: a parallel port by its status lines, anything else by
// whether it opens for writing without waiting.
bool DeviceReady(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0 || S_ISDIR(st.st_mode)) return false;
  int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ready = true;
  if (S_ISCHR(st.st_mode) && ::major(st.st_rdev) == LP_MAJOR) {
    int status = 0;
    ready = ::ioctl(fd, LPGETSTATUS, &status) == 0 && BiosStatusReady(BiosPrinterStatus(status));
  }
  ::close(fd);
  return ready;
}

// The printer command's process: the job on its standard input, its output away from the
// screen, in a process group of its own (so that cancelling reaches all of it), with the
// signal state of a freshly started program.
[[noreturn]] void RunCommand(int input, char* command) {
  ::setpgid(0, 0);
  ::dup2(input, 0);
  int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) {
    ::dup2(null, 1);
    ::dup2(null, 2);
  }
  ::close_range(3, ~0U, 0);
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGXFSZ, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  char sh[] = "sh";
  char dashC[] = "-c";
  char* const argv[] = {sh, dashC, command, nullptr};
  ::execv("/bin/sh", argv);
  ::_exit(127);
}

}  // namespace

LinuxChannels::LinuxChannels() : LinuxChannels(std::getenv("FOLIO_PRINTER")) {}

LinuxChannels::LinuxChannels(const char* printer) {
  // Set but empty counts as unset, as with most such variables.
  SetPrinter(printer, kDefaultPrinter, &printer_);
}

LinuxChannels::~LinuxChannels() {
  // A job still open when the reader ends is given up, its command ended.
  keepWaiting = nullptr;
  Cancel();
  EndJob();
}

bool LinuxChannels::PrinterReady() {
  if (!printerValid_) return false;
  // Whether a command runs is the shell's to say: its failure is reported when the job ends.
  return command_ || DeviceReady(printer_.data());
}

void LinuxChannels::IgnoreBrokenPipes() {
  // A printer command that exits early, or a pipe whose reader went away, must not end
  // the reader: its writes then simply fail.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  pipeIgnored_ = ::sigaction(SIGPIPE, &ignore, &savedPipe_) == 0;
}

bool LinuxChannels::OpenPrinter() {
  if (fd_ >= 0 || !printerValid_) return false;
  buffered_ = false;
  failed_ = false;
  stalled_ = false;
  if (!command_) {
    // Without waiting for the device, and never waiting in a write either (see WriteOut).
    fd_ = ::open(printer_.data(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return false;
    IgnoreBrokenPipes();
    return true;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  IgnoreBrokenPipes();
  pid_t pid = ::fork();
  if (pid == 0) RunCommand(fds[0], printer_.data());
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    EndJob();
    return false;
  }
  ::setpgid(pid, pid);  // also here, so that the group exists before any signal to it
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  fd_ = fds[1];
  child_ = pid;
  // -1 on an old kernel: waits then look at the status every few milliseconds.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  return true;
}

bool LinuxChannels::FileExists(std::string_view name) {
  // Anything the name already stands for, other than a directory, is a file that creating
  // would replace: also one the user may not read, and a link to nothing.
  std::array<char, 4096> path{};
  if (!CopyCString(name, &path)) return false;
  struct stat st;
  if (::lstat(path.data(), &st) != 0) return false;
  return ::stat(path.data(), &st) != 0 || !S_ISDIR(st.st_mode);
}

bool LinuxChannels::OpenFile(std::string_view name) {
  std::array<char, 4096> path{};
  if (!CopyCString(name, &path)) return false;
  fd_ = OpenReplacement(path.data(), &file_);
  if (fd_ < 0) return false;
  stalled_ = false;
  IgnoreBrokenPipes();
  return true;
}

bool LinuxChannels::Wait(int fd, short events) {
  // A device that cannot be polled reports itself ready while it is not: after a round
  // in which it did, the next one only sleeps.
  pollfd p{stalled_ ? -1 : fd, events, 0};
  stalled_ = ::poll(&p, 1, kWaitSliceMs) > 0;
  if (keepWaiting == nullptr || keepWaiting(waitContext)) return true;
  Cancel();
  return false;
}

bool LinuxChannels::WriteOut(const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd_, data, n);
    if (w > 0) {
      data += w;
      n -= static_cast<size_t>(w);
      stalled_ = false;
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && errno == EAGAIN) {
      if (!Wait(fd_, POLLOUT)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool LinuxChannels::Reap(long timeoutMs, int* status) {
  long deadline = NowMs() + timeoutMs;
  for (;;) {
    pid_t r = ::waitpid(child_, status, WNOHANG);
    if (r == child_ || (r < 0 && errno != EINTR)) {
      if (r < 0) *status = -1;
      child_ = -1;
      if (pidfd_ >= 0) ::close(pidfd_);
      pidfd_ = -1;
      return true;
    }
    // Without a process descriptor the status is looked at every 10 ms.
    int wait = pidfd_ >= 0 ? -1 : 10;
    if (timeoutMs >= 0) {
      long left = deadline - NowMs();
      if (left <= 0) return false;
      wait = static_cast<int>(pidfd_ >= 0 ? left : std::min(left, 10L));
    }
    pollfd p{pidfd_, POLLIN, 0};
    ::poll(&p, 1, wait);
  }
}

bool LinuxChannels::WaitForCommand() {
  if (child_ <= 0) return true;
  int status = 0;
  // A signal, or a status other than 0, is a failed job (127 and 126: it could not be run).
  while (!Reap(0, &status)) {
    if (!Wait(pidfd_, POLLIN)) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool LinuxChannels::CloseJob(bool complete) {
  bool ok =
      buffered_ ? FinishReplacement(fd_, complete, &file_) : ::close(fd_) == 0 || errno == EINTR;
  fd_ = -1;
  return ok;
}

void LinuxChannels::Cancel() {
  if (fd_ >= 0) CloseJob(false);
  if (child_ > 0) {
    int status = 0;
    ::kill(-child_, SIGTERM);
    if (!Reap(kKillGraceMs, &status)) {
      ::kill(-child_, SIGKILL);
      Reap(-1, &status);
    }
  }
}

void LinuxChannels::EndJob() {
  if (pipeIgnored_) {
    ::sigaction(SIGPIPE, &savedPipe_, nullptr);
    pipeIgnored_ = false;
  }
  HostChannels::EndJob();
}

}  // namespace folio
