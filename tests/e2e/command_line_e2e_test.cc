// End-to-end: the reader's command lines, both of them. On the screen: the length of the
// file-name and find fields, and messages that leave nothing of what stood there before.
// On the shell: --help and --version, and messages that name the program as it was started.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/pty_term.h"
#include "e2e/reader.h"

namespace folio::e2e {
namespace {

namespace fs = std::filesystem;

// The built reader with `args`.
Options Folio(std::vector<std::string> args) {
  Options o;
  o.argv = {FolioPath()};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  return o;
}

// The cells of the command line, one text for each column.
std::vector<std::string> CommandLineCells(const PtyTerm& t) {
  std::vector<std::string> cells;
  for (int col = 1; col <= t.Cols(); ++col) cells.push_back(t.CellAt(col, t.Rows()).text);
  return cells;
}

// Whether the command line from column `from` to 75 (the status number follows) holds what
// `plain`, the cells of the page's command line, hold there.
bool RestIsPlain(const PtyTerm& t, int from, const std::vector<std::string>& plain) {
  std::vector<std::string> now = CommandLineCells(t);
  return std::equal(now.begin() + from - 1, now.begin() + 75, plain.begin() + from - 1);
}

// ---- the fields ----

// The file name's field reaches the end of the command line: 66 characters from column 15.
// A path that long is the export's file; a longer one is cut where the field ends.
TEST(CommandLineE2eTest, FileNameFieldReachesTheEndOfTheLine) {
  TempDir dir;
  const std::string folder = dir / "a-rather-long-directory-name";
  fs::create_directories(folder);
  const std::string path = folder + "/" + std::string(65 - folder.size(), 'x');
  ASSERT_EQ(path.size(), 66u);
  struct Case {
    const char* name;
    std::string typed;
  } cases[] = {{"66 characters", path}, {"70 characters, the last four refused", path + "yyyy"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path);
    PtyTerm t;
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t));
    t.Send("pfwn");
    ASSERT_TRUE(t.WaitFor([&] { return CommandLineStarts(t, "Send to file: OUTFILE"); }))
        << t.Screen();
    t.Send(c.typed);
    ASSERT_TRUE(t.WaitForText(15, 25, path)) << t.Screen();
    EXPECT_EQ(t.CursorState().col, 80);
    t.Send("\r");
    ASSERT_TRUE(t.WaitFor([&] { return fs::exists(path) && ShowsKeySummary(t); })) << t.Screen();
    EXPECT_NE(Slurp(path).find("Welcome to folio\n"), std::string::npos);
    EXPECT_EQ(fs::directory_iterator(folder)->path().string(), path);  // the only file
    t.Press(TermKey::kEsc);
    ASSERT_TRUE(t.WaitExit().has_value());
  }
}

// The find field keeps its 28 characters.
TEST(CommandLineE2eTest, FindFieldKeeps28Characters) {
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t));
  const std::string typed = "abcdefghijklmnopqrstuvwxyz0123456789";
  t.Send("f" + typed);
  ASSERT_TRUE(t.WaitForText(1, 25, "Find: " + typed.substr(0, 28))) << t.Screen();
  EXPECT_EQ(t.Text(35, 25, 9), " F1: Help") << t.Screen();  // the command line after it
  EXPECT_EQ(t.CursorState().col, 34);
  t.Press(TermKey::kEsc);  // leaves the field
  ASSERT_TRUE(t.WaitFor([&] { return ShowsKeySummary(t); })) << t.Screen();
  t.Press(TermKey::kEsc);
  ASSERT_TRUE(t.WaitExit().has_value());
}

// ---- messages ----

// A message or question that follows the job's banner shows nothing of the banner: past its
// own cells the command line reads as it does under any message.
TEST(CommandLineE2eTest, MessagesLeaveNoPiecesOfTheBanner) {
  TempDir dir;
  const std::string printerFile = dir / "lp";
  struct Case {
    const char* name;
    std::optional<std::string> printer;
    std::string keys;
    std::string shown;   // what follows the banner
    std::string answer;  // what ends it
  } cases[] = {
      {"a printer command that fails", "|exit 3", "ppw\rnn", "   PRINTER NOT READY    ", ""},
      {"an export to a full disk", std::nullopt, "pfwn/dev/full\ry", "Out of disk space ", ""},
      {"the pause between pages", printerFile, "ppw\ryn", "Continue with next page ? (Y/N) ", "n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(printerFile, std::ios::binary).flush();
    PtyTerm t;
    Options o;
    o.env = {{"FOLIO_PRINTER", c.printer}};
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, o));
    const std::vector<std::string> plain = CommandLineCells(t);
    t.Send(c.keys);
    ASSERT_TRUE(t.WaitFor([&] { return CommandLineStarts(t, c.shown); })) << t.Screen();
    const int after = static_cast<int>(c.shown.size()) + 1;
    EXPECT_TRUE(RestIsPlain(t, after, plain)) << t.Row(25);
    t.Send(c.answer);
    ASSERT_TRUE(t.WaitFor([&] { return ShowsKeySummary(t); })) << t.Screen();
    t.Press(TermKey::kEsc);
    ASSERT_TRUE(t.WaitExit().has_value()) << t.Screen();
  }
}

