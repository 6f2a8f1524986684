// Fault tests of build/folio on a pseudo-terminal: signals at any point, a stop and a
// continue under a job-control shell, the terminal closed under the reader, redirected
// standard streams, an export to a full disk, a printer that is not ready, a terminal
// resized below the minimum while a prompt is open, and an idle reader's CPU time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "e2e/pty_term.h"
#include "e2e/reader.h"

namespace folio::e2e {
namespace {

namespace fs = std::filesystem;

// ---- the process as /proc shows it ----

struct ProcStat {
  char state = '?';  // R, S, T (stopped), Z, ...
  pid_t ppid = 0;
  long ticks = 0;  // user + system CPU time, in clock ticks
};

std::optional<ProcStat> ReadProcStat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t paren = s.rfind(')');
  if (paren == std::string::npos) return std::nullopt;
  // After the command's closing parenthesis: state, ppid, then fields 5..13, utime, stime.
  ProcStat st;
  long utime = 0, stime = 0;
  int ppid = 0;
  if (std::sscanf(s.c_str() + paren + 1, " %c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld",
                  &st.state, &ppid, &utime, &stime) != 4)
    return std::nullopt;
  st.ppid = ppid;
  st.ticks = utime + stime;
  return st;
}

// The first child process of `parent`, or 0.
pid_t ChildOf(pid_t parent) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::stoi(name);
    auto st = ReadProcStat(pid);
    if (st && st->ppid == parent) return pid;
  }
  return 0;
}

bool InState(pid_t pid, char state) {
  auto st = ReadProcStat(pid);
  return st && st->state == state;
}

// Waits (generously) until `pid` is in `state`.
bool WaitForState(pid_t pid, char state) {
  for (auto deadline = Clock::now() + kTimeout; Clock::now() < deadline;) {
    if (InState(pid, state)) return true;
    std::this_thread::sleep_for(Millis(10));
  }
  return false;
}

// Waits until the reader has read every key typed (and every answer the terminal gave
// it) and sleeps: waiting for a key, or for the terminal to take its output.
bool WaitUntilAsleep(PtyTerm* t) {
  return t->WaitFor([&] { return t->UnreadInput() == 0 && InState(t->pid(), 'S'); });
}

// CPU time of the reaped children of this process, in seconds.
double ChildrenCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Where a fault strikes: how to get there from the first page, and what shows it.
struct Point {
  const char* name;
  std::function<void(PtyTerm&)> go;
  std::function<bool(const PtyTerm&)> shown;
};

const Point kFirstPage{"the first page", [](PtyTerm&) {}, ShowsFirstPage};
const Point kFindPrompt{"the Find prompt, with text typed", [](PtyTerm& t) { t.Send("fwel"); },
                        [](const PtyTerm& t) { return CommandLineStarts(t, "Find: wel"); }};
const Point kHelp{"the help box", [](PtyTerm& t) { t.Press(TermKey::kF1); },
                  [](const PtyTerm& t) { return t.Text(36, 4, 8) == "- Help -"; }};
const Point kQuestion{
    "an output question", [](PtyTerm& t) { t.Send("p"); },
    [](const PtyTerm& t) { return CommandLineStarts(t, "Send to <P>rinter or <F>ile ? "); }};
const Point kMessage{"a two-second message", [](PtyTerm& t) { t.Send("fqqzzqq\r"); },
                     [](const PtyTerm& t) { return CommandLineStarts(t, "    NOT FOUND"); }};
// The printer command takes a while after the job's last byte, with the banner up: the
// test sees the banner however slow it is to look, and the fault ends the job.
const Point kPrinting{"a print job", [](PtyTerm& t) { t.Send("ppw\rnn"); },
                      [](const PtyTerm& t) { return CommandLineStarts(t, "  PRINTING"); }};
constexpr const char* kSlowPrinter = "|cat >/dev/null; sleep 30";

