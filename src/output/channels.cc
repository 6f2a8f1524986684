// The Linux printer and file channels: the FOLIO_PRINTER mapping, the readiness test, the
// printer command's process, and the buffered export file.
#include "output/channels.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace folio {
namespace {

constexpr const char* kDefaultPrinter = "/dev/lp0";
// A shell's own search path, for a printer command when PATH is unset.
constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

// Copies `s` into `out` as a C string; false when it does not fit.
template <size_t N>
bool CopyCString(std::string_view s, std::array<char, N>* out) {
  if (s.size() >= N) return false;
  std::memcpy(out->data(), s.data(), s.size());
  (*out)[s.size()] = '\0';
  return true;
}

// Writes all of `n` bytes, through partial writes and interrupted calls.
bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Opens for writing without waiting for a reader or a device, then makes the descriptor
// blocking again, so that each later write waits until the device has taken its bytes.
int OpenForWriting(const char* path, int flags, mode_t mode = 0) {
  int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags, mode);
  if (fd < 0) return -1;
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

bool IsExecutableFile(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, X_OK) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether the program that a shell command line starts (its first word) is found, in PATH
// when the word holds no '/', and is executable.
bool CommandFound(const char* command) {
  const char* p = command;
  while (IsBlank(*p)) ++p;
  const char* end = p;
  while (*end != '\0' && !IsBlank(*end)) ++end;
  std::string_view word(p, static_cast<size_t>(end - p));
  if (word.empty()) return false;
  std::array<char, 4096> path{};
  if (word.find('/') != std::string_view::npos)
    return CopyCString(word, &path) && IsExecutableFile(path.data());
  const char* search = std::getenv("PATH");
  if (search == nullptr) search = kDefaultSearchPath;
  std::string_view rest(search);
  for (;;) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (dir.empty()) dir = ".";  // an empty entry is the current directory
    if (dir.size() + 1 + word.size() < path.size()) {
      std::memcpy(path.data(), dir.data(), dir.size());
      path[dir.size()] = '/';
      std::memcpy(path.data() + dir.size() + 1, word.data(), word.size());
      path[dir.size() + 1 + word.size()] = '\0';
      if (IsExecutableFile(path.data())) return true;
    }
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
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

}  // namespace

LinuxChannels::LinuxChannels() : LinuxChannels(std::getenv("FOLIO_PRINTER")) {}

LinuxChannels::LinuxChannels(const char* printer) {
  // Set but empty counts as unset, as with most such variables.
  std::string_view target = printer == nullptr || *printer == '\0' ? kDefaultPrinter : printer;
  if (!target.empty() && target.front() == '|') {
    command_ = true;
    target.remove_prefix(1);
  }
  printerValid_ = !target.empty() && CopyCString(target, &printer_);
}

LinuxChannels::~LinuxChannels() {
  if (fd_ >= 0) Close();
}

bool LinuxChannels::PrinterReady() {
  if (!printerValid_) return false;
  return command_ ? CommandFound(printer_.data()) : DeviceReady(printer_.data());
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
  if (!command_) {
    fd_ = OpenForWriting(printer_.data(), O_APPEND);
    if (fd_ < 0) return false;
    IgnoreBrokenPipes();
    return true;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  IgnoreBrokenPipes();
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    Close();
    return false;
  }
  if (pid == 0) {
    // The command: the job on its standard input, its output away from the screen, and
    // the signal state of a freshly started program.
    ::dup2(fds[0], 0);
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::close_range(3, ~0U, 0);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    char sh[] = "sh";
    char dashC[] = "-c";
    char* const argv[] = {sh, dashC, printer_.data(), nullptr};
    ::execv("/bin/sh", argv);
    ::_exit(127);
  }
  ::close(fds[0]);
  fd_ = fds[1];
  child_ = pid;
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

bool LinuxChannels::CreateFile(std::string_view name) {
  if (fd_ >= 0) return false;
  std::array<char, 4096> path{};
  if (name.empty() || !CopyCString(name, &path)) return false;
  fd_ = OpenForWriting(path.data(), O_CREAT | O_TRUNC, 0666);
  if (fd_ < 0) return false;
  buffered_ = true;
  failed_ = false;
  fill_ = 0;
  IgnoreBrokenPipes();
  return true;
}

bool LinuxChannels::Flush() {
  if (failed_) return false;
  if (fill_ > 0 && !WriteAll(fd_, buffer_.data(), fill_)) failed_ = true;
  fill_ = 0;
  return !failed_;
}

bool LinuxChannels::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  if (!buffered_) return WriteAll(fd_, bytes.data(), bytes.size());
  if (failed_) return false;
  while (!bytes.empty()) {
    if (fill_ == buffer_.size() && !Flush()) return false;
    size_t n = std::min(bytes.size(), buffer_.size() - fill_);
    std::memcpy(buffer_.data() + fill_, bytes.data(), n);
    fill_ += n;
    bytes.remove_prefix(n);
  }
  return true;
}

bool LinuxChannels::Close() {
  bool ok = fd_ >= 0;
  if (fd_ >= 0) {
    if (buffered_ && !Flush()) ok = false;
    if (::close(fd_) != 0 && errno != EINTR) ok = false;
    fd_ = -1;
  }
  if (child_ > 0) {
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
  }
  if (pipeIgnored_) {
    ::sigaction(SIGPIPE, &savedPipe_, nullptr);
    pipeIgnored_ = false;
  }
  buffered_ = false;
  failed_ = false;
  fill_ = 0;
  return ok;
}

}  // namespace folio
