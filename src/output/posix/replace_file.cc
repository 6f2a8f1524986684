// The export file's replacement: a temporary file beside the target, renamed over it.
#include "output/posix/replace_file.h"

#include <fcntl.h>
#include <libgen.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace folio {
namespace {

// Opens without waiting for a reader or a device.
int OpenInPlace(const char* name) {
  return ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
}

// The name of the temporary file that exists now, for RemovePendingReplacement: a copy in
// a fixed buffer, as a signal handler can neither allocate nor trust a Replacement halfway
// through a change. One file at a time, as the reader writes one export at a time.
char g_pending[4096];
volatile sig_atomic_t g_pendingSet = 0;

// Holds back every signal while a temporary file comes into being or goes away, so that a
// handler finds its name recorded exactly while the file exists.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

mode_t CurrentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

int OpenReplacement(const char* name, Replacement* r) {
  r->temp[0] = '\0';
  size_t length = std::strlen(name);
  if (length == 0 || length >= r->target.size()) return -1;
  struct stat st;
  struct stat link;
  bool exists = ::stat(name, &st) == 0;
  bool named = ::lstat(name, &link) == 0;
  // Only a regular file is worth keeping whole; a device or FIFO is written as it is, and
  // a link to nothing has nothing to keep.
  if ((exists && !S_ISREG(st.st_mode)) || (named && !exists)) return OpenInPlace(name);
  if (named && S_ISLNK(link.st_mode)) {
    if (::realpath(name, r->target.data()) == nullptr) return -1;
  } else {
    std::memcpy(r->target.data(), name, length + 1);
  }
  // A file that may not be written as it stands (read-only, a running program) is not
  // replaced either, though its directory would allow the rename.
  if (exists) {
    int probe = ::open(r->target.data(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (probe < 0) return -1;
    ::close(probe);
  }
  // A file with other names (hard links) keeps them only when it is written in place: a
  // rename would leave them with the old contents.
  if (exists && st.st_nlink > 1) return OpenInPlace(r->target.data());
  std::array<char, 4096> dir{};
  std::array<char, 4096> base{};
  std::memcpy(dir.data(), r->target.data(), dir.size());
  std::memcpy(base.data(), r->target.data(), base.size());
  int n = std::snprintf(r->temp.data(), r->temp.size(), "%s/.%s.XXXXXX", ::dirname(dir.data()),
                        ::basename(base.data()));
  if (n < 0 || static_cast<size_t>(n) >= r->temp.size()) {
    r->temp[0] = '\0';
    return -1;
  }
  int fd;
  {
    SignalsHeld held;
    fd = ::mkostemp(r->temp.data(), O_CLOEXEC);
    if (fd < 0) {
      r->temp[0] = '\0';
      return -1;
    }
    std::memcpy(g_pending, r->temp.data(), sizeof g_pending);
    g_pendingSet = 1;
  }
  if (exists) {
    // The owner first, as changing it may clear set-id bits; a user who may not give the
    // file away keeps the new one as their own.
    int owned = ::fchown(fd, st.st_uid, st.st_gid);
    (void)owned;
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    ::fchmod(fd, 0666 & ~CurrentUmask());
  }
  return fd;
}

bool FinishReplacement(int fd, bool ok, Replacement* r) {
  if (r->temp[0] == '\0') {
    bool closed = ::close(fd) == 0 || errno == EINTR;
    return ok && closed;
  }
  // A file system that cannot sync has nothing to report; any other failure loses data.
  if (ok && ::fsync(fd) != 0 && errno != EINVAL) ok = false;
  if (::close(fd) != 0 && errno != EINTR) ok = false;
  SignalsHeld held;
  if (ok && ::rename(r->temp.data(), r->target.data()) != 0) ok = false;
  if (!ok) ::unlink(r->temp.data());
  g_pendingSet = 0;
  r->temp[0] = '\0';
  return ok;
}

void RemovePendingReplacement() {
  if (g_pendingSet == 0) return;
  int saved = errno;
  ::unlink(g_pending);
  g_pendingSet = 0;
  errno = saved;
}

}  // namespace folio
