// Tests of the pseudo-terminal harness itself on small shell programs, so that a harness
// fault shows up here and not as a reader fault.
#include "e2e/pty_term.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace folio::e2e {
namespace {

// Starts `sh -c script` on a terminal with the given options.
void StartShell(PtyTerm* t, const std::string& script, Options o = {}) {
  o.argv = {"/bin/sh", "-c", script};
  std::string err;
  ASSERT_TRUE(t->Start(o, &err)) << err;
}

TEST(PtyTermTest, ReadsTextColoursAndAttributes) {
  PtyTerm t;
  // Row 1: bold blue on grey, bright red on bright blue, underline, reverse, blink, RGB, a
  // UTF-8 glyph. Row 2 starts after a line end, row 3 after a cursor move.
  StartShell(
      &t,
      "printf '\\033[1;34;47mAB\\033[0m\\033[91;104mC\\033[0m\\033[4mU\\033[0m"
      "\\033[7mR\\033[0m\\033[5mK\\033[0m\\033[38;2;170;85;0;48;5;200mT\\033[0m\\342\\206\\221"
      "\\nnext\\033[3;78Hend\\a'");
  ASSERT_TRUE(t.WaitExit().has_value());
  EXPECT_EQ(t.Text(1, 1, 10), "ABCURKT\u2191  ");
  EXPECT_EQ(t.Text(1, 2, 4), "next");
  EXPECT_EQ(t.Text(78, 3, 3), "end");
  EXPECT_EQ(t.Row(4), std::string(80, ' '));
  EXPECT_EQ(t.Bells(), 1);

  Cell a = t.CellAt(1, 1);
  EXPECT_TRUE(a.bold);
  EXPECT_EQ(a.fg, Indexed(4));
  EXPECT_EQ(a.bg, Indexed(7));
  Cell c = t.CellAt(3, 1);
  EXPECT_FALSE(c.bold);
  EXPECT_EQ(c.fg, Indexed(9));
  EXPECT_EQ(c.bg, Indexed(12));
  EXPECT_TRUE(t.CellAt(4, 1).underline);
  EXPECT_TRUE(t.CellAt(5, 1).reverse);
  EXPECT_TRUE(t.CellAt(6, 1).blink);
  Cell rgb = t.CellAt(7, 1);
  EXPECT_EQ(rgb.fg, Rgb(170, 85, 0));
  EXPECT_EQ(rgb.bg, Indexed(200));
  Cell plain = t.CellAt(8, 1);
  EXPECT_EQ(plain.fg, DefaultColour());
  EXPECT_EQ(plain.bg, DefaultColour());
  EXPECT_FALSE(plain.bold || plain.underline || plain.reverse || plain.blink);
  // Every byte the program wrote is counted, after the pty turned "\n" into CR LF.
  EXPECT_NE(t.Output().find("\033[1;34;47mAB\033[0m"), std::string::npos);
  EXPECT_NE(t.Output().find("\r\nnext"), std::string::npos);
  EXPECT_EQ(t.BytesOut(), t.Output().size());
  EXPECT_EQ(t.BytesOut(), 107u);  // as `printf ... | wc -c` counts, plus the CR
}

TEST(PtyTermTest, TracksAlternateScreenAndCursor) {
  PtyTerm t;
  t.Emulate("$ prompt");
  StartShell(&t,
             "printf '\\033[?1049h\\033[H\\033[?25l\\033[4 qalt'; read x; "
             "printf '\\033[?25h\\033[2 q\\033[?1049l'");
  ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen() && t.Text(1, 1, 3) == "alt"; })) << t.Screen();
  EXPECT_FALSE(t.CursorState().visible);
  EXPECT_EQ(t.CursorState().shape, 2);  // underline
  EXPECT_EQ(t.CursorState().col, 4);
  t.Press(TermKey::kEnter);
  auto s = t.WaitExit();
  ASSERT_TRUE(s.has_value());
  EXPECT_FALSE(t.AltScreen());
  EXPECT_EQ(t.AltScreenEntries(), 1);
  EXPECT_TRUE(t.CursorState().visible);
  EXPECT_EQ(t.CursorState().shape, 1);     // block
  EXPECT_EQ(t.Text(1, 1, 8), "$ prompt");  // the primary screen came back as it was
}

