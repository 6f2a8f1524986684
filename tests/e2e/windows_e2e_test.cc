// End-to-end: the Windows reader under wine on a pseudo-terminal, read through libvterm.
// Wine draws the console on the terminal it runs in: the cells and colours of the screen
// buffer, the cursor and the keys. It has no alternate screen and sends no size changes,
// so a second screen buffer and a resized window show only on Windows itself. Runs only as
// windows-x86-64.WindowsE2eTest.* (tests/e2e/CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "e2e/pty_term.h"
#include "e2e/reader.h"

namespace folio::e2e {
namespace {

namespace fs = std::filesystem;

// A menu of links to lines 40 and 60, then 100 numbered lines; 'f' allows printing and files.
std::string Document() {
  std::string text = "fWindows\nMenu: [1{link 40}] forty, [2{link 60}] sixty\n";
  for (int i = 2; i <= 100; ++i) text += "Line " + std::to_string(i) + " {b}bold{/b}\n";
  return text;
}

class WindowsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<OtherTarget> target = TargetUnderTest();
    if (!target || target->name != "windows-x86-64")
      GTEST_SKIP() << "runs against the Windows engine (FOLIO_TARGET windows-x86-64)";
    reader_ = PackReader(dir_, "reader.exe", Document());
    ASSERT_FALSE(reader_.empty());
  }

  // Starts `program` with FOLIO_PRINTER as given and waits for its first page: the key
  // summary and the last text row's number on the command line.
  void Start(PtyTerm* t, const std::string& program,
             std::optional<std::string> printer = std::nullopt) {
    Options o = Reader(program);
    o.env.push_back({"FOLIO_PRINTER", std::move(printer)});
    ASSERT_NO_FATAL_FAILURE(StartReader(t, std::move(o)));
    ASSERT_TRUE(t->WaitFor([&] { return ShowsKeySummary(*t) && ShowsBottom(*t, 23); }))
        << t->Screen() << t->Stderr();
    // Wine's console takes the terminal's modes from it only when the program first reads
    // keys: until then the terminal itself would echo what is typed.
    ASSERT_TRUE(t->WaitFor([&] { return (t->Modes().c_lflag & ECHO) == 0; }))
        << ModesString(t->Modes());
  }

  // Types `keys`, then waits until the command line starts with `shown`.
  static void Answer(PtyTerm* t, std::string_view keys, std::string_view shown) {
    t->Send(keys);
    ASSERT_TRUE(t->WaitForText(1, 25, shown)) << "after " << keys << ":\n" << t->Screen();
  }

  static void Quit(PtyTerm* t, int code = 0) {
    t->Press(TermKey::kEsc);
    std::optional<ExitStatus> status = t->WaitExit();
    ASSERT_TRUE(status.has_value()) << t->Screen();
    EXPECT_EQ(status->ToString(), "exit code " + std::to_string(code)) << t->Stderr();
  }

  static bool TopRowIs(const PtyTerm& t, const std::string& text) {
    return t.Text(1, 2, static_cast<int>(text.size())) == text;
  }

  TempDir dir_;
  std::string reader_;
};

TEST_F(WindowsE2eTest, TheGuidePagesAndShowsItsHelp) {
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(Start(&t, FolioPath()));
  EXPECT_EQ(t.Text(3, 1, 50), "folio  -  a reader for one document  -  User guide");
  // PC attributes straight to the console: the title line is blue (1) on light grey (7).
  EXPECT_EQ(t.CellAt(3, 1).fg, Indexed(4)) << t.CellAt(3, 1).fg.ToString();
  EXPECT_EQ(t.CellAt(3, 1).bg, Indexed(7)) << t.CellAt(3, 1).bg.ToString();
  t.Press(TermKey::kPgDn);
  ASSERT_TRUE(t.WaitFor([&] { return ShowsBottom(t, 45); })) << t.Screen();
  t.Press(TermKey::kDown);
  ASSERT_TRUE(t.WaitFor([&] { return ShowsBottom(t, 46); })) << t.Screen();
  t.Press(TermKey::kUp);
  ASSERT_TRUE(t.WaitFor([&] { return ShowsBottom(t, 45); })) << t.Screen();
  t.Press(TermKey::kF1);
  // The help box's shadow, code page 437's dark shade, drawn through the Unicode path.
  std::string shadow;
  for (int i = 0; i < 50; ++i) shadow += "\u2593";
  ASSERT_TRUE(t.WaitFor([&] { return t.Text(14, 23, 50) == shadow; })) << t.Screen();
  t.Press(TermKey::kEsc);
  ASSERT_TRUE(t.WaitFor([&] { return t.Text(14, 23, 50) != shadow; })) << t.Screen();
  t.Press(TermKey::kEnd);
  ASSERT_TRUE(t.WaitFor([&] { return CommandLineStarts(t, " End "); })) << t.Screen();
  ASSERT_NO_FATAL_FAILURE(Quit(&t));
}

