// folio-pack under faults: outputs that are not regular files, symbolic links, inputs that
// never end, memory that runs out, and signals in the middle of a write.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pack.h"
#include "pack/pack_fixture.h"

namespace folio {
namespace {

// The names in `dir` that start with '.': what a write leaves beside its file.
std::vector<std::string> HiddenFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

// The file type bits of `p` itself (a link is not followed); 0 when it does not exist.
mode_t TypeOf(const fs::path& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

TEST_F(PackTest, OutputThatIsNoRegularFileIsRefusedAndLeftAlone) {
  fs::path doc = Doc("d.txt", "x\n");
  fs::create_directory(dir_ / "directory");
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::string sockPath = (dir_ / "socket").string();
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A device node of our own where we may make one (as root), else one that is safe from a
  // process that cannot write /dev.
  fs::path device = dir_ / "device";
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    ASSERT_NE(geteuid(), 0u);
    device = "/dev/null";
  }
  fs::create_directory_symlink("directory", dir_ / "link-to-directory");
  fs::create_symlink(device, dir_ / "link-to-device");
  fs::create_symlink("loop", dir_ / "loop");

  struct Case {
    fs::path output;
    std::string error;
  };
  const Case kCases[] = {
      {dir_ / "directory", " is a directory; -o names a file, as in -o "},
      {dir_ / "link-to-directory", " is a directory;"},
      {dir_ / "fifo", " is a FIFO, not a regular file; nothing written"},
      {dir_ / "socket", " is a socket, not a regular file; nothing written"},
      {device, " is a character device, not a regular file; nothing written"},
      {dir_ / "link-to-device",
       " (a link to " + device.string() + ") is a character device, not a regular file"},
      {dir_ / "loop", ": too many levels of symbolic links"},
      {dir_ / "new-directory/", ": no such directory; -o names a file"},
  };
  // A reader, and the text of one taken back out, are refused alike.
  const std::string kRuns[] = {doc.string(), "--extract " + engine_.string()};
  for (const Case& c : kCases) {
    for (const std::string& run : kRuns) {
      SCOPED_TRACE(c.output.string() + " " + run);
      mode_t before = TypeOf(c.output);
      Result r = Pack(run + " -o " + c.output.string());
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err.rfind("folio-pack: " + c.output.string(), 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(TypeOf(c.output), before);
    }
  }
  EXPECT_TRUE(Pack(doc.string() + " -o " + dir_.string()).err.ends_with("/reader\n"));
  EXPECT_TRUE(
      Pack("--extract " + engine_.string() + " -o " + dir_.string()).err.ends_with("/text.txt\n"));
  EXPECT_TRUE(fs::is_empty(dir_ / "directory"));
  EXPECT_EQ(HiddenFiles(dir_), std::vector<std::string>{});
  close(sock);
}

TEST_F(PackTest, SymbolicLinksAreFollowedAndKept) {
  fs::path doc = Doc("d.txt", "#Through a link\nx\n");
  fs::create_directories(dir_ / "real");
  fs::create_directories(dir_ / "links");
  Spit(dir_ / "real" / "reader", "old reader");
  fs::create_symlink("../real/reader", dir_ / "links" / "second");
  fs::create_symlink("second", dir_ / "links" / "first");  // a chain of two, both relative
  fs::create_symlink("../real/new-reader", dir_ / "links" / "dangling");

  for (const char* link : {"first", "dangling"}) {
    SCOPED_TRACE(link);
    Result r = Pack("--markup " + doc.string() + " -o " + (dir_ / "links" / link).string());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("; wrote " + (dir_ / "links" / link).string()), std::string::npos);
  }
  EXPECT_EQ(TypeOf(dir_ / "links" / "first"), S_IFLNK);
  EXPECT_EQ(TypeOf(dir_ / "links" / "second"), S_IFLNK);
  EXPECT_EQ(TypeOf(dir_ / "links" / "dangling"), S_IFLNK);
  for (const char* reader : {"reader", "new-reader"}) {
    SCOPED_TRACE(reader);
    EXPECT_EQ(TypeOf(dir_ / "real" / reader), S_IFREG);
    EXPECT_EQ(Sh((dir_ / "real" / reader).string()).out.substr(0, 21), "title=Through a link\n");
  }
  EXPECT_EQ(HiddenFiles(dir_ / "real"), std::vector<std::string>{});
  EXPECT_EQ(HiddenFiles(dir_ / "links"), std::vector<std::string>{});
}

TEST_F(PackTest, NeverOverwritesItself) {
  fs::path doc = Doc("d.txt", "x\n");
  fs::create_directories(dir_ / "bin");
  fs::path pack = dir_ / "bin" / "folio-pack";
  fs::copy_file(FOLIO_PACK, pack);
  fs::create_symlink(pack, dir_ / "link-to-pack");
  std::string before = Slurp(pack);
  // A pack, and the text of a reader taken back out, both refuse to land on the tool.
  const std::string kRuns[] = {"--engine " + engine_.string() + " " + doc.string(),
                               "--extract " + engine_.string()};
  for (const fs::path& out : {pack, dir_ / "link-to-pack"}) {
    for (const std::string& run : kRuns) {
      SCOPED_TRACE(out.string() + " " + run);
      Result r = Sh(pack.string() + " " + run + " -o " + out.string());
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err, "folio-pack: -o " + out.string() +
                           " is folio-pack itself: refusing to overwrite it\n");
    }
  }
  EXPECT_EQ(Slurp(pack), before);
}

TEST(ReadWholeFile, StopsPastItsLimit) {
  char name[] = "/tmp/folio-read-test.XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "0123456789", 10), 10);
  close(fd);
  struct Case {
    size_t limit;
    bool ok;
  };
  for (const Case& c : {Case{10, true}, Case{9, false}}) {
    SCOPED_TRACE(c.limit);
    std::string data = "stale", err;
    EXPECT_EQ(ReadWholeFile(name, &data, &err, c.limit), c.ok) << err;
    EXPECT_EQ(c.ok ? data : err,
              c.ok ? "0123456789" : std::string(name) + ": too large: more than 9 bytes");
  }
  unlink(name);
  // A device that never ends stops at the limit too.
  std::string data, err;
  EXPECT_FALSE(ReadWholeFile("/dev/zero", &data, &err, size_t{1} << 20));
  EXPECT_EQ(err, "/dev/zero: too large: more than 1 MiB");
}

TEST_F(PackTest, InputIsReadWithABound) {
  const std::string kTooLarge = "too large: more than 16 MiB\n";
  fs::path out = dir_ / "reader";
  struct Case {
    const char* name;
    std::string command;
    std::string error;
  };
  const Case kCases[] = {
      {"a device",
       std::string(FOLIO_PACK) + " --engine " + engine_.string() + " /dev/zero -o " + out.string(),
       "folio-pack: /dev/zero: " + kTooLarge},
      {"a pipe", "head -c 17000000 /dev/zero | " + std::string(FOLIO_PACK) + " --markup --check -",
       "folio-pack: standard input: " + kTooLarge},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Result r = Sh(c.command);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, c.error);
    EXPECT_FALSE(fs::exists(out));
  }
  // A source at the limit is read, and judged by the document's own limits.
  Doc("full.txt", std::string(kMaxSourceBytes, 'a'));
  Result r = Pack("--no-wrap --check " + (dir_ / "full.txt").string());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("error: line is " + std::to_string(kMaxSourceBytes) + " columns wide"), std::string::npos) << r.err;
}

