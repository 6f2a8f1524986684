// End-to-end: printing and export in a real terminal, in a reader packed from a small
// document with every kind of markup: the questions as the user sees them, and the bytes
// that reach the export file, a printer file and a printer command.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "e2e/pty_term.h"
#include "e2e/reader.h"
#include "support/process_group.h"

namespace folio::e2e {
namespace {

namespace fs = std::filesystem;

std::string LineEnds(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\n";
  return s;
}

// The three lines: underline, a TAB, bold and italic, a link; 'f' allows printer and file.
constexpr const char* kDocument =
    "fOutput\n"
    "Ab{u}c{/u}\n"
    "\td{b}e{/b}{i}f{/i}\n"
    "{link 2}Go\n";

// The printer's stream for the whole document at page length 66 with Epson codes.
std::string PrinterStream() {
  std::string s = std::string(
                      "\x1b"
                      "C") +
                  char{66};
  s += std::string(72, ' ') + "1." + LineEnds(6);
  s += std::string("Ab\x1b-\x01") + "c\x1b-" + std::string(1, '\0') + "\r\n";
  s += "        d\x1b"
       "Ee\x1b"
       "F\x1b"
       "4f\x1b"
       "5\r\n";
  s += "Go\r\n";
  return s + LineEnds(57);
}

class OutputE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reader_ = PackReader(temp_, "reader", kDocument);
    ASSERT_FALSE(reader_.empty());
  }

  // Starts the reader with FOLIO_PRINTER as given (nullopt: unset) and waits for its page.
  void Start(PtyTerm* t, std::optional<std::string> printer) {
    Options o = Reader(reader_);
    o.env.push_back({"FOLIO_PRINTER", std::move(printer)});
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(t, std::move(o)));
    ASSERT_TRUE(ShowsKeySummary(*t)) << t->Screen();
  }

  // Types `keys`, then waits until the command line starts with `shown`.
  static void Answer(PtyTerm* t, std::string_view keys, std::string_view shown) {
    t->Send(keys);
    ASSERT_TRUE(t->WaitForText(1, 25, shown)) << "after " << keys << ":\n" << t->Screen();
  }

  static void Quit(PtyTerm* t) {
    t->Press(TermKey::kEsc);
    auto status = t->WaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited && status->code == 0) << status->ToString();
    ExpectTerminalGivenBack(*t);
  }

  static void ExpectTerminalGivenBack(const PtyTerm& t) {
    EXPECT_TRUE(SameModes(t.InitialModes(), t.Modes())) << ModesString(t.Modes());
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorState().visible);
  }

  static bool ShowsKeySummary(const PtyTerm& t) { return t.Text(9, 25, 9) == "<P>rint, "; }

  // A screen-only print with Epson codes, its banner up.
  static void Print(PtyTerm* t) {
    ASSERT_NO_FATAL_FAILURE(Answer(t, "pps", "Send standard Epson printer codes ? (Y/N) "));
    t->Send("y");
  }

  // A printer command that notes its process group in `pid` and then runs `rest`.
  std::string NotingCommand(std::string_view rest) const {
    return "|echo $$ > " + (dir_ / "pid").string() + "; " + std::string(rest);
  }
  pid_t CommandGroup() const { return std::stoi(Slurp(dir_ / "pid")); }
  // Waits (generously) for the command to have noted its group.
  bool CommandStarted(PtyTerm* t) const {
    return t->WaitFor([&] { return !Slurp(dir_ / "pid").empty(); });
  }

  TempDir temp_;  // short: its paths are typed into the file-name field
  const fs::path& dir_ = temp_.path;
  std::string reader_;
};

