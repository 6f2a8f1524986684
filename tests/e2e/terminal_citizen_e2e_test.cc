// The reader as a citizen of the Linux terminal: plain text into a pipe, a page that
// follows the terminal's size, and terminal descriptions it cannot use.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/pty_term.h"
#include "e2e/reader.h"

namespace folio::e2e {
namespace {

TEST(PipeE2eTest, OutputIntoAPipeIsThePlainDocument) {
  PtyTerm t;
  Options o;
  o.out = ToPipe();
  ASSERT_NO_FATAL_FAILURE(StartReader(&t, o));
  auto status = t.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  const std::string& text = t.Stdout();
  EXPECT_NE(text.find("Welcome to folio\n"), std::string::npos) << text.substr(0, 400);
  EXPECT_EQ(text.find('\r'), std::string::npos);  // LF line ends
  for (char c : text) {
    // No markup: style codes, link markers and other control bytes never reach the pipe.
    unsigned char u = static_cast<unsigned char>(c);
    EXPECT_TRUE(u >= 32 || c == '\n') << int(u);
    if (u < 32 && c != '\n') break;
  }
  EXPECT_EQ(t.AltScreenEntries(), 0);  // the terminal was never touched
  EXPECT_EQ(t.BytesOut(), 0u);
}

struct PipeRun {
  int code = -1;
  std::string out, err;
};

// Runs `argv` with standard output into a pipe, LANG as given.
PipeRun IntoAPipe(std::vector<std::string> argv, const char* lang = "C.UTF-8") {
  PtyTerm t;
  Options o;
  o.argv = std::move(argv);
  o.out = ToPipe();
  o.env = {{"LANG", lang}, {"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}};
  StartReader(&t, o);
  auto status = t.WaitExit();
  EXPECT_TRUE(status.has_value() && status->exited);
  PipeRun r{status ? status->code : -1, t.Stdout(), t.Stderr()};
  EXPECT_EQ(t.BytesOut(), 0u);  // nothing on the terminal
  return r;
}

// The glyphs go out in UTF-8 whatever the locale: the text is the same in every one.
TEST(PipeE2eTest, GlyphsAreUtf8WhateverTheLocale) {
  const std::string utf8 = IntoAPipe({FolioPath()}).out;
  int high = 0;
  for (char c : utf8) high += static_cast<unsigned char>(c) >= 128;
  EXPECT_GT(high, 0);
  for (const char* lang : {"xx_XX.UTF-8", "C", "POSIX", "en_US.ISO-8859-1"}) {
    SCOPED_TRACE(lang);
    EXPECT_EQ(IntoAPipe({FolioPath()}, lang).out, utf8);
  }
}

// The colour parameter is checked as on a terminal: an invalid one gives the usage line
// and exit 0, a valid one changes nothing, more than one are ignored.
TEST(PipeE2eTest, ColourParameter) {
  const std::string text = IntoAPipe({FolioPath()}).out;
  struct Case {
    std::vector<std::string> args;
    bool usage;
  };
  const Case cases[] = {{{"19"}, true},  {{"x"}, true},  {{"-1"}, true},
                        {{"18"}, false}, {{"0"}, false}, {{"19", "19"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> argv = {FolioPath()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    PipeRun r = IntoAPipe(argv);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, c.usage ? "\nValid colours 0..18\n" : text);
    EXPECT_EQ(r.err, "");
  }
}

// A document that may not go to a file does not go into a pipe either.
TEST(PipeE2eTest, DocumentWithoutFilePermissionIsRefused) {
  TempDir dir;
  // Title lines in the markup, and the block's own flags of a document without one.
  const std::pair<const char*, const char*> kDocuments[] = {
      {"--markup", "#No output\n"}, {"--markup", "pPrinter only\n"}, {"--allow print", ""}};
  for (auto [options, title] : kDocuments) {
    SCOPED_TRACE(title);
    std::string reader = PackReader(dir, "reader", title + std::string("secret text\n"), options);
    ASSERT_FALSE(reader.empty());
    PipeRun r = IntoAPipe({reader});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
  }
}

TEST(ResizeE2eTest, ResizeKeepsTheTopLineAndTooSmallShowsANotice) {
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t));
  auto commandLineOn = [&](int row) { return t.Text(18, row, 8) == "<F>ind, "; };
  t.Press(TermKey::kPgDn);
  ASSERT_TRUE(t.WaitFor([&] { return t.Text(76, 25, 4) == "  45"; })) << t.Screen();
  std::string top = t.Row(2);

  t.Resize(80, 40);
  ASSERT_TRUE(t.WaitFor([&] { return commandLineOn(40) && t.Text(76, 40, 4) == "  60"; }))
      << t.Screen();
  EXPECT_EQ(t.Row(2), top);

  t.Resize(60, 20);
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1).find("80x24") != std::string::npos; })) << t.Screen();
  t.Resize(80, 30);
  ASSERT_TRUE(t.WaitFor([&] { return commandLineOn(30) && t.Text(76, 30, 4) == "  50"; }))
      << t.Screen();
  EXPECT_EQ(t.Row(2), top);

  t.Press(TermKey::kEsc);
  auto status = t.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(SameModes(t.InitialModes(), t.Modes())) << ModesString(t.Modes());
}