#ifndef __SANITIZE_ADDRESS__  // the sanitizers' runtime reserves far more than the limit
TEST_F(PackTest, RunningOutOfMemoryIsAMessage) {
  std::string markup, markdown;
  for (int i = 0; i < 90000; ++i) markup += "{b}x{/b} {b}x{/b} {b}x{/b} {b}x{/b} {b}x{/b}\n";
  for (int i = 0; i < 20000; ++i) markdown += "# Head\n\nSome *text* [x](#head)\n\n- a\n- b\n";
  struct Case {
    const char* option;
    std::string text;
    int kilobytes;  // the limit of the address space: where each pipeline runs out
  };
  // The markup needs about 42 MB, the Markdown (parsed a part at a time) more than 40 MB;
  // the limit is well below, and above what starting takes.
  const Case kCases[] = {{"--markup", markup, 30000}, {"--markdown", markdown, 30000}};
  fs::path out = dir_ / "reader";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.option);
    fs::path doc = Doc("big.txt", c.text);
    Result r = Sh("ulimit -v " + std::to_string(c.kilobytes) + "; " + std::string(FOLIO_PACK) +
                  " --engine " + engine_.string() + " " + c.option + " " + doc.string() + " -o " +
                  out.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "folio-pack: out of memory; nothing written\n");
    EXPECT_FALSE(fs::exists(out));
  }
}
#endif