TEST_F(OutputE2eTest, ExportToANamedFile) {
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(Start(&t, std::nullopt));
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "p", "Send to <P>rinter or <F>ile ? "));
  // Yellow on blue: PC colours 14 and 1 are ANSI 11 and 4.
  EXPECT_EQ(t.CellAt(1, 25).fg, Indexed(11)) << t.CellAt(1, 25).fg.ToString();
  EXPECT_EQ(t.CellAt(1, 25).bg, Indexed(4)) << t.CellAt(1, 25).bg.ToString();
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "f", "<S>creen only or <W>hole manuscript ? "));
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "w", "Send special style characters to file ? (Y/N) "));
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "y", "Send to file: OUTFILE"));
  fs::path out = dir_ / "out.txt";
  ASSERT_NO_FATAL_FAILURE(Answer(&t, out.string(), "Send to file: " + out.string() + " "));
  t.Send("\r");
  ASSERT_TRUE(t.WaitFor([&] { return t.Text(9, 25, 9) == "<P>rint, " && fs::exists(out); }))
      << t.Screen();
  ASSERT_NO_FATAL_FAILURE(Quit(&t));
  EXPECT_EQ(Slurp(out),
            "Ab\x03"
            "c\x04\n        d\x06"
            "e\x05\x10"
            "f\x11\nGo\n");

  // Again to the same name: the overwrite question, and without the style characters.
  PtyTerm again;
  ASSERT_NO_FATAL_FAILURE(Start(&again, std::nullopt));
  ASSERT_NO_FATAL_FAILURE(Answer(&again, "pfwn", "Send to file: OUTFILE"));
  again.Send(out.string() + "\r");
  ASSERT_TRUE(again.WaitForText(1, 25, "File already exists.  Overwrite ? (Y/N) "))
      << again.Screen();
  again.Send("y");
  ASSERT_TRUE(again.WaitFor([&] { return Slurp(out) == "Abc\n        def\nGo\n"; })) << Slurp(out);
  ASSERT_NO_FATAL_FAILURE(Quit(&again));
}

TEST_F(OutputE2eTest, PrintToAPrinterFile) {
  fs::path printer = dir_ / "lp";
  std::ofstream(printer, std::ios::binary) << "earlier job\n";
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(Start(&t, printer.string()));
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "pp", "<S>creen only or <W>hole manuscript ? "));
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "w", "Printing page length:  66   "));
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "\r", "Pause after each page ? (Y/N) "));
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "n", "Send standard Epson printer codes ? (Y/N) "));
  t.Send("y");
  std::string expected = "earlier job\n" + PrinterStream();
  ASSERT_TRUE(t.WaitFor([&] { return Slurp(printer) == expected; })) << Slurp(printer).size();
  ASSERT_TRUE(t.WaitForText(9, 25, "<P>rint, ")) << t.Screen();
  ASSERT_NO_FATAL_FAILURE(Quit(&t));
}

TEST_F(OutputE2eTest, PrintThroughACommand) {
  fs::path taken = dir_ / "taken";
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(Start(&t, "|cat > " + taken.string() + "; echo done"));
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "pps", "Send standard Epson printer codes ? (Y/N) "));
  t.Send("y");
  ASSERT_TRUE(t.WaitFor([&] { return Slurp(taken) == PrinterStream(); })) << Slurp(taken).size();
  ASSERT_TRUE(t.WaitForText(9, 25, "<P>rint, ")) << t.Screen();
  // The command's own output stays off the screen.
  EXPECT_EQ(t.Screen().find("done"), std::string::npos) << t.Screen();
  ASSERT_NO_FATAL_FAILURE(Quit(&t));
}

TEST_F(OutputE2eTest, MissingPrinterIsNotReady) {
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(Start(&t, (dir_ / "no-such-printer").string()));
  t.Send("ppw");
  ASSERT_TRUE(t.WaitForText(1, 25, "   PRINTER NOT READY    ")) << t.Screen();
  // Black on white.
  EXPECT_EQ(t.CellAt(1, 25).bg, Indexed(15)) << t.CellAt(1, 25).bg.ToString();
  ASSERT_TRUE(t.WaitForText(9, 25, "<P>rint, ")) << t.Screen();
  EXPECT_FALSE(fs::exists(dir_ / "no-such-printer"));
  ASSERT_NO_FATAL_FAILURE(Quit(&t));
}