// A description whose parametrised strings ask for a string parameter (or a number the
// reader does not give) gets the built-in strings in their place; a terminal type that no
// database knows gets the built-in ANSI terminal, said once on standard error at the end.
TEST(TerminfoE2eTest, UnusableOrMissingDescriptionsFallBackToBuiltInStrings) {
  TempDir dir;
  std::filesystem::create_directory(dir / "empty");
  struct Case {
    const char* term;
    const char* strings;  // compiled on top of xterm-256color; null: no description at all
  };
  const Case cases[] = {
      {"folio-test-cup", "cup=\\E[%p1%s;%p2%dH"},
      {"folio-test-cuf", "cuf=\\E[%p1%sC, hpa=\\E[%p1%l%dG"},
      {"folio-test-setaf", "setaf=\\E[3%p1%sm, setab=\\E[4%p3%dm"},
      {"folio-no-such-terminal", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    if (c.strings != nullptr) {
      std::ofstream(dir / "src") << c.term << "|folio test,\n\t" << c.strings
                                 << ", use=xterm-256color,\n";
      std::string tic = "TERMINFO=" + dir.path.string() + " tic -x " + (dir / "src");
      ASSERT_EQ(std::system(tic.c_str()), 0) << tic;
    }
    PtyTerm t;
    Options o;
    o.env = {{"TERM", c.term},
             {"TERMINFO", c.strings != nullptr ? dir.path.string() : dir / "empty"},
             {"TERMINFO_DIRS", dir / "empty"}};
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, o));
    t.Press(TermKey::kPgDn);
    ASSERT_TRUE(t.WaitFor([&] { return ShowsBottom(t, 45); })) << t.Screen();
    EXPECT_TRUE(ShowsKeySummary(t));
    EXPECT_EQ(t.CellAt(18, 25).fg, Indexed(4));  // blue on grey, in ANSI order
    EXPECT_EQ(t.CellAt(18, 25).bg, Indexed(7));
    t.Press(TermKey::kEsc);
    auto status = t.WaitExit();
    ASSERT_TRUE(status.has_value()) << t.Screen();
    EXPECT_EQ(status->ToString(), "exit code 0") << t.Stderr();
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(SameModes(t.InitialModes(), t.Modes()));
    const std::string notice = FolioPath() +
                               ": no terminal description found for TERM=" + std::string(c.term) +
                               "; the built-in ANSI terminal was used\n";
    EXPECT_EQ(t.Stderr(), c.strings != nullptr ? "" : notice);
  }
}

// Where the terminal cannot be opened (a chroot without devices, /dev/tty no terminal),
// the reader says what it tried, touches nothing and ends with 1. A mount namespace of
// its own hides the devices from the reader alone.
TEST(TerminalE2eTest, NoTerminalToOpenIsSaidWithWhatWasTried) {
  if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "needs unshare -m (root)";
  struct Case {
    const char* name;
    const char* mount;
    const char* message;  // after the program's name
  };
  const Case cases[] = {
      {"no devices", "mount -t tmpfs none /dev",
       "no terminal could be opened: /dev/tty (No such file or directory); standard "
       "input and standard output are terminals with no name under /dev\n"},
      {"/dev/tty no terminal", "mount --bind /dev/null /dev/tty", "/dev/tty is not a terminal\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyTerm t;
    Options o;
    o.argv = {"unshare", "-m", "sh", "-c",
              std::string(c.mount) + " && exec " + ShellPrefix() + FolioPath()};
    ASSERT_NO_FATAL_FAILURE(StartReader(&t, o));
    auto status = t.WaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->ToString(), "exit code 1");
    EXPECT_EQ(t.Stderr(), FolioPath() + ": " + c.message);
    EXPECT_EQ(t.BytesOut(), 0u);
  }
}

// Scheme 15's attributes have bit 7: it blinks only where the terminal is monochrome, not
// where NO_COLOR turned the colours of a colour terminal off.
TEST(TerminalE2eTest, Bit7BlinksOnlyOnAMonochromeTerminal) {
  struct Case {
    const char* term;
    bool noColour, blink;
  };
  const Case cases[] = {{"xterm-256color", true, false}, {"vt100", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    PtyTerm t;
    Options o = Reader(FolioPath());
    o.argv.push_back("15");
    o.env = {{"TERM", c.term}};
    if (c.noColour) o.env.push_back({"NO_COLOR", "1"});
    ASSERT_NO_FATAL_FAILURE(StartReader(&t, o));
    // (vt100 has no alternate screen.)
    ASSERT_TRUE(t.WaitFor([&] { return ShowsKeySummary(t) && ShowsBottom(t, 23); })) << t.Screen();
    const Cell text = t.CellAt(3, 3);
    EXPECT_NE(text.text, " ") << t.Screen();
    EXPECT_TRUE(text.bold);  // bright white text (0x9F)
    EXPECT_EQ(text.blink, c.blink);
    EXPECT_EQ(text.fg, DefaultColour());
    t.Press(TermKey::kEsc);
    ASSERT_TRUE(t.WaitExit().has_value());
  }
}

}  // namespace
}  // namespace folio::e2e