TEST_F(WindowsE2eTest, FindPicksAndLinks) {
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(Start(&t, reader_));
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "f", "Find: "));
  t.Send("Line 95\r");
  ASSERT_TRUE(t.WaitFor([&] { return ShowsKeySummary(t) && t.Text(1, 12, 8) == "Line 95 "; }))
      << t.Screen();
  t.PressChar('1', kAlt);  // the first pick
  ASSERT_TRUE(t.WaitFor([&] { return TopRowIs(t, "Line 40 "); })) << t.Screen();
  t.PressChar('0', kAlt);  // the menu
  ASSERT_TRUE(t.WaitFor([&] { return TopRowIs(t, "Menu: "); })) << t.Screen();
  t.PressChar('2');  // the link labelled 2 on the page
  ASSERT_TRUE(t.WaitFor([&] { return TopRowIs(t, "Line 60 "); })) << t.Screen();
  ASSERT_NO_FATAL_FAILURE(Quit(&t));
}

TEST_F(WindowsE2eTest, ExportWritesAndThenReplacesTheFile) {
  const fs::path out = dir_ / "out.txt";
  for (const char* style : {"y", "n"}) {
    SCOPED_TRACE(style);
    PtyTerm t;
    ASSERT_NO_FATAL_FAILURE(Start(&t, reader_));
    ASSERT_NO_FATAL_FAILURE(Answer(&t, "p", "Send to <P>rinter or <F>ile ? "));
    ASSERT_NO_FATAL_FAILURE(Answer(&t, "f", "<S>creen only or <W>hole manuscript ? "));
    ASSERT_NO_FATAL_FAILURE(Answer(&t, "w", "Send special style characters to file ? (Y/N) "));
    ASSERT_NO_FATAL_FAILURE(Answer(&t, style, "Send to file: OUTFILE"));
    // The path as wine takes it: the Unix root is the root of the current drive.
    t.Send(out.string() + "\r");
    if (fs::exists(out)) {
      ASSERT_TRUE(t.WaitForText(1, 25, "File already exists.  Overwrite ? (Y/N) ")) << t.Screen();
      t.Send("y");
    }
    ASSERT_TRUE(t.WaitFor([&] { return ShowsKeySummary(t); })) << t.Screen();
    ASSERT_NO_FATAL_FAILURE(Quit(&t));
    const std::string text = Slurp(out);
    // A Windows text file: CR LF line ends.
    if (*style == 'n') {
      EXPECT_NE(text.find("\r\nLine 40 bold\r\n"), std::string::npos) << text.substr(0, 200);
      EXPECT_TRUE(text.ends_with("\r\nLine 100 bold\r\n")) << text.substr(text.size() - 40);
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 100);
      EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 100);
    } else {
      // The style codes around each "bold" as well.
      EXPECT_EQ(text.find("Line 40 bold"), std::string::npos) << text.substr(0, 200);
      EXPECT_NE(text.find("Line 40 "), std::string::npos) << text.substr(0, 200);
    }
  }
  // The new file took the old one's place: no temporary file is left beside it.
  for (const auto& entry : fs::directory_iterator(dir_.path)) {
    EXPECT_EQ(entry.path().extension(), entry.path().filename() == "reader.exe" ? ".exe" : ".txt")
        << entry.path();
  }
}

TEST_F(WindowsE2eTest, PrintingAppendsToThePrinterFile) {
  const fs::path printer = dir_ / "printer.txt";
  std::ofstream(printer, std::ios::binary) << "earlier job\n";
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(Start(&t, reader_, printer.string()));
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "p", "Send to <P>rinter or <F>ile ? "));
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "p", "<S>creen only or <W>hole manuscript ? "));
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "s", "Send standard Epson printer codes ? (Y/N) "));
  t.Send("n");
  ASSERT_TRUE(t.WaitFor([&] { return ShowsKeySummary(t); })) << t.Screen();
  ASSERT_NO_FATAL_FAILURE(Quit(&t));
  const std::string text = Slurp(printer);
  EXPECT_EQ(text.substr(0, 12), "earlier job\n");
  EXPECT_NE(text.find("\r\nLine 23 bold\r\n"), std::string::npos) << text;
}