TEST_F(OutputE2eTest, FailedPrinterJobsAreReported) {
  struct Case {
    const char* what;
    std::string printer;
  };
  const Case cases[] = {
      {"a command that fails", "|false"},
      {"a command whose output fails", "|cat > /dev/full"},
      {"a command that cannot be run", "|folio-no-such-command"},
      {"a printer file on a full disk", "/dev/full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyTerm t;
    ASSERT_NO_FATAL_FAILURE(Start(&t, c.printer));
    int bells = t.Bells();
    ASSERT_NO_FATAL_FAILURE(Print(&t));
    ASSERT_TRUE(t.WaitForText(1, 25, "   PRINTER NOT READY    ")) << t.Screen();
    EXPECT_EQ(t.CellAt(1, 25).bg, Indexed(15)) << t.CellAt(1, 25).bg.ToString();
    ASSERT_TRUE(t.WaitFor([&] { return ShowsKeySummary(t); })) << t.Screen();
    EXPECT_EQ(t.Bells(), bells + 1);
    EXPECT_EQ(t.Text(1, 2, 3), "Abc") << t.Screen();  // the page as before
    ASSERT_NO_FATAL_FAILURE(Quit(&t));
  }
}

TEST_F(OutputE2eTest, EscCancelsACommandThatDoesNotEnd) {
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(Start(&t, NotingCommand("cat > /dev/null; sleep 100")));
  int bells = t.Bells();
  ASSERT_NO_FATAL_FAILURE(Print(&t));
  ASSERT_TRUE(t.WaitForText(1, 25, "  PRINTING (press Esc to cancel)  ")) << t.Screen();
  ASSERT_TRUE(CommandStarted(&t));
  t.Press(TermKey::kEsc);
  ASSERT_TRUE(t.WaitFor([&] { return ShowsKeySummary(t); })) << t.Screen();
  EXPECT_TRUE(testing::GroupEnds(CommandGroup()));
  EXPECT_EQ(t.Bells(), bells);  // cancelled: nothing to report
  ASSERT_NO_FATAL_FAILURE(Quit(&t));
}

TEST_F(OutputE2eTest, SignalsEndTheReaderWhileACommandRuns) {
  struct Case {
    int sig;  // 0: the terminal is closed
    int code;
  };
  const Case cases[] = {{SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}, {SIGINT, 255}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig == 0 ? "the terminal closed" : strsignal(c.sig));
    fs::remove(dir_ / "pid");
    PtyTerm t;
    ASSERT_NO_FATAL_FAILURE(Start(&t, NotingCommand("sleep 100")));
    ASSERT_NO_FATAL_FAILURE(Print(&t));
    ASSERT_TRUE(t.WaitForText(1, 25, "  PRINTING (press Esc to cancel)  ")) << t.Screen();
    ASSERT_TRUE(CommandStarted(&t));
    if (c.sig == 0) {
      t.Hangup();
    } else {
      ASSERT_TRUE(t.Signal(c.sig));
    }
    auto status = t.WaitExit();
    ASSERT_TRUE(status.has_value()) << "still running\n" << t.Screen();
    if (c.sig == 0) {
      // A lost terminal or the SIGHUP that comes with it.
      EXPECT_TRUE(status->exited && (status->code == 1 || status->code == 128 + SIGHUP))
          << status->ToString();
    } else {
      EXPECT_TRUE(status->exited && status->code == c.code) << status->ToString();
      ExpectTerminalGivenBack(t);
    }
    EXPECT_TRUE(testing::GroupEnds(CommandGroup()));
  }
}