void GoTo(PtyTerm* t, const Point& p) {
  p.go(*t);
  ASSERT_TRUE(t->WaitFor([&] { return p.shown(*t); })) << "not at " << p.name << "\n"
                                                       << t->Screen();
}

// The terminal is as the reader found it: its modes, the primary screen, a visible cursor.
void ExpectTerminalGivenBack(const PtyTerm& t) {
  EXPECT_TRUE(SameModes(t.InitialModes(), t.Modes()))
      << ModesString(t.InitialModes()) << " became " << ModesString(t.Modes());
  EXPECT_FALSE(t.AltScreen());
  EXPECT_TRUE(t.CursorState().visible);
}

void QuitAndExpectTerminalBack(PtyTerm* t) {
  t->Press(TermKey::kEsc);
  auto status = t->WaitExit();
  ASSERT_TRUE(status.has_value()) << t->Screen();
  EXPECT_EQ(status->ToString(), "exit code 0") << t->Stderr();
  ExpectTerminalGivenBack(*t);
}

// ---- signals ----

TEST(FaultE2eTest, SignalsAtAnyPointGiveTheTerminalBack) {
  struct Signal {
    int sig;
    int code;
  };
  // 32 and 33 are the real-time signals that the C library keeps for itself.
  const Signal kSignals[] = {{SIGINT, 255},
                             {SIGTERM, 128 + SIGTERM},
                             {SIGHUP, 128 + SIGHUP},
                             {SIGUSR1, 128 + SIGUSR1},
                             {SIGPIPE, 128 + SIGPIPE},
                             {32, 160},
                             {33, 161}};
  const Point* kPoints[] = {nullptr,    &kFirstPage, &kFindPrompt, &kHelp,
                            &kQuestion, &kMessage,   &kPrinting};
  std::mt19937 rng(20261222);
  for (const Signal& s : kSignals) {
    // An emulator such as qemu-user keeps these two for itself: they never reach the reader.
    if (s.sig >= 32 && TargetUnderTest()) continue;
    for (const Point* p : kPoints) {
      SCOPED_TRACE(std::string(strsignal(s.sig)) + " at " + (p ? p->name : "start-up"));
      // The printer's pipe is written with SIGPIPE ignored: one sent meanwhile is lost.
      if (s.sig == SIGPIPE && p == &kPrinting) continue;
      PtyTerm t;
      Options o;
      o.env = {{"FOLIO_PRINTER", kSlowPrinter}};
      if (p == nullptr) {
        // Anywhere in the start-up, the first page perhaps not drawn yet.
        ASSERT_NO_FATAL_FAILURE(StartReader(&t, o));
        std::this_thread::sleep_for(Millis(rng() % 80));
        t.Pump();
      } else {
        ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, o));
        ASSERT_NO_FATAL_FAILURE(GoTo(&t, *p));
      }
      ASSERT_TRUE(t.Signal(s.sig));
      auto status = t.WaitExit();
      ASSERT_TRUE(status.has_value()) << "still running\n" << t.Screen();
      // Before its handlers are in place the signal ends the reader as it ends any program.
      bool early = p == nullptr && status->signal == s.sig;
      if (!early) {
        EXPECT_TRUE(status->exited) << status->ToString();
        EXPECT_EQ(status->code, s.code) << t.Stderr();
      }
      ExpectTerminalGivenBack(t);
    }
  }
}