// The keys a terminal sends reach the program byte for byte, in the cursor-key mode the
// program chose.
TEST(PtyTermTest, SendsXtermKeySequences) {
  struct Case {
    const char* name;
    bool applicationMode;
    std::function<void(PtyTerm&)> press;
    std::string bytes;
  };
  const Case kCases[] = {
      {"Down", false, [](PtyTerm& t) { t.Press(TermKey::kDown); }, "\x1b[B"},
      {"Down app", true, [](PtyTerm& t) { t.Press(TermKey::kDown); }, "\x1bOB"},
      {"Up app", true, [](PtyTerm& t) { t.Press(TermKey::kUp); }, "\x1bOA"},
      {"Home app", true, [](PtyTerm& t) { t.Press(TermKey::kHome); }, "\x1bOH"},
      {"End app", true, [](PtyTerm& t) { t.Press(TermKey::kEnd); }, "\x1bOF"},
      {"PgUp", true, [](PtyTerm& t) { t.Press(TermKey::kPgUp); }, "\x1b[5~"},
      {"PgDn", true, [](PtyTerm& t) { t.Press(TermKey::kPgDn); }, "\x1b[6~"},
      {"Ctrl-PgUp", true, [](PtyTerm& t) { t.Press(TermKey::kPgUp, kCtrl); }, "\x1b[5;5~"},
      {"Ctrl-PgDn", true, [](PtyTerm& t) { t.Press(TermKey::kPgDn, kCtrl); }, "\x1b[6;5~"},
      {"F1", true, [](PtyTerm& t) { t.Press(FKey(1)); }, "\x1bOP"},
      {"Alt-F1", true, [](PtyTerm& t) { t.Press(FKey(1), kAlt); }, "\x1b[1;3P"},
      {"Shift-F3", true, [](PtyTerm& t) { t.Press(FKey(3), kShift); }, "\x1b[1;2R"},
      {"Shift-F5", true, [](PtyTerm& t) { t.Press(FKey(5), kShift); }, "\x1b[15;2~"},
      {"Ctrl-F10", true, [](PtyTerm& t) { t.Press(FKey(10), kCtrl); }, "\x1b[21;5~"},
      {"Alt-1", true, [](PtyTerm& t) { t.PressChar('1', kAlt); },
       "\x1b"
       "1"},
      {"Alt-d", true, [](PtyTerm& t) { t.PressChar('d', kAlt); },
       "\x1b"
       "d"},
      {"Ctrl-C", true, [](PtyTerm& t) { t.PressChar('c', kCtrl); }, "\x03"},
      {"Esc", true, [](PtyTerm& t) { t.Press(TermKey::kEsc); }, "\x1b"},
      {"Backspace", true, [](PtyTerm& t) { t.Press(TermKey::kBackspace); }, "\x7f"},
      {"Enter", true, [](PtyTerm& t) { t.Press(TermKey::kEnter); }, "\r"},
      {"raw", true, [](PtyTerm& t) { t.Send("x\x01"); }, "x\x01"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PtyTerm t;
    Options o;
    o.out = ToPipe();
    // Raw mode, then the program reads exactly the key's bytes from its terminal.
    StartShell(&t,
               std::string("stty raw -echo; printf '") + (c.applicationMode ? "\\033[?1h" : "") +
                   "ready' >/dev/tty; head -c " + std::to_string(c.bytes.size()),
               o);
    ASSERT_TRUE(t.WaitForText(1, 1, "ready")) << t.Screen() << t.Stderr();
    c.press(t);
    auto s = t.WaitExit();
    ASSERT_TRUE(s.has_value()) << t.Stderr();
    EXPECT_EQ(t.Stdout(), c.bytes);
  }
}

// A byte typed counts as unread from the moment it is sent until the program reads it,
// also while the kernel is still moving it into the terminal's input queue: the tests
// that wait until the reader has taken every key rely on that. The program reads one byte
// each time its standard input says so.
TEST(PtyTermTest, CountsTypedBytesUntilTheProgramReadsThem) {
  PtyTerm t;
  Options o;
  o.in = ToPipe();
  StartShell(&t,
             "stty raw -echo </dev/tty; printf ready; "
             "while read -r _; do head -c 1 </dev/tty >/dev/null; printf .; done",
             o);
  ASSERT_TRUE(t.WaitForText(1, 1, "ready")) << t.Screen();
  for (int taken = 1; taken <= 100; ++taken) {
    t.Send("x");
    ASSERT_GT(t.UnreadInput(), 0u) << "byte " << taken;
    ASSERT_TRUE(t.WriteStdin("\n"));
    ASSERT_TRUE(t.WaitFor([&] { return std::ranges::count(t.Output(), '.') == taken; }))
        << t.Screen();
    EXPECT_EQ(t.UnreadInput(), 0u) << "byte " << taken;
  }
}

// A busy wait reads only when the kernel reports output moved over, once each time: output
// in pieces and output larger than a read must all come in while the program still runs
// (at its end, what it wrote is read anyway).
TEST(PtyTermTest, BusyWaitReadsAllOutputWhileTheProgramRuns) {
  PtyTerm t;
  t.SetBusyWait(true);
  StartShell(&t,
             "stty raw -echo; printf one; sleep 0.05; printf two; "
             "head -c 40000 /dev/zero | tr '\\0' x; head -c 1 >/dev/null");
  const size_t total = 6 + 40000;
  ASSERT_TRUE(t.WaitFor([&] { return t.BytesOut() == total; }, Millis(10000)))
      << t.BytesOut() << " of " << total << " bytes";
  EXPECT_TRUE(t.Running());
  EXPECT_EQ(t.Output().substr(0, 6), "onetwo");
  t.Send("q");
  ASSERT_TRUE(t.WaitExit().has_value());
}

TEST(PtyTermTest, ReportsExitCodesSignalsAndTerminalModes) {
  {
    // A program that leaves the terminal raw: the harness must see the difference.
    PtyTerm t;
    StartShell(&t, "stty raw -echo; exit 3");
    auto s = t.WaitExit();
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(s->exited);
    EXPECT_EQ(s->code, 3);
    EXPECT_FALSE(SameModes(t.InitialModes(), t.Modes())) << ModesString(t.Modes());
  }
  {
    // A program that restores them.
    PtyTerm t;
    StartShell(&t, "saved=$(stty -g); stty raw -echo; stty \"$saved\"");
    auto s = t.WaitExit();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->ToString(), "exit code 0");
    EXPECT_TRUE(SameModes(t.InitialModes(), t.Modes()))
        << ModesString(t.InitialModes()) << " vs " << ModesString(t.Modes());
  }
  {
    // Ctrl-C typed on the terminal interrupts its foreground group: the pty is the
    // child's controlling terminal.
    PtyTerm t;
    StartShell(&t, "printf ready; exec sleep 60");
    ASSERT_TRUE(t.WaitForText(1, 1, "ready"));
    t.PressChar('c', kCtrl);
    auto s = t.WaitExit();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->signal, SIGINT) << s->ToString();
  }
  {
    PtyTerm t;
    StartShell(&t, "printf ready; exec sleep 60");
    ASSERT_TRUE(t.WaitForText(1, 1, "ready"));
    EXPECT_TRUE(t.Signal(SIGTERM));
    auto s = t.WaitExit();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->signal, SIGTERM);
  }
  {
    // Closing the terminal hangs it up under the program.
    PtyTerm t;
    StartShell(&t, "printf ready; exec sleep 60");
    ASSERT_TRUE(t.WaitForText(1, 1, "ready"));
    t.Hangup();
    auto s = t.WaitExit();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->signal, SIGHUP);
  }
}

