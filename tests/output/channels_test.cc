// The Linux channels on real files, devices and commands: the printer's readiness and its
// jobs, the export file's buffer and its errors, and the dialog's file errors end to end.
#include "output/posix/linux_channels.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output_fixture.h"
#include "support/process_group.h"

namespace folio::testing {
namespace {

// A fresh directory under /tmp with a short name, so that its paths fit the file-name
// field; removed with its files afterwards.
struct TempDir {
  std::string path;
  TempDir() {
    char name[] = "/tmp/fo.XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(std::string_view name) const { return path + "/" + std::string(name); }
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Spit(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The names in `dir`, sorted, separated by spaces.
std::string Listing(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

TEST(LinuxChannels, ParallelPortStatus) {
  struct Case {
    int lpStatus;  // as the driver reports it
    bool ready;
  };
  const Case cases[] = {
      {0xD8, true},   // not busy, selected, no error line (high), acknowledge high
      {0x98, true},   // acknowledge is not looked at
      {0xDF, true},   // nor are the low bits
      {0x58, false},  // busy
      {0xF8, false},  // out of paper
      {0xC8, false},  // not selected
      {0xD0, false},  // the error line is low
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lpStatus);
    EXPECT_EQ(BiosStatusReady(BiosPrinterStatus(c.lpStatus)), c.ready);
  }
  EXPECT_EQ(BiosPrinterStatus(0xD8), 0x90);
}

TEST(LinuxChannels, PrinterReadiness) {
  TempDir dir;
  Spit(dir / "printer", "");
  Spit(dir / "script", "#!/bin/sh\n");
  ::chmod((dir / "script").c_str(), 0755);
  Spit(dir / "data", "");
  ::chmod((dir / "data").c_str(), 0644);
  struct Case {
    std::string printer;
    bool ready;
  };
  const Case cases[] = {
      {dir / "printer", true},
      {dir / "missing", false},  // a path must name something: no file is made
      {"/dev/folio-no-such-printer", false},
      {dir.path, false},  // a directory
      {"/dev/null", true},
      // A command is the shell's to run: its failure shows when the job ends.
      {"|cat", true},
      {"|LANG=C cat > /dev/null", true},
      {"|exec lp", true},
      {"|" + (dir / "script") + " -x", true},
      {"|folio-no-such-command -o raw", true},
      {"|" + (dir / "data"), true},  // not executable
      {"|", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    LinuxChannels ch(c.printer.c_str());
    EXPECT_EQ(ch.PrinterReady(), c.ready);
  }
  EXPECT_FALSE(Exists(dir / "missing"));
  EXPECT_FALSE(Exists("/dev/folio-no-such-printer"));
}

TEST(LinuxChannels, DefaultPrinterIsTheFirstParallelPort) {
  if (Exists("/dev/lp0")) GTEST_SKIP() << "this machine has a /dev/lp0";
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    LinuxChannels ch(unset);
    EXPECT_FALSE(ch.PrinterReady());
    EXPECT_FALSE(ch.OpenPrinter());
  }
  EXPECT_FALSE(Exists("/dev/lp0"));
}

TEST(LinuxChannels, PrinterFileJobsAreAppended) {
  TempDir dir;
  Spit(dir / "printer", "earlier\n");
  LinuxChannels ch((dir / "printer").c_str());
  for (std::string_view job : {"one", "two"}) {
    ASSERT_TRUE(ch.OpenPrinter());
    EXPECT_TRUE(ch.Write(job));
    EXPECT_EQ(Slurp(dir / "printer").substr(8), job == "one" ? "one" : "onetwo");  // unbuffered
    EXPECT_TRUE(ch.Close());
  }
  EXPECT_EQ(Slurp(dir / "printer"), "earlier\nonetwo");
}

TEST(LinuxChannels, PrinterCommandTakesTheJob) {
  TempDir dir;
  std::string out = dir / "taken";
  LinuxChannels ch(("|cat > '" + out + "'; echo leaked; echo leaked >&2").c_str());
  ASSERT_TRUE(ch.PrinterReady());
  // The command's own output must not reach the screen: catch what would reach ours.
  std::string caught = dir / "stdout";
  int saved = ::dup(1);
  int sink = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(sink, 1);
  std::string job(100000, 'x');
  job +=
      "\x1b"
      "C\x42";
  bool opened = ch.OpenPrinter();
  bool written = opened && ch.Write(job);
  bool closed = opened && ch.Close();  // returns once the command has exited
  ::dup2(saved, 1);
  ::close(saved);
  ::close(sink);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(written);
  EXPECT_TRUE(closed);
  EXPECT_EQ(Slurp(out), job);
  EXPECT_EQ(Slurp(caught), "");
}

TEST(LinuxChannels, PrinterCommandThatStopsReadingDoesNotEndTheReader) {
  struct sigaction before {};
  ::sigaction(SIGPIPE, nullptr, &before);
  LinuxChannels ch("|true");
  ASSERT_TRUE(ch.OpenPrinter());
  bool failed = false;
  std::string chunk(65536, 'x');
  for (int i = 0; i < 64 && !failed; ++i) failed = !ch.Write(chunk);
  EXPECT_TRUE(failed);  // the writes fail; the process goes on
  ch.Close();
  struct sigaction after {};
  ::sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);  // given back after the job
}

TEST(LinuxChannels, CommandsThatDoNotSucceedFailTheJob) {
  struct Case {
    const char* command;
    bool ok;
  };
  const Case cases[] = {
      {"|cat > /dev/null", true},
      {"|LANG=C cat > /dev/null", true},
      {"|exec cat > /dev/null", true},
      {"|false", false},
      {"|cat > /dev/null; exit 3", false},
      {"|cat > /dev/full", false},
      {"|cat > /dev/null; kill -TERM $$", false},  // ended by a signal
      {"|folio-no-such-command", false},           // 127: not found
      {"|/dev/null", false},                       // 126: not executable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    LinuxChannels ch(c.command);
    ASSERT_TRUE(ch.PrinterReady());
    ASSERT_TRUE(ch.OpenPrinter());
    ch.Write("a small job\r\n");
    EXPECT_EQ(ch.Close(), c.ok);
  }
}

// Counts the waits and cancels the job at the `limit`th.
struct WaitCounter {
  int waits = 0;
  int limit = 3;
  static bool Keep(void* self) {
    auto* w = static_cast<WaitCounter*>(self);
    return ++w->waits < w->limit;
  }
};

TEST(LinuxChannels, CancellingAWaitEndsTheCommandsWholeGroup) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string command;
    bool writeWaits;  // the job's bytes wait to be written; else the job waits for its end
  };
  const Case cases[] = {
      {"a command that never reads", "|echo $$ > " + (dir / "pid") + "; sleep 100", true},
      {"a command that does not end", "|echo $$ > " + (dir / "pid") + "; cat; sleep 100", false},
      {"a command that ignores SIGTERM",
       "|echo $$ > " + (dir / "pid") + "; trap '' TERM; cat; sleep 100", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink((dir / "pid").c_str());
    LinuxChannels ch(c.command.c_str());
    WaitCounter counter;
    ch.keepWaiting = WaitCounter::Keep;
    ch.waitContext = &counter;
    ASSERT_TRUE(ch.OpenPrinter());
    ASSERT_TRUE(WaitUntil([&] { return !Slurp(dir / "pid").empty(); })) << "no command started";
    // More than a pipe holds, or a few bytes that it takes at once.
    bool written = ch.Write(std::string(c.writeWaits ? 1 << 20 : 100, 'x'));
    EXPECT_EQ(written, !c.writeWaits);
    EXPECT_FALSE(ch.Close());
    EXPECT_EQ(counter.waits, counter.limit);
    EXPECT_TRUE(GroupEnds(std::stoi(Slurp(dir / "pid"))));
  }
}

TEST(LinuxChannels, FileExistence) {
  TempDir dir;
  Spit(dir / "there", "x");
  ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink(dir.path.c_str(), (dir / "dirlink").c_str()), 0);
  LinuxChannels ch(nullptr);
  EXPECT_TRUE(ch.FileExists(dir / "there"));
  EXPECT_TRUE(ch.FileExists(dir / "dangling"));  // creating it would make a file elsewhere
  EXPECT_FALSE(ch.FileExists(dir / "dirlink"));
  EXPECT_TRUE(ch.FileExists("/dev/full"));
  EXPECT_FALSE(ch.FileExists(dir / "missing"));
  EXPECT_FALSE(ch.FileExists(dir.path));  // a directory is not a file
  EXPECT_FALSE(ch.FileExists(""));
}

TEST(LinuxChannels, FileIsReplacedWhenComplete) {
  TempDir dir;
  Spit(dir / "out", "old contents");
  ::chmod((dir / "out").c_str(), 0640);
  LinuxChannels ch(nullptr);
  ASSERT_TRUE(ch.CreateFile(dir / "out"));
  std::string all;
  for (int i = 0; i < 3000; ++i) {
    std::string piece = std::to_string(i) + "\n";
    all += piece;
    ASSERT_TRUE(ch.Write(piece));
  }
  EXPECT_EQ(Slurp(dir / "out"), "old contents");  // until the job is done
  EXPECT_TRUE(ch.Close());
  EXPECT_EQ(Slurp(dir / "out"), all);
  struct stat st;
  ASSERT_EQ(::stat((dir / "out").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Listing(dir), "out");  // no temporary file left
  EXPECT_FALSE(ch.Write("late"));
  EXPECT_FALSE(ch.Close());
}

TEST(LinuxChannels, LinksAndNewFiles) {
  TempDir dir;
  ::mkdir((dir / "sub").c_str(), 0755);
  Spit(dir / "sub/target", "old");
  ::chmod((dir / "sub/target").c_str(), 0600);
  ASSERT_EQ(::symlink("sub/target", (dir / "link").c_str()), 0);
  mode_t mask = ::umask(027);
  LinuxChannels ch(nullptr);
  for (const char* name : {"link", "new"}) {
    ASSERT_TRUE(ch.CreateFile(dir / name));
    ASSERT_TRUE(ch.Write(name));
    ASSERT_TRUE(ch.Close());
  }
  ::umask(mask);
  // Through the link its destination is replaced, in its own directory; the link stays.
  EXPECT_EQ(std::filesystem::read_symlink(dir / "link"), "sub/target");
  EXPECT_EQ(Slurp(dir / "sub/target"), "link");
  struct stat st;
  ASSERT_EQ(::stat((dir / "sub/target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // A new file gets what creating it would have given.
  EXPECT_EQ(Slurp(dir / "new"), "new");
  ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Listing(dir), "link new sub");

  // A file with a second name is written in place, so that both names see the new text.
  ASSERT_EQ(::link((dir / "new").c_str(), (dir / "second").c_str()), 0);
  ASSERT_TRUE(ch.CreateFile(dir / "new"));
  ASSERT_TRUE(ch.Write("both"));
  ASSERT_TRUE(ch.Close());
  EXPECT_EQ(Slurp(dir / "new"), "both");
  EXPECT_EQ(Slurp(dir / "second"), "both");
  EXPECT_EQ(Listing(dir), "link new second sub");
}

TEST(LinuxChannels, RunningProgramIsNotReplaced) {
#ifdef FOLIO_UNDER_EMULATOR
  GTEST_SKIP() << "under an emulator the program the kernel runs is the emulator, not this test";
#endif
  // As when writing over it in place: the kernel refuses to write a program that runs.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto size = std::filesystem::file_size(self);
  LinuxChannels ch(nullptr);
  EXPECT_FALSE(ch.CreateFile("/proc/self/exe"));
  EXPECT_FALSE(ch.CreateFile(self));
  EXPECT_EQ(std::filesystem::file_size(self), size);
  std::string dir = std::filesystem::path(self).parent_path().string();
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string().rfind(".output_test.", 0), 0u) << e.path();
}

TEST(LinuxChannels, FullDiskFailsAtTheWriteOrAtTheClose) {
  LinuxChannels ch(nullptr);
  {
    SCOPED_TRACE("small: the data meets the disk at the close");
    ASSERT_TRUE(ch.CreateFile("/dev/full"));
    EXPECT_TRUE(ch.Write("a few bytes"));
    EXPECT_FALSE(ch.Close());
  }
  {
    SCOPED_TRACE("large: a write fails, and every one after it");
    ASSERT_TRUE(ch.CreateFile("/dev/full"));
    bool failed = false;
    int i = 0;
    for (; i < 10000 && !failed; ++i) failed = !ch.Write("0123456789");
    EXPECT_TRUE(failed);
    EXPECT_LE(i * 10, static_cast<int>(LinuxChannels::kBufferSize) + 10);
    EXPECT_FALSE(ch.Write("x"));
    EXPECT_FALSE(ch.Close());
  }
}

// The whole dialog on real files: keys typed after P, the name typed into the field.
struct FileSession {
  LinuxChannels ch{nullptr};
  Session s;
  explicit FileSession(std::string_view text = NumberedLines(3, "fT")) : s(text, &ch) {}
  // Answers to P: file, whole manuscript, no style characters, then the name.
  void Export(const std::string& name, std::string_view more = "") {
    std::string keys = "pfwn";
    if (name.empty()) {
      keys += std::string(7, '\b');  // clear the default name
    } else {
      keys += name;
    }
    keys += "\r";
    keys += more;
    s.Keys(keys);
  }
  std::string Held() const { return s.t.held.empty() ? "" : s.t.held.back(); }
};

TEST(DialogOnFiles, WritesTheNamedFile) {
  TempDir dir;
  FileSession f;
  f.Export(dir / "a.txt");
  EXPECT_EQ(Slurp(dir / "a.txt"), Exported(1, 3));
  EXPECT_TRUE(f.s.t.held.empty());
}

TEST(DialogOnFiles, NameIsRelativeToTheCurrentDirectory) {
  TempDir dir;
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(::chdir(dir.path.c_str()), 0);
  FileSession f;
  f.s.Keys("pfwn\r");  // the default name
  ASSERT_EQ(::chdir(here), 0);
  EXPECT_EQ(Slurp(dir / "OUTFILE"), Exported(1, 3));
}

TEST(DialogOnFiles, ExistingFileAndNo) {
  TempDir dir;
  Spit(dir / "keep", "precious");
  FileSession f;
  f.Export(dir / "keep", "n");
  EXPECT_EQ(CountAsked(f.s.t, "File already exists.  Overwrite ? (Y/N) "), 1);
  EXPECT_EQ(Slurp(dir / "keep"), "precious");
}

TEST(DialogOnFiles, ExistingFileAndYes) {
  TempDir dir;
  Spit(dir / "old", std::string(10000, 'o'));
  FileSession f;
  f.Export(dir / "old", "y");
  EXPECT_EQ(Slurp(dir / "old"), Exported(1, 3));
}

TEST(DialogOnFiles, NamesThatCannotBeCreated) {
  TempDir dir;
  ::mkdir((dir / "ro").c_str(), 0555);
  struct Case {
    const char* what;
    std::string name;
    bool skip;
  };
  const Case cases[] = {
      {"an empty name", "", false},
      {"a directory", dir.path, false},
      {"a directory that does not exist", dir / "no/such", false},
      {"a file system that takes no files", "/proc/folio-out", false},
      // root may write into a read-only directory, so this one needs another user
      {"a read-only directory", dir / "ro/out", ::geteuid() == 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.skip) continue;
    FileSession f;
    f.Export(c.name);
    EXPECT_EQ(f.Held().substr(0, 15), "File not found ");
    EXPECT_EQ(f.s.t.bells, 0);
    EXPECT_EQ(CountAsked(f.s.t, "File already exists"), 0);
  }
  EXPECT_FALSE(Exists(dir / "ro/out"));
}

TEST(DialogOnFiles, FullDisk) {
  for (int lines : {3, 3000}) {  // fails at the close, and at a write
    SCOPED_TRACE(lines);
    FileSession f(NumberedLines(lines, "fT"));
    f.Export("/dev/full", "y");
    EXPECT_EQ(CountAsked(f.s.t, "File already exists"), 1);
    EXPECT_EQ(f.Held().substr(0, 18), "Out of disk space ");
    EXPECT_EQ(f.s.t.bells, 1);
    EXPECT_EQ(f.s.t.held.size(), 1u);
  }
}

TEST(DialogOnFiles, PrinterFile) {
  TempDir dir;
  Spit(dir / "lp", "");
  LinuxChannels ch((dir / "lp").c_str());
  Session s(NumberedLines(2, "pT"), &ch);
  s.Keys("pw\rnn");
  s.Keys("psy");
  std::string job = PageLengthCode(66) + Header(1) + Printed(1, 2) + LineEnds(58);
  EXPECT_EQ(Slurp(dir / "lp"), job + job);
}

}  // namespace
}  // namespace folio::testing