// A terminal that takes no output (a stalled connection, flow control) does not hold the
// reader: a signal cuts the waiting frame short and the reader ends as it does elsewhere,
// the terminal's modes given back. (The bytes of the way out cannot get through.)
TEST(FaultE2eTest, SignalsEndTheReaderWhileTheTerminalTakesNoOutput) {
  struct Signal {
    int sig;
    int code;
  };
  const Signal kSignals[] = {{SIGTERM, 128 + SIGTERM}, {SIGINT, 255}, {SIGHUP, 128 + SIGHUP}};
  for (const Signal& s : kSignals) {
    SCOPED_TRACE(strsignal(s.sig));
    PtyTerm t;
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t));
    // Once the start-up is done (the terminal's answers taken), the reader takes the key
    // and sleeps on the page it cannot write.
    ASSERT_TRUE(WaitUntilAsleep(&t)) << t.Screen();
    t.StopOutput(true);
    t.Press(TermKey::kPgDn);
    ASSERT_TRUE(WaitUntilAsleep(&t)) << "the reader did not take the key";
    ASSERT_TRUE(t.Signal(s.sig));
    auto status = t.WaitExit();
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_TRUE(status->exited) << status->ToString();
    EXPECT_EQ(status->code, s.code) << t.Stderr();
    EXPECT_TRUE(SameModes(t.InitialModes(), t.Modes()))
        << ModesString(t.InitialModes()) << " became " << ModesString(t.Modes());
    t.StopOutput(false);
  }
}

// Keys typed while a two-second message shows keep their meaning when it ends: Esc quits,
// also when another key follows it 0.3 s later (it was read as Alt and that key).
TEST(FaultE2eTest, KeysTypedDuringAMessageKeepTheirMeaning) {
  const TermKey kSecond[] = {TermKey::kEsc, TermKey::kPgDn};
  for (TermKey second : kSecond) {
    SCOPED_TRACE(second == TermKey::kEsc ? "Esc, Esc" : "Esc, PgDn");
    PtyTerm t;
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t));
    ASSERT_NO_FATAL_FAILURE(GoTo(&t, kMessage));
    t.Press(TermKey::kEsc);
    // The reader notes when it reads a key: 0.3 s from then, however slow it is to read.
    ASSERT_TRUE(t.WaitFor([&] { return t.UnreadInput() == 0; })) << "the Esc was not read";
    std::this_thread::sleep_for(Millis(300));
    t.Press(second);
    auto status = t.WaitExit();
    ASSERT_TRUE(status.has_value()) << "still running\n" << t.Screen();
    EXPECT_EQ(status->ToString(), "exit code 0") << t.Stderr();
    ExpectTerminalGivenBack(t);
  }
}

// A stop under a shell with job control, by SIGTSTP or by the suspend key: while stopped
// the terminal has its own modes and screen back; `fg` brings the reader back where it was.
TEST(FaultE2eTest, StopAndContinueUnderAJobControlShell) {
  if (!fs::exists("/bin/bash")) GTEST_SKIP() << "no /bin/bash for job control";
  struct Case {
    const Point* point;
    bool key;  // Ctrl-Z typed, else SIGTSTP sent
  };
  const Case kCases[] = {
      {&kFirstPage, false}, {&kFirstPage, true}, {&kFindPrompt, true},
      {&kHelp, false},      {&kQuestion, true},  {&kQuestion, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.key ? "Ctrl-Z" : "SIGTSTP") + " at " + c.point->name);
    PtyTerm t;
    Options o;
    o.argv = {"/bin/bash", "-c",
              "set -m; \"$@\"; echo \"[stopped $?]\"; read x; fg >/dev/null; echo \"[exit $?]\"",
              "bash"};
    for (const std::string& word : RunHere({FolioPath()})) o.argv.push_back(word);
    o.err = OnPty();  // the shell's job control works on the terminal its stderr is on
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, o));
    pid_t reader = ChildOf(t.pid());
    ASSERT_GT(reader, 0);
    const std::string firstPage = t.Screen();
    ASSERT_NO_FATAL_FAILURE(GoTo(&t, *c.point));

    if (c.key) {
      t.PressChar('z', kCtrl);
    } else {
      ASSERT_EQ(kill(reader, SIGTSTP), 0);
    }
    ASSERT_TRUE(WaitForState(reader, 'T')) << "the reader did not stop\n" << t.Screen();
    ASSERT_TRUE(t.WaitForScreenText("[stopped 148]")) << t.Screen();
    ExpectTerminalGivenBack(t);

    t.Send("\r");  // the shell's read; then fg continues the reader
    ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen() && c.point->shown(t); }))
        << "not back at " << c.point->name << "\n"
        << t.Screen();
    EXPECT_FALSE(SameModes(t.InitialModes(), t.Modes())) << "the reader's own modes are gone";
    // It still answers keys: leave the state, move a line, quit.
    if (c.point == &kHelp) {
      // The key summary shows while the box is still up: the next key waits until the page
      // is whole again, or it could come within the escape delay of this one.
      t.Send("x");
      ASSERT_TRUE(t.WaitFor([&] { return t.Screen() == firstPage; })) << t.Screen();
    } else if (c.point != &kFirstPage) {
      t.Send("\x1b");
    }
    ASSERT_TRUE(t.WaitFor([&] { return ShowsKeySummary(t); })) << t.Screen();
    t.Press(TermKey::kDown);
    ASSERT_TRUE(t.WaitFor([&] { return t.Text(76, 25, 4) != "  23"; })) << t.Screen();
    t.Press(TermKey::kEsc);
    ASSERT_TRUE(t.WaitForScreenText("[exit 0]")) << t.Screen() << t.Stderr();
    auto status = t.WaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->ToString(), "exit code 0");
    ExpectTerminalGivenBack(t);
  }
}