TEST(PtyTermTest, ResizeSignalsTheProgramWithTheNewSize) {
  PtyTerm t;
  StartShell(&t, "trap 'stty size; exit 0' WINCH; stty size; sleep 60 & wait");
  ASSERT_TRUE(t.WaitForText(1, 1, "25 80"));
  t.Resize(100, 30);
  ASSERT_TRUE(t.WaitExit().has_value()) << t.Screen();
  EXPECT_EQ(t.Cols(), 100);
  EXPECT_EQ(t.Rows(), 30);
  EXPECT_EQ(t.Text(1, 2, 6), "30 100");
}

TEST(PtyTermTest, RedirectsStandardStreamsWhileTheTerminalStaysReachable) {
  std::string outPath = ::testing::TempDir() + "pty_term_out_" + std::to_string(getpid()) + ".txt";
  PtyTerm t;
  Options o;
  o.in = ToFile("/dev/null");
  o.out = ToFile(outPath);
  o.env = {{"NO_COLOR", "1"}, {"FOLIO_PROBE", "x"}, {"HOME", std::nullopt}};
  StartShell(&t,
             "cat; echo \"$TERM $LANG $NO_COLOR $FOLIO_PROBE ${HOME-unset}\"; echo oops >&2; "
             "echo on-tty >/dev/tty",
             o);
  auto s = t.WaitExit();
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->code, 0);
  EXPECT_EQ(t.Stderr(), "oops\n");
  EXPECT_EQ(t.Text(1, 1, 6), "on-tty");
  std::ifstream in(outPath);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "xterm-256color C.UTF-8 1 x unset\n");
  std::remove(outPath.c_str());
}

TEST(PtyTermTest, KillsTheChildOnDestructionAndReportsStartFailures) {
  pid_t pid;
  {
    PtyTerm t;
    StartShell(&t, "printf ready; exec sleep 60");
    ASSERT_TRUE(t.WaitForText(1, 1, "ready"));
    pid = t.pid();
    EXPECT_TRUE(t.Running());
  }
  EXPECT_NE(kill(pid, 0), 0);  // gone and reaped

  PtyTerm missing;
  Options o;
  o.argv = {"/nonexistent/program"};
  std::string err;
  EXPECT_FALSE(missing.Start(o, &err));
  EXPECT_NE(err.find("/nonexistent/program"), std::string::npos) << err;

  // A wait for something that never comes gives up when the program ends.
  PtyTerm quick;
  StartShell(&quick, "printf done");
  EXPECT_FALSE(quick.WaitForText(1, 1, "never"));
  EXPECT_EQ(quick.Text(1, 1, 4), "done");
}

}  // namespace
}  // namespace folio::e2e