// Starts folio-pack on a large engine, sends `sig` as soon as its new file appears, and
// returns how it ended.
int PackInterrupted(const std::string& engine, const fs::path& doc, const fs::path& out, int sig) {
  int watch = inotify_init1(IN_CLOEXEC);
  inotify_add_watch(watch, out.parent_path().c_str(), IN_CREATE);
  pid_t pid = fork();
  if (pid == 0) {
    rlimit noCore = {0, 0};  // SIGQUIT and SIGXCPU would leave a core file
    setrlimit(RLIMIT_CORE, &noCore);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(FOLIO_PACK, FOLIO_PACK, "--engine", engine.c_str(), doc.c_str(), "-o", out.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string prefix = "." + out.filename().string() + ".";
  pollfd p = {watch, POLLIN, 0};
  bool sent = false;
  while (!sent && poll(&p, 1, 20000) == 1) {
    alignas(inotify_event) char buf[4096];
    ssize_t n = read(watch, buf, sizeof buf);
    for (ssize_t at = 0; at < n && !sent;) {
      auto* e = reinterpret_cast<inotify_event*>(buf + at);
      if (e->len > 0 && std::string(e->name).starts_with(prefix)) sent = kill(pid, sig) == 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  close(watch);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(PackTest, InterruptedWriteLeavesNoFileBehind) {
  // An engine large enough that its copy is still being written when the signal comes.
  std::string image = Slurp(engine_) + std::string(48 << 20, '\0');
  fs::path bigEngine = dir_ / "big-engine";
  Spit(bigEngine, image);
  fs::permissions(bigEngine, fs::perms::owner_all);
  fs::path doc = Doc("d.txt", "x\n");
  fs::create_directories(dir_ / "out");
  fs::path out = dir_ / "out" / "reader";
  Spit(out, "old reader");
  // Every signal whose default action ends the process, a real-time one included.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU,
                  SIGVTALRM, SIGPROF, SIGRTMIN + 2}) {
    SCOPED_TRACE(strsignal(sig));
    int status = PackInterrupted(bigEngine, doc, out, sig);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the signal came too late: status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(HiddenFiles(dir_ / "out"), std::vector<std::string>{});
    EXPECT_EQ(Slurp(out), "old reader");
  }
}

// Reading a FIFO that nothing writes to yet waits, and says so at once with the way out;
// what is written to it then is read, and Ctrl-C ends the wait.
TEST_F(PackTest, AFifoIsWaitedForWithANotice) {
  fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  fs::path out = dir_ / "reader";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* feed;        // written to the FIFO once folio-pack waits; nullptr: SIGINT instead
    int status;              // as waitpid gives it
    std::string errorAfter;  // what standard error says after the notice
  };
  const std::string kDump = engine_.string();
  const Case kCases[] = {
      {"a document", {"--engine", kDump, fifo, "-o", out}, "#Fed\nx\n", 0, ""},
      {"a reader that never comes",
       {"--extract", fifo},
       "",
       1 << 8,
       "folio-pack: " + fifo.string() + ": not a folio reader: not an ELF executable\n"},
      {"Ctrl-C", {"--engine", kDump, fifo, "-o", out}, nullptr, SIGINT, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(err[1], 2);
      std::vector<char*> argv{const_cast<char*>(FOLIO_PACK)};
      for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(FOLIO_PACK, argv.data());
      _exit(127);
    }
    close(err[1]);
    const std::string kNotice = "folio-pack: " + fifo.string() +
                                " is a FIFO: waiting for a program to write to it (Ctrl-C to "
                                "stop)\n";
    std::string said;
    pollfd p = {err[0], POLLIN, 0};
    char buf[512];
    while (said.size() < kNotice.size() && poll(&p, 1, 20000) == 1) {
      ssize_t n = read(err[0], buf, sizeof buf);
      if (n <= 0) break;
      said.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(said, kNotice);
    if (c.feed) {
      int w = open(fifo.c_str(), O_WRONLY);
      ASSERT_GE(w, 0);
      ASSERT_EQ(write(w, c.feed, strlen(c.feed)), static_cast<ssize_t>(strlen(c.feed)));
      close(w);
    } else {
      kill(pid, SIGINT);
    }
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;)
      said.append(buf, static_cast<size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(said.substr(std::min(said.size(), kNotice.size())), c.errorAfter);
    EXPECT_EQ(fs::exists(out), c.feed && c.status == 0);
    fs::remove(out);
  }
}

// Past the limit of a file's size the write is an error like any other: SIGXFSZ does not
// end folio-pack, and nothing is left behind.
TEST_F(PackTest, AWritePastTheFileSizeLimitIsAnError) {
  fs::path doc = Doc("d.txt", "x\n");
  fs::create_directories(dir_ / "out");
  fs::path out = dir_ / "out" / "file";
  const std::string kRuns[] = {doc.string(), "--extract " + engine_.string()};
  for (const std::string& run : kRuns) {
    SCOPED_TRACE(run);
    Spit(out, "old contents");
    // 4 blocks of 512 bytes (dash) or 1024 (bash): less than a reader or the guide's text.
    Result r = Sh("ulimit -f 4; " + std::string(FOLIO_PACK) + " --engine " + engine_.string() +
                  " " + run + " -o " + out.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "folio-pack: cannot write " + out.string() + ": file too large; nothing written\n");
    EXPECT_EQ(Slurp(out), "old contents");
    EXPECT_EQ(HiddenFiles(dir_ / "out"), std::vector<std::string>{});
  }
}

// A file name up to the longest the directory takes can be written: the new file's name
// beside it is kept as short.
TEST_F(PackTest, LongestFileNamesCanBeWritten) {
  fs::path doc = Doc("d.txt", "x\n");
  const long kNameMax = pathconf(dir_.c_str(), _PC_NAME_MAX);
  ASSERT_GE(kNameMax, 100);
  const std::string kRuns[] = {doc.string(), "--extract " + engine_.string()};
  for (long length : {kNameMax - 8, kNameMax - 7, kNameMax - 6, kNameMax - 1, kNameMax}) {
    for (const std::string& run : kRuns) {
      SCOPED_TRACE(std::to_string(length) + " " + run);
      fs::path out = dir_ / std::string(static_cast<size_t>(length), 'n');
      Result r = Pack(run + " -o " + out.string());
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_TRUE(fs::exists(out));
      fs::remove(out);
    }
  }
  Result tooLong = Pack(doc.string() + " -o " + (dir_ / std::string(kNameMax + 1, 'n')).string());
  EXPECT_EQ(tooLong.code, 1);
  EXPECT_NE(tooLong.err.find("File name too long"), std::string::npos) << tooLong.err;
  EXPECT_EQ(HiddenFiles(dir_), std::vector<std::string>{});
}

}  // namespace
}  // namespace folio