// Without a shell that can stop it (an orphaned process group), SIGTSTP leaves the reader
// running as it was; a stop it did not ask for (SIGSTOP), once continued, repaints, also
// after such a SIGTSTP.
TEST(FaultE2eTest, StopsOutsideJobControlLeaveTheReaderWorking) {
  for (bool tstpFirst : {false, true}) {
    SCOPED_TRACE(tstpFirst ? "SIGTSTP, then SIGSTOP and SIGCONT" : "SIGSTOP and SIGCONT");
    PtyTerm t;
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t));
    if (tstpFirst) {
      ASSERT_TRUE(t.Signal(SIGTSTP));
      t.Press(TermKey::kDown);
      ASSERT_TRUE(t.WaitFor([&] { return ShowsKeySummary(t) && t.Text(76, 25, 4) == "  24"; }))
          << t.Screen();
    }
    std::string page = t.Screen();
    ASSERT_TRUE(t.Signal(SIGSTOP));
    ASSERT_TRUE(WaitForState(t.pid(), 'T'));
    t.Emulate("\x1b[2J");  // something else wrote over the screen meanwhile
    ASSERT_TRUE(t.Signal(SIGCONT));
    ASSERT_TRUE(t.WaitFor([&] { return t.Screen() == page; })) << t.Screen();
    ASSERT_NO_FATAL_FAILURE(QuitAndExpectTerminalBack(&t));
  }
}

// ---- the terminal goes away ----

TEST(FaultE2eTest, TerminalClosedUnderTheReaderEndsItWithoutSpinning) {
  const Point* kPoints[] = {&kFirstPage, &kFindPrompt, &kHelp, &kQuestion, &kMessage, &kPrinting};
  for (const Point* p : kPoints) {
    SCOPED_TRACE(p->name);
    PtyTerm t;
    Options o;
    o.env = {{"FOLIO_PRINTER", kSlowPrinter}};
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, o));
    ASSERT_NO_FATAL_FAILURE(GoTo(&t, *p));
    auto before = ReadProcStat(t.pid());
    ASSERT_TRUE(before.has_value());
    double cpuBefore = ChildrenCpuSeconds();
    t.Hangup();
    auto status = t.WaitExit();
    ASSERT_TRUE(status.has_value()) << "the reader outlived its terminal";
    EXPECT_TRUE((status->exited && (status->code == 1 || status->code == 128 + SIGHUP)) ||
                status->signal == SIGHUP)
        << status->ToString();
    // All the CPU time of its life, less what it had used before the hangup.
    double afterHangup = ChildrenCpuSeconds() - cpuBefore -
                         before->ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    EXPECT_LT(afterHangup, 0.25) << "CPU seconds used between the hangup and the exit";
  }
}