// A signal that ends the reader while an export's temporary file exists leaves no such
// file: a caught one once the export has finished, a fatal one (the handler that gives the
// terminal back) by removing it. The tracer holds the reader in the file's sync, after the
// temporary file is made and before it takes its name.
TEST_F(OutputE2eTest, SignalsDuringAnExportLeaveNoTemporaryFile) {
  if (TargetUnderTest()) GTEST_SKIP() << "the tracer would hold the emulator, not the reader";
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers take SEGV themselves and their leak check ends a traced "
                  "program with status 1";
#endif
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no strace that can trace here to hold the export";
  struct Case {
    int sig;
    bool fatal;  // ends the reader by the signal itself, not by exit
  };
  const Case cases[] = {{SIGQUIT, true}, {SIGSEGV, true}, {SIGABRT, true}, {SIGTERM, false}};
  const fs::path exports = dir_ / "x";
  const fs::path out = exports / "out.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    fs::remove_all(exports);
    fs::create_directory(exports);
    PtyTerm t;
    Options o;
    o.argv = {"/bin/sh", "-c",
              "ulimit -c 0; exec strace -o /dev/null -e trace=fsync "
              "-e inject=fsync:delay_enter=2000000 \"$@\"",
              "sh", reader_};
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, o));
    // The reader is the tracer's only child.
    const std::string self = std::to_string(t.pid());
    const pid_t reader = std::atoi(Slurp("/proc/" + self + "/task/" + self + "/children").c_str());
    ASSERT_GT(reader, 0);
    ASSERT_NO_FATAL_FAILURE(Answer(&t, "pfwn", "Send to file: OUTFILE"));
    t.Send(out.string() + "\r");
    auto names = [&] {
      std::string all;
      for (const auto& e : fs::directory_iterator(exports))
        all += e.path().filename().string() + " ";
      return all;
    };
    ASSERT_TRUE(t.WaitFor([&] { return names().starts_with(".out.txt."); })) << names();
    ASSERT_EQ(::kill(reader, c.sig), 0);
    auto status = t.WaitExit();
    ASSERT_TRUE(status.has_value()) << "still running\n" << t.Screen();
    if (c.fatal) {
      EXPECT_EQ(status->signal, c.sig) << status->ToString();
      EXPECT_EQ(names(), "");
    } else {
      EXPECT_TRUE(status->exited && status->code == 128 + c.sig) << status->ToString();
      EXPECT_TRUE(names() == "" ||
                  (names() == "out.txt " && Slurp(out) == "Abc\n        def\nGo\n"))
          << names();
    }
    ExpectTerminalGivenBack(t);
  }
}

// A small tmpfs of its own, filled to the last page, unmounted afterwards.
struct FullFileSystem {
  fs::path path;
  bool mounted = false;
  explicit FullFileSystem(fs::path at) : path(std::move(at)) {
    fs::create_directory(path);
    mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~FullFileSystem() {
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
  }
  void Fill() const {
    std::ofstream filler(path / "filler", std::ios::binary);
    std::string block(4096, 'f');
    while (filler.write(block.data(), block.size())) filler.flush();
  }
};

TEST_F(OutputE2eTest, FailedExportKeepsTheFileItWouldReplace) {
  FullFileSystem disk(dir_ / "fs");
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  fs::path out = disk.path / "out.txt";
  const std::string old = "the old export, kept whole\n";
  std::ofstream(out, std::ios::binary) << old;
  fs::permissions(out, fs::perms(0640));
  disk.Fill();

  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(Start(&t, std::nullopt));
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "pfwy", "Send to file: OUTFILE"));
  t.Send(out.string() + "\r");
  ASSERT_TRUE(t.WaitForText(1, 25, "File already exists.  Overwrite ? (Y/N) ")) << t.Screen();
  int bells = t.Bells();
  t.Send("y");
  ASSERT_TRUE(t.WaitForText(1, 25, "Out of disk space ")) << t.Screen();
  ASSERT_TRUE(t.WaitFor([&] { return ShowsKeySummary(t); })) << t.Screen();
  EXPECT_EQ(t.Bells(), bells + 1);
  ASSERT_NO_FATAL_FAILURE(Quit(&t));

  EXPECT_EQ(Slurp(out), old);
  EXPECT_EQ(fs::status(out).permissions(), fs::perms(0640));
  std::string names;
  for (const auto& e : fs::directory_iterator(disk.path))
    names += e.path().filename().string() + " ";
  EXPECT_TRUE(names == "filler out.txt " || names == "out.txt filler ") << names;
}

}  // namespace
}  // namespace folio::e2e
