// Reader images and the files around them.
#include "pack.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "document/extended.h"
#include "document/write_all.h"
#include "elf_section.h"
#include "pe_section.h"

namespace folio {
namespace {

std::string Errno() { return std::strerror(errno); }

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::string DirName(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

const char* FileKind(mode_t mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// The new file of the write under way, for the signal handler; changed only with the
// signals blocked, or cleared after the file is gone.
char g_pending[PATH_MAX];
volatile sig_atomic_t g_pending_set = 0;

// Whether the default action of `sig` ends the process (SIGKILL cannot be caught).
bool EndsTheProcess(int sig) {
  switch (sig) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
      return false;
    default:
      return true;
  }
}

extern "C" void RemovePendingAndEnd(int sig) {
  if (g_pending_set) unlink(g_pending);
  // SA_RESETHAND gave the signal its default action back, so raised again it ends the
  // process as it would have, once the handler returns.
  raise(sig);
}

// For the time of one write, every signal whose default action ends the process removes
// the new file first (the C library's own real-time signals refuse a handler and are not
// sent to a program); a signal that was ignored stays ignored, and the old actions come
// back afterwards.
struct PendingFileGuard {
  struct sigaction old[NSIG];
  bool caught[NSIG] = {};
  sigset_t signals;
  sigset_t oldMask;

  PendingFileGuard() {
    sigemptyset(&signals);
    for (int sig = 1; sig < NSIG; ++sig) {
      if (EndsTheProcess(sig)) sigaddset(&signals, sig);
    }
    struct sigaction sa = {};
    sa.sa_handler = RemovePendingAndEnd;
    sa.sa_mask = signals;
    sa.sa_flags = SA_RESETHAND;
    for (int sig = 1; sig < NSIG; ++sig) {
      if (!EndsTheProcess(sig) || sigaction(sig, nullptr, &old[sig]) != 0) continue;
      if (old[sig].sa_handler != SIG_IGN) caught[sig] = sigaction(sig, &sa, nullptr) == 0;
    }
  }
  ~PendingFileGuard() {
    for (int sig = 1; sig < NSIG; ++sig) {
      if (caught[sig]) sigaction(sig, &old[sig], nullptr);
    }
  }
  void Block() { sigprocmask(SIG_BLOCK, &signals, &oldMask); }
  void Unblock() { sigprocmask(SIG_SETMASK, &oldMask, nullptr); }
  void Remember(const std::string& path) {
    if (path.size() >= sizeof g_pending) return;  // never so long: mkstemp would have failed
    std::memcpy(g_pending, path.c_str(), path.size() + 1);
    g_pending_set = 1;
  }
};

// The name of the new file beside `path`: ".NAME.XXXXXX" for mkstemp, NAME cut short where
// the whole would pass the longest file name the directory takes.
std::string TemporaryName(const std::string& path) {
  constexpr size_t kAdded = sizeof ".." - 1 + 6;  // the dots and mkstemp's six characters
  std::string dir = DirName(path);
  std::string base = path.substr(path.rfind('/') + 1);
  long nameMax = pathconf(dir.c_str(), _PC_NAME_MAX);
  size_t fits = nameMax > static_cast<long>(kAdded) ? static_cast<size_t>(nameMax) - kAdded
                                                    : NAME_MAX - kAdded;
  return dir + "/." + base.substr(0, fits) + ".XXXXXX";
}

// Waits until something writes to the FIFO `fd` (or opens it and closes it again), saying
// so on standard error if it has to wait at all, with the way out.
void WaitForWriter(int fd, const std::string& path) {
  pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, 0) != 0) return;
  std::string notice =
      "folio-pack: " + path + " is a FIFO: waiting for a program to write to it (Ctrl-C to stop)\n";
  WriteAll(2, notice.data(), notice.size());
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

std::string SizeError(std::string_view section, uint64_t size) {
  return "the " + std::string(section) + " section is " + std::to_string(size) +
         " bytes long, not " + std::to_string(kBlockSize);
}

// The file offset of the block in an engine or reader image: an ELF or a Windows one.
bool FindBlockSection(std::string_view image, uint64_t* offset, std::string* err) {
  if (image.substr(0, 2) == "MZ") {
    PeSection s;
    if (!FindPeSection(image, kPeBlockSection, &s, err)) {
      *err = "not a folio engine: " + *err;
      return false;
    }
    // The linker rounds a section's size in memory up to the section's alignment.
    constexpr uint64_t kAlignment = 16;
    if (s.size < kBlockSize || s.size >= kBlockSize + kAlignment) {
      *err = SizeError(kPeBlockSection, s.size);
      return false;
    }
    *offset = s.offset;
    return CheckPeSectionIsLoaded(image, kPeBlockSection, s, err);
  }
  ElfSection s;
  if (!FindElfSection(image, kBlockSection, &s, err)) {
    *err = "not a folio engine: " + *err;
    return false;
  }
  if (s.size != static_cast<uint64_t>(kBlockSize)) {
    *err = SizeError(kBlockSection, s.size);
    return false;
  }
  *offset = s.offset;
  return CheckSectionIsLoaded(image, kBlockSection, s, err);
}

}  // namespace

void RemovePendingFile() {
  if (g_pending_set) unlink(g_pending);
  g_pending_set = 0;
}

bool PackImage(std::string_view engine, const DocumentBlock& block, std::string* reader,
               std::string* err) {
  uint64_t offset = 0;
  if (!FindBlockSection(engine, &offset, err)) return false;
  reader->assign(engine);
  std::memcpy(reader->data() + offset, block.data(), block.size());
  return true;
}

bool PackDocument(std::string_view engine, const EncodeResult& result, const BlockColours& colours,
                  std::string* reader, std::string* err) {
  if (!result.page)
    return PackImage(engine, MakeBlock(result.text, colours, result.allow), reader, err);
  // The block keeps the colours and the permission flags, and says where the text is.
  DocumentBlock block = MakeBlock("\r", colours, result.allow);
  block[block::kFormat] = kExtendedFormat;
  const std::string document = ExtendedDocumentBytes(*result.page, result.text);
  const std::string_view base = WithoutExtended(engine);
  reader->reserve(base.size() + document.size() + extended::kFooterSize);  // grown once
  if (!PackImage(base, block, reader, err)) return false;
  AppendExtended(document, reader);
  return true;
}

bool ReadImageBlock(std::string_view image, DocumentBlock* block, std::string* err) {
  uint64_t offset = 0;
  if (!FindBlockSection(image, &offset, err)) return false;
  std::memcpy(block->data(), image.data() + offset, block->size());
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* data, std::string* err, size_t limit) {
  bool standardInput = path == "-";
  std::string name = standardInput ? "standard input" : path;
  // Opened without waiting: a FIFO that nothing writes to would block the open.
  int fd = standardInput ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *err = path + ": " + Errno();
    return false;
  }
  auto fail = [&](const std::string& message) {
    *err = name + ": " + message;
    if (!standardInput) close(fd);
    return false;
  };
  struct stat st;
  if (fstat(fd, &st) != 0) return fail(Errno());
  if (!standardInput) {
    if (S_ISFIFO(st.st_mode)) WaitForWriter(fd, path);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  if (S_ISDIR(st.st_mode)) return fail("is a directory");
  std::string too_large =
      "too large: more than " + (limit % (1 << 20) == 0 ? std::to_string(limit >> 20) + " MiB"
                                                        : std::to_string(limit) + " bytes");
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > limit) return fail(too_large);
  data->clear();
  if (S_ISREG(st.st_mode)) data->reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("read error: " + Errno());
    if (n == 0) break;
    if (static_cast<size_t>(n) > limit - data->size()) return fail(too_large);
    data->append(buf, static_cast<size_t>(n));
  }
  if (!standardInput) close(fd);
  return true;
}