// ---- the shell's command line ----

// --help and --version answer on standard output with exit status 0, on a terminal or into
// a pipe, and touch nothing else; other parameters keep their meaning.
TEST(CommandLineE2eTest, HelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> says;  // texts standard output holds
  } cases[] = {
      {{"--help"},
       {"Usage: " + FolioPath() + " [SCHEME]\n", "0 to 18", "--version", "F1 help", "Esc quit",
        "FOLIO_PRINTER", "pipe"}},
      {{"--help", "7"}, {"Usage: "}},
      {{"--version"}, {"folio " FOLIO_VERSION "\n"}},
      {{"--helpme"}, {"\nValid colours 0..18\n"}},
      {{"-h"}, {"\nValid colours 0..18\n"}},
  };
  for (const Case& c : cases) {
    for (bool pipe : {true, false}) {
      SCOPED_TRACE(c.args[0] + (pipe ? " into a pipe" : " on a terminal"));
      PtyTerm t;
      Options o = Folio(c.args);
      if (pipe) o.out = ToPipe();
      ASSERT_NO_FATAL_FAILURE(StartReader(&t, o));
      auto status = t.WaitExit();
      ASSERT_TRUE(status.has_value()) << t.Screen();
      EXPECT_EQ(status->ToString(), "exit code 0");
      EXPECT_EQ(t.Stderr(), "");
      EXPECT_EQ(t.AltScreenEntries(), 0);
      // On the terminal the lines end in CR LF.
      std::string out = pipe ? t.Stdout() : t.Output();
      for (size_t at; (at = out.find("\r\n")) != std::string::npos;) out.erase(at, 1);
      for (const std::string& text : c.says) EXPECT_NE(out.find(text), std::string::npos) << out;
      EXPECT_TRUE(SameModes(t.InitialModes(), t.Modes()));
    }
  }
}

// Messages name the program as it was started: a packed reader speaks as itself.
TEST(CommandLineE2eTest, MessagesNameTheProgramAsStarted) {
  TempDir dir;
  ASSERT_FALSE(PackReader(dir, "handbook", "#Handbook\nThe text.\n").empty());
  struct Case {
    const char* name;
    Options o;
    std::string says;  // the start of standard error
  };
  // Started from its folder by a shell, as ./handbook.
  auto fromItsFolder = [&](Redirect out, int cols, int rows, const char* term) {
    Options o;
    o.argv = {"/bin/sh", "-c", "cd \"$0\" && exec " + ShellPrefix() + "./handbook",
              dir.path.string()};
    o.out = out;
    o.cols = cols;
    o.rows = rows;
    o.env = {{"TERM", term}};
    return o;
  };
  const Case cases[] = {
      {"into a pipe, a document that may not go there", fromItsFolder(ToPipe(), 80, 25, "xterm"),
       "./handbook: this document may not be written to a file or a pipe\n"},
      {"a small terminal", fromItsFolder(OnPty(), 70, 20, "xterm"),
       "./handbook: the terminal is 70x20; "},
      {"a terminal that cannot move the cursor", fromItsFolder(OnPty(), 80, 25, "dumb"),
       "./handbook: TERM=dumb cannot move the cursor; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyTerm t;
    ASSERT_NO_FATAL_FAILURE(StartReader(&t, c.o));
    auto status = t.WaitExit();
    ASSERT_TRUE(status.has_value()) << t.Screen();
    EXPECT_EQ(status->ToString(), "exit code 1");
    EXPECT_EQ(t.Stderr().substr(0, c.says.size()), c.says);
  }

  // On the screen, the notice of a terminal grown too small names the program's file.
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(
      StartAndWaitForFirstPage(&t, fromItsFolder(OnPty(), 80, 25, "xterm-256color")));
  t.Resize(60, 20);
  ASSERT_TRUE(t.WaitForText(1, 1, "handbook needs a terminal of at least 80x24")) << t.Screen();
  t.Press(TermKey::kEsc);
  ASSERT_TRUE(t.WaitExit().has_value());
}

}  // namespace
}  // namespace folio::e2e