// ---- standard streams ----

TEST(FaultE2eTest, RedirectedStandardStreams) {
  char dir[] = "/tmp/folio-fault.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const fs::path keys = fs::path(dir) / "keys";
  std::ofstream(keys, std::ios::binary) << "\x1b\x1bq\x03";
  const fs::path out = fs::path(dir) / "out.txt";

  {
    SCOPED_TRACE("keys on stdin: the reader reads the terminal, not them");
    PtyTerm t;
    Options o;
    o.in = ToFile(keys.string());
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, o));
    // A key on the terminal is taken; Esc Esc from stdin would have ended the reader.
    t.Press(TermKey::kDown);
    EXPECT_TRUE(t.WaitFor([&] { return ShowsBottom(t, 24); })) << t.Screen();
    EXPECT_TRUE(t.Running());
    t.Press(TermKey::kEsc);
    auto status = t.WaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->ToString(), "exit code 0");
    ExpectTerminalGivenBack(t);
  }
  {
    SCOPED_TRACE("stdin and stdout both redirected: the document as text, the terminal untouched");
    PtyTerm t;
    Options o;
    o.in = ToFile(keys.string());
    o.out = ToFile(out.string());
    ASSERT_NO_FATAL_FAILURE(StartReader(&t, o));
    auto status = t.WaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->ToString(), "exit code 0") << t.Stderr();
    std::ifstream in(out, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Welcome to folio"), std::string::npos) << text.substr(0, 200);
    EXPECT_EQ(t.BytesOut(), 0u);
    EXPECT_TRUE(SameModes(t.InitialModes(), t.Modes()));
  }
  {
    SCOPED_TRACE("stdout on a full disk: one line on stderr, exit code 1");
    PtyTerm t;
    Options o;
    o.out = ToFile("/dev/full");
    ASSERT_NO_FATAL_FAILURE(StartReader(&t, o));
    auto status = t.WaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->ToString(), "exit code 1");
    const std::string& err = t.Stderr();
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_EQ(t.BytesOut(), 0u);
    EXPECT_TRUE(SameModes(t.InitialModes(), t.Modes()));
  }
  fs::remove_all(dir);
}

// ---- output faults ----

// Waits for a message of printing or export on the command line, black on white, and then
// for the key summary to come back.
void ExpectMessageThenKeySummary(PtyTerm* t, std::string_view message) {
  ASSERT_TRUE(t->WaitFor([&] { return CommandLineStarts(*t, message); })) << t->Screen();
  EXPECT_EQ(t->CellAt(1, 25).bg, Indexed(15)) << t->CellAt(1, 25).bg.ToString();
  ASSERT_TRUE(t->WaitFor([&] { return ShowsKeySummary(*t); })) << t->Screen();
}

TEST(FaultE2eTest, ExportToAFullDiskSaysOutOfDiskSpace) {
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t));
  t.Send("pfwn");
  ASSERT_TRUE(t.WaitFor([&] { return CommandLineStarts(t, "Send to file: OUTFILE"); }))
      << t.Screen();
  t.Send("/dev/full\r");
  // /dev/full exists, so the dialog asks first.
  ASSERT_TRUE(t.WaitFor([&] { return CommandLineStarts(t, "File already exists.  Overwrite"); }))
      << t.Screen();
  int bells = t.Bells();
  t.Send("y");
  ASSERT_NO_FATAL_FAILURE(ExpectMessageThenKeySummary(&t, "Out of disk space "));
  EXPECT_EQ(t.Bells(), bells + 1);
  // The reader carries on.
  t.Press(TermKey::kPgDn);
  ASSERT_TRUE(t.WaitFor([&] { return ShowsBottom(t, 45); })) << t.Screen();
  ASSERT_NO_FATAL_FAILURE(QuitAndExpectTerminalBack(&t));
}