bool OutputTarget(const std::string& path, std::string_view example, std::string* target,
                  std::string* err) {
  constexpr int kMaxLinks = 40;  // as the kernel follows them
  std::string at = path;
  for (int links = 0;; ++links) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        *err = at + ": " + Errno();
        return false;
      }
      if (at.ends_with('/')) {
        *err = path + ": no such directory; -o names a file";
        return false;
      }
      *target = at;  // a new file
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (S_ISREG(st.st_mode)) {
        *target = at;
        return true;
      }
      std::string shown = at == path ? path : path + " (a link to " + at + ")";
      if (S_ISDIR(st.st_mode)) {
        *err = shown + " is a directory; -o names a file, as in -o " +
               (at.ends_with('/') ? at : at + "/") + std::string(example);
      } else {
        *err = shown + " is " + FileKind(st.st_mode) + ", not a regular file; nothing written";
      }
      return false;
    }
    if (links == kMaxLinks) {
      *err = path + ": too many levels of symbolic links";
      return false;
    }
    std::string to(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t n = readlink(at.c_str(), to.data(), to.size());
    if (n < 0 || static_cast<size_t>(n) >= to.size()) {
      *err = at + ": cannot read the symbolic link" + (n < 0 ? ": " + Errno() : "");
      return false;
    }
    to.resize(static_cast<size_t>(n));
    at = to.starts_with('/') ? to : DirName(at) + "/" + to;
  }
}

bool WriteFileAtomically(const std::string& path, std::string_view data, unsigned mode,
                         std::string* err) {
  std::string temp = TemporaryName(path);
  PendingFileGuard guard;
  guard.Block();
  int fd = mkstemp(temp.data());
  if (fd >= 0) guard.Remember(temp);
  guard.Unblock();
  if (fd < 0) {
    *err = "cannot create a file beside " + path + ": " + Errno();
    return false;
  }
  auto fail = [&](const std::string& what) {
    // Past the limit of a file's size (ulimit -f), with SIGXFSZ ignored.
    *err = errno == EFBIG ? "cannot write " + path + ": file too large; nothing written"
                          : what + " " + temp + ": " + Errno();
    close(fd);
    RemovePendingFile();
    return false;
  };
  if (!WriteAll(fd, data.data(), data.size())) return fail("cannot write");
  if (fchmod(fd, mode) != 0) return fail("cannot set the mode of");
  if (fsync(fd) != 0) return fail("cannot write");
  if (close(fd) != 0) {
    *err = "cannot write " + temp + ": " + Errno();
    RemovePendingFile();
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    *err = "cannot write " + path + ": " + Errno();
    RemovePendingFile();
    return false;
  }
  g_pending_set = 0;
  return true;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string FindEngine(const std::string& selfExe, const std::string& installed,
                       const char* pathEnv) {
  if (!selfExe.empty()) {
    std::string beside = DirName(selfExe) + "/folio";
    if (IsExecutableFile(beside)) return beside;
  }
  if (IsExecutableFile(installed)) return installed;
  std::string_view dirs = pathEnv ? pathEnv : "";
  while (!dirs.empty()) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/folio";
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

std::string FindTargetEngine(const std::string& selfExe, const std::string& nameAndFile,
                             std::vector<std::string>* looked) {
  looked->clear();
  if (selfExe.empty()) return {};
  std::string dir = DirName(selfExe);
  for (const std::string& place : {dir + "/engines/", DirName(dir) + "/lib/folio/engines/"}) {
    looked->push_back(place + nameAndFile);
    if (IsExecutableFile(looked->back())) return looked->back();
  }
  return {};
}

}  // namespace folio
