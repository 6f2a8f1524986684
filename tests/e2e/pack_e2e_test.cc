// End-to-end: documents packed by build/folio-pack into the real build/folio, each reader
// run on a pseudo-terminal, showing its own title, first page and colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/pty_term.h"
#include "e2e/reader.h"

namespace folio::e2e {
namespace {

namespace fs = std::filesystem;

class PackedReaderTest : public ::testing::Test {
 protected:
  // Packs `text` with folio-pack and the given options; returns the reader's path.
  std::string Pack(const std::string& name, const std::string& text, const std::string& options) {
    return PackReader(dir_, name, text, options);
  }

  TempDir dir_;
};

TEST_F(PackedReaderTest, EachReaderShowsItsOwnDocument) {
  std::string alpha =
      Pack("alpha", "The first line of alpha.\nSecond.\n", "--title 'Alpha handbook' --allow none");
  std::string bravo = Pack("bravo",
                           "pBravo \u2554\u2550\u2557 notes\n"
                           "{b}Bold{/b} start, see 2{link end}.\n"
                           "caf\u00e9\n"
                           "{#end}The end.\n",
                           "--markup --colours 1f,1e,70");
  struct Case {
    std::string reader;
    std::string title;
    std::string lines[3];
    std::string print;  // columns 9..17 of the command line
    Colour textBg;
  };
  const Case kCases[] = {
      {alpha,
       "Alpha handbook",
       {"The first line of alpha.", "Second.", ""},
       "         ",
       Indexed(0)},
      {bravo,
       "Bravo \u2554\u2550\u2557 notes",
       {"Bold start, see 2.", "caf\u00e9", "The end."},
       "<P>rint, ",
       Indexed(4)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reader);
    PtyTerm t;
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, Reader(c.reader)));
    EXPECT_EQ(t.Text(1, 1, 80), Padded(c.title));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.Text(1, 2 + i, 80), Padded(c.lines[i]));
    EXPECT_EQ(t.Text(1, 25, 17), " End    " + c.print);
    EXPECT_EQ(t.CellAt(1, 2).bg, c.textBg) << t.CellAt(1, 2).bg.ToString();
    t.PressChar(27);
    std::optional<ExitStatus> status = t.WaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited && status->code == 0) << status->ToString();
  }
}

TEST_F(PackedReaderTest, LinksAndEmphasisOfTheMarkupWork) {
  std::string lines;
  for (int i = 1; i <= 40; ++i) lines += "filler line " + std::to_string(i) + "\n";
  std::string reader = Pack("links",
                            "fLinks\nGo 7{link target} there, {u}underlined{/u}.\n" + lines +
                                "{#target}Here is the target.\n",
                            "--markup");
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, Reader(reader)));
  EXPECT_EQ(t.Text(1, 2, 23), "Go 7 there, underlined.") << t.Screen();
  // The default highlight (light blue) on the emphasised word, light grey before it.
  EXPECT_EQ(t.CellAt(1, 2).fg, Indexed(7)) << t.CellAt(1, 2).fg.ToString();
  EXPECT_EQ(t.CellAt(13, 2).fg, Indexed(12)) << t.CellAt(13, 2).fg.ToString();
  t.PressChar('7');
  ASSERT_TRUE(t.WaitForText(1, 2, "Here is the target.")) << t.Screen();
  t.PressChar(27);
  EXPECT_TRUE(t.WaitExit().has_value());
}

TEST_F(PackedReaderTest, ATitleAloneShowsTheTitleOverBlankRows) {
  std::string reader = Pack("title", "fOnly a title\n", "--markup");
  fs::path printer = dir_ / "lp";
  std::ofstream(printer, std::ios::binary) << "";
  PtyTerm t;
  Options o = Reader(reader);
  o.env.push_back({"FOLIO_PRINTER", printer.string()});
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, o));
  EXPECT_EQ(t.Text(1, 1, 12), "Only a title") << t.Screen();
  // Every key that moves, and a find, leave the empty page as it is.
  for (TermKey key : {TermKey::kDown, TermKey::kPgDn, TermKey::kEnd, TermKey::kUp, TermKey::kPgUp,
                      TermKey::kHome}) {
    t.Press(key);
  }
  t.PressChar('f');
  ASSERT_TRUE(t.WaitForScreenText("Find:")) << t.Screen();
  t.Send("x\r");
  ASSERT_TRUE(t.WaitForScreenText("NOT FOUND")) << t.Screen();
  // The whole document printed: a page of nothing.
  ASSERT_TRUE(t.WaitForText(9, 25, "<P>rint, ")) << t.Screen();
  t.Send("pp");
  ASSERT_TRUE(t.WaitForText(1, 25, "<S>creen only or <W>hole manuscript ? ")) << t.Screen();
  t.Send("w\r");
  ASSERT_TRUE(t.WaitForText(1, 25, "Pause after each page ? (Y/N) ")) << t.Screen();
  t.Send("nn");
  ASSERT_TRUE(t.WaitFor([&] {
    return fs::file_size(printer) > 0 && t.Text(9, 25, 9) == "<P>rint, ";
  })) << t.Screen();
  ASSERT_TRUE(t.WaitFor([&] { return t.Text(1, 25, 8) == " End    "; })) << t.Screen();
  EXPECT_EQ(t.Text(1, 1, 80), Padded("Only a title"));
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(t.Text(1, row, 80), Padded("")) << row;
  t.PressChar(27);
  std::optional<ExitStatus> status = t.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited && status->code == 0) << status->ToString() << t.Stderr();
}

TEST_F(PackedReaderTest, TextAsPeopleHaveItIsShownWithNothingLost) {
  // A notes file as editors write them: a first line that starts with 'f', a table aligned
  // with TABs, a paragraph on one long line, a copyright sign and curly quotes (kept as they
  // are: they make the document an extended one).
  std::string reader = Pack("notes",
                            "fetchmail notes\n"
                            "Name\tSize\tWhat\n"
                            "a.out\t12\tthe program\n"
                            "libfoo.so\t1024\tits library\n"
                            "  This paragraph stands on one line that runs on well past the "
                            "eightieth column, so it is wrapped.\n"
                            "Copyright \u00a9 2026 The \u201cNotes\u201d authors.\n",
                            "--title 'Notes on fetching'");
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, Reader(reader)));
  EXPECT_EQ(t.Text(1, 1, 17), "Notes on fetching") << t.Screen();
  const std::string kRows[] = {
      "fetchmail notes",
      "Name    Size    What",
      "a.out   12      the program",
      "libfoo.so       1024    its library",
      "  This paragraph stands on one line that runs on well past the eightieth column,",
      "  so it is wrapped.",
      "Copyright \u00a9 2026 The \u201cNotes\u201d authors.",
  };
  for (int i = 0; i < 7; ++i) EXPECT_EQ(t.Text(1, 2 + i, 80), Padded(kRows[i])) << t.Screen();
  // The document may go to a file (the default --allow), so the command line offers it.
  EXPECT_EQ(t.Text(1, 25, 17), " End    <P>rint, ");
  t.PressChar(27);
  EXPECT_TRUE(t.WaitExit().has_value());
}

}  // namespace
}  // namespace folio::e2e