// An export past the file size limit (ulimit -f) fails like a full disk instead of ending
// the reader by SIGXFSZ.
TEST(FaultE2eTest, ExportPastTheFileSizeLimitSaysOutOfDiskSpace) {
  const std::string path = testing::TempDir() + "folio_fsize_export.txt";
  fs::remove(path);
  PtyTerm t;
  Options o;
  o.argv = {"/bin/sh", "-c", "ulimit -f 2 && exec \"$@\"", "sh"};
  for (const std::string& word : RunHere({FolioPath()})) o.argv.push_back(word);
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, o));
  t.Send("pfwn");
  ASSERT_TRUE(t.WaitFor([&] { return CommandLineStarts(t, "Send to file: OUTFILE"); }))
      << t.Screen();
  t.Send(path + "\r");
  ASSERT_NO_FATAL_FAILURE(ExpectMessageThenKeySummary(&t, "Out of disk space "));
  ASSERT_NO_FATAL_FAILURE(QuitAndExpectTerminalBack(&t));
  fs::remove(path);
}

TEST(FaultE2eTest, PrinterThatIsNotReady) {
  struct Case {
    const char* printer;
    const char* keys;  // a command is tried, so its failure shows when the job ends
  };
  const Case cases[] = {
      {"/nonexistent/dir/lp", "ppw"}, {"/tmp", "ppw"}, {"|/nonexistent/command", "ppw\rnn"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    PtyTerm t;
    Options o;
    o.env = {{"FOLIO_PRINTER", c.printer}};
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, o));
    int bells = t.Bells();
    t.Send(c.keys);
    ASSERT_NO_FATAL_FAILURE(ExpectMessageThenKeySummary(&t, "   PRINTER NOT READY   "));
    EXPECT_EQ(t.Bells(), bells + 1);
    ASSERT_NO_FATAL_FAILURE(QuitAndExpectTerminalBack(&t));
  }
}

// ---- size ----

// A resize with the help open draws the page, the command line on the new last row and
// the box again at once; the key that closes the help puts back the page of that size.
TEST(FaultE2eTest, ResizeWithTheHelpOpen) {
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t));
  std::string top = t.Row(2);
  ASSERT_NO_FATAL_FAILURE(GoTo(&t, kHelp));
  t.Resize(80, 40);
  ASSERT_TRUE(t.WaitFor([&] { return ShowsKeySummary(t) && t.Text(76, 40, 4) == "  38"; }))
      << t.Screen();
  EXPECT_TRUE(kHelp.shown(t)) << t.Screen();
  EXPECT_EQ(t.Text(19, 5, 40), "This program was created with folio-pack");
  EXPECT_NE(t.Row(27).find_first_not_of(' '), std::string::npos) << t.Screen();  // the page
  t.Send("x");
  ASSERT_TRUE(t.WaitFor([&] { return !kHelp.shown(t); })) << t.Screen();
  EXPECT_EQ(t.Row(2), top);
  EXPECT_TRUE(ShowsKeySummary(t));
  ASSERT_NO_FATAL_FAILURE(QuitAndExpectTerminalBack(&t));
}