// An extended document: narrow characters beyond code page 437, two-column ones (one in the
// last two columns), and lines to find further down.
std::string ExtendedDocument() {
  std::string text = "fExtended \u2713\nJ\u00f8rgen \u044f \u2713 \u03c3\n\u4e2d\u6587|\n";
  text += std::string(78, 'x') + "\u4e2d\n";
  for (int i = 4; i <= 100; ++i) {
    text += i == 40   ? "\u041f\u0420\u0418\u0412\u0415\u0422 40\n"
            : i == 60 ? "\u7ec8\u70b9 60\n"
            : i == 80 ? "\U0001F44D 80\n"
                      : "filler " + std::to_string(i) + "\n";
  }
  return text;
}

TEST_F(WindowsE2eTest, AnExtendedDocumentShowsFindsExportsAndPipesItsCharacters) {
  const std::string reader =
      PackReader(dir_, "ext.exe", ExtendedDocument(), "--markup --target windows-x86-64");
  ASSERT_FALSE(reader.empty());
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(Start(&t, reader));
  EXPECT_EQ(t.Row(1), Padded("Extended \u2713")) << t.Screen();
  EXPECT_EQ(t.Row(2), Padded("J\u00f8rgen \u044f \u2713 \u03c3")) << t.Screen();
  // A two-column character once, in both its cells: the console's trailing half, a
  // zero-width space, joins the character's cell on the terminal, and the '|' after two
  // of them stands in column 5.
  EXPECT_EQ(t.CellAt(1, 3).text, "\u4e2d\u200b");
  EXPECT_EQ(t.CellAt(2, 3).text, "");
  EXPECT_EQ(t.CellAt(5, 3).text, "|") << t.Screen();
  EXPECT_EQ(t.CellAt(79, 4).text, "\u4e2d\u200b") << t.Screen();
  EXPECT_EQ(t.Text(1, 5, 9), "filler 4 ") << t.Screen();
  // Find: a Cyrillic word typed in the other case, then two CJK characters, then an emoji.
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "f", "Find: "));
  t.Send("\u043f\u0440\u0438\u0432\u0435\u0442\r");
  const std::string found = "\u041f\u0420\u0418\u0412\u0415\u0422 40 ";
  ASSERT_TRUE(t.WaitFor([&] { return t.Text(1, 12, 10) == found; })) << t.Screen();
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "f", "Find: "));
  t.Send("\u7ec8\u70b9\r");
  ASSERT_TRUE(t.WaitFor([&] { return t.CellAt(3, 12).text == "\u70b9\u200b"; })) << t.Screen();
  EXPECT_EQ(t.Text(5, 12, 4), " 60 ") << t.Screen();
  // An emoji, typed as two UTF-16 halves; a console cell shows its fallback.
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "f", "Find: "));
  t.Send("\U0001F44D\r");
  ASSERT_TRUE(t.WaitFor([&] { return t.Text(3, 12, 4) == " 80 "; })) << t.Screen();
  // An export of the whole: UTF-8, with CR LF line ends.
  const std::string out = dir_ / "ext.txt";
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "p", "Send to <P>rinter or <F>ile ? "));
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "f", "<S>creen only or <W>hole manuscript ? "));
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "w", "Send special style characters to file ? (Y/N) "));
  ASSERT_NO_FATAL_FAILURE(Answer(&t, "n", "Send to file: OUTFILE"));
  t.Send(out + "\r");
  ASSERT_TRUE(t.WaitFor([&] { return ShowsKeySummary(t); })) << t.Screen();
  ASSERT_NO_FATAL_FAILURE(Quit(&t));
  const std::string plain = ExtendedDocument().substr(1);
  std::string exported;
  for (char c : plain.substr(plain.find('\n') + 1))
    exported += c == '\n' ? "\r\n" : std::string(1, c);
  EXPECT_EQ(Slurp(out), exported);

  // Into a pipe: the text in UTF-8 with LF line ends, as on Linux.
  EXPECT_EQ(CommandOutput(ShellPrefix() + reader + " | cat"), plain);
}

TEST_F(WindowsE2eTest, CtrlCEndsTheReader) {
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(Start(&t, reader_));
  t.PressChar('c', kCtrl);
  std::optional<ExitStatus> status = t.WaitExit();
  ASSERT_TRUE(status.has_value()) << t.Screen();
  EXPECT_EQ(status->ToString(), "exit code 255");
  EXPECT_NE(t.Screen().find("^C"), std::string::npos) << t.Screen();
}

}  // namespace
}  // namespace folio::e2e