// A resize with the Find prompt open moves the prompt, the text typed so far and the cursor
// to the new last row at once. Below the minimum the notice fits the width (50 columns) and
// says how to quit, and room brings the prompt back; a
// resize during the message that follows keeps it for the rest of its two seconds.
TEST(FaultE2eTest, ResizeWithTheFindPromptOpen) {
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t));
  t.Press(TermKey::kPgDn);
  ASSERT_TRUE(t.WaitFor([&] { return ShowsBottom(t, 45); })) << t.Screen();
  std::string top = t.Row(2);

  t.Send("fzz");
  ASSERT_TRUE(t.WaitFor([&] { return CommandLineStarts(t, "Find: zz"); })) << t.Screen();
  t.Resize(80, 30);
  ASSERT_TRUE(t.WaitFor([&] { return CommandLineStarts(t, "Find: zz "); })) << t.Screen();
  EXPECT_EQ(t.Row(2), top);
  Cursor c = t.CursorState();
  EXPECT_TRUE(c.visible);
  EXPECT_EQ(c.col, 9);
  EXPECT_EQ(c.row, 30);

  t.Resize(50, 20);
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(2).starts_with("is 50x20); Esc quits"); }))
      << t.Screen();
  EXPECT_EQ(t.Row(1), "folio needs a terminal of at least 80x24 (this one");
  EXPECT_FALSE(t.CursorState().visible);
  for (int rows : {23, 40, 22, 31}) t.Resize(80, rows);
  // A frame the reader drew for 40 rows, arriving after the last resize, also ends with
  // the prompt on row 31 (the cursor stops there): the reader has followed the last size
  // once the status shows the last text row of 31 rows from the same top line.
  ASSERT_TRUE(t.WaitFor([&] {
    return CommandLineStarts(t, "Find: zz ") && t.Text(76, 31, 4) == "  51";
  })) << t.Screen();
  EXPECT_EQ(t.Rows(), 31);
  EXPECT_EQ(t.Row(2), top) << t.Screen();
  EXPECT_EQ(t.CursorState().row, 31);

  t.Send("q\r");  // "zzq": not found
  ASSERT_TRUE(t.WaitFor([&] { return CommandLineStarts(t, "    NOT FOUND"); })) << t.Screen();
  t.Resize(80, 26);
  // The reader has followed once row 26 holds the message (or, cut short, the key summary).
  ASSERT_TRUE(t.WaitFor([&] {
    return CommandLineStarts(t, "    NOT FOUND") || ShowsKeySummary(t);
  })) << t.Screen();
  EXPECT_TRUE(CommandLineStarts(t, "    NOT FOUND")) << t.Screen();
  EXPECT_EQ(t.Row(2), top);
  EXPECT_EQ(t.Text(76, 26, 4), "  46");
  ASSERT_TRUE(t.WaitFor([&] { return CommandLineStarts(t, " More.. "); })) << t.Screen();
  EXPECT_TRUE(ShowsKeySummary(t));
  ASSERT_NO_FATAL_FAILURE(QuitAndExpectTerminalBack(&t));
}

// ---- an idle reader ----

// While it waits for a key, in the key loop, the help box, a question, a prompt or the
// too-small notice, the reader sleeps: over a couple of idle seconds its CPU time does not
// grow beyond a tick or two. A count of CPU ticks, not a measurement of speed.
TEST(FaultE2eTest, IdleReaderUsesNoCpu) {
  const Point kTooSmall{
      "the too-small notice", [](PtyTerm& t) { t.Resize(60, 20); },
      [](const PtyTerm& t) { return t.Row(1).find("80x24") != std::string::npos; }};
  const Point* kPoints[] = {&kFirstPage, &kHelp, &kQuestion, &kFindPrompt, &kTooSmall};
  constexpr long kMarginTicks = 2;
  for (const Point* p : kPoints) {
    SCOPED_TRACE(p->name);
    PtyTerm t;
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t));
    ASSERT_NO_FATAL_FAILURE(GoTo(&t, *p));
    ASSERT_TRUE(WaitUntilAsleep(&t)) << t.Screen();
    auto start = ReadProcStat(t.pid());
    std::this_thread::sleep_for(Millis(2000));
    auto end = ReadProcStat(t.pid());
    ASSERT_TRUE(start && end);
    EXPECT_LE(end->ticks - start->ticks, kMarginTicks)
        << "CPU ticks used in two idle seconds; state " << end->state;
    t.Pump();
    EXPECT_TRUE(p->shown(t)) << t.Screen();
    t.Kill();
  }
}

}  // namespace
}  // namespace folio::e2e
