// End-to-end: READMEs written in Markdown for this test, packed by build/folio-pack into
// the real engine and read on a pseudo-terminal: the title, the contents page's picks, the
// digits of a heading link, a footnote and its way back, an HTML anchor, a second contents
// page, and the emphasis; and with fewer than nine entries, picks that are the entries only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e/pty_term.h"
#include "e2e/reader.h"

namespace folio::e2e {
namespace {

constexpr int kLightGrey = 7, kLightBlue = 12;  // the default text and highlight colours

// The digit of the label after `text` on the screen: "read Usage [4]" gives '4'.
char LabelAfter(const PtyTerm& t, const std::string& text) {
  std::string screen = t.Screen();
  size_t at = screen.find(text + " [");
  return at == std::string::npos ? '?' : screen[at + text.size() + 2];
}

// Packs the Markdown file `markdown` (the .md name alone makes folio-pack read Markdown)
// into a reader in `dir` and starts it on `t`.
void PackAndStart(const TempDir& dir, const std::string& markdown, PtyTerm* t) {
  const std::string reader = dir / "reader";
  std::string command = BuildDir() + "/folio-pack --engine " + FolioPath() + " " + markdown +
                        " -o " + reader + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(t, Reader(reader)));
}

TEST(MarkdownE2eTest, ReadmeReadsWithItsContentsLinksAndEmphasis) {
  TempDir dir;
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(PackAndStart(dir, FOLIO_MARKDOWN_README, &t));
  EXPECT_EQ(t.Text(1, 2, 27), "Tidy Notes keeps your notes") << t.Screen();
  EXPECT_EQ(t.Text(1, 1, 80), Padded("Tidy Notes"));
  // "*Tidy Notes*" in the highlight colour, the rest of the line in the text colour.
  EXPECT_EQ(t.CellAt(1, 2).fg, Indexed(kLightBlue)) << t.CellAt(1, 2).fg.ToString();
  EXPECT_EQ(t.CellAt(12, 2).fg, Indexed(kLightGrey)) << t.CellAt(12, 2).fg.ToString();
  EXPECT_TRUE(t.WaitForScreenText("[1]  Installation")) << t.Screen();

  // Alt-1, the first pick, shows the first section from its heading.
  t.PressChar('1', kAlt);
  ASSERT_TRUE(t.WaitForText(1, 2, "Installation")) << t.Screen();
  EXPECT_EQ(t.Text(1, 3, 12), "────────────");
  EXPECT_EQ(t.CellAt(1, 2).fg, Indexed(kLightBlue));
  // The heading link "Usage [4]" on that page: its digit goes to the Usage heading.
  ASSERT_TRUE(t.WaitForScreenText("read Usage [")) << t.Screen();
  t.PressChar(LabelAfter(t, "read Usage"));
  ASSERT_TRUE(t.WaitForText(1, 2, "Usage ")) << t.Screen();
  EXPECT_EQ(t.Text(1, 3, 6), "───── ");

  // A footnote reference's number is its digit, which shows the note; the note's digit
  // goes back to the text.
  t.PressChar('3', kAlt);
  ASSERT_TRUE(t.WaitForText(1, 2, "Thanks")) << t.Screen();
  ASSERT_TRUE(t.WaitForScreenText("to the end[^1]. Back")) << t.Screen();
  t.PressChar('1');
  ASSERT_TRUE(t.WaitForText(1, 2, "[^1] Or to the notes, which come last. back [")) << t.Screen();
  t.PressChar(LabelAfter(t, "which come last. back"));
  ASSERT_TRUE(t.WaitForText(1, 2, "~~many~~ few who read a README")) << t.Screen();
  // An HTML anchor is reached as a heading is.
  ASSERT_TRUE(t.WaitForScreenText("build steps [")) << t.Screen();
  t.PressChar(LabelAfter(t, "build steps"));
  ASSERT_TRUE(t.WaitForText(1, 2, "Build it from source:")) << t.Screen();

  // Past eight sections, the ninth pick leads to the second contents page, before the
  // ninth section, whose digits lead on.
  t.PressChar('9', kAlt);
  ASSERT_TRUE(t.WaitForText(1, 2, "Contents, continued: sections 9 to 10")) << t.Screen();
  EXPECT_TRUE(t.WaitForScreenText("[2]  Notes")) << t.Screen();
  t.PressChar('1');
  ASSERT_TRUE(t.WaitForText(1, 2, "Questions")) << t.Screen();

  // Alt-0 comes back to the contents.
  t.PressChar('0', kAlt);
  EXPECT_TRUE(t.WaitForScreenText("[2]  Usage")) << t.Screen();
  EXPECT_TRUE(t.WaitForScreenText("[9]  More sections: 9 to 10")) << t.Screen();
  t.PressChar(27);
  EXPECT_TRUE(t.WaitExit().has_value());
}

// With three contents entries, Alt-1 to Alt-3 are the only picks: the links in the first
// lines to a subsection, an anchor and a footnote are pointers to the keys that reach them.
TEST(MarkdownE2eTest, PicksAreTheContentsEntriesOnly) {
  TempDir dir;
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(PackAndStart(dir, FOLIO_MARKDOWN_PICKS, &t));
  ASSERT_TRUE(t.WaitForText(1, 4, "  [1]  Setup")) << t.Screen();
  for (const char* pointer :
       {"quick start [in Alt-1]", "alarm [Alt-2]", "file [in Alt-2]", "battery[^1 in Alt-3]"}) {
    EXPECT_TRUE(t.WaitForScreenText(pointer)) << pointer << "\n" << t.Screen();
  }
  // Alt-4 to Alt-9 do nothing: the line after them moves the contents up by one.
  for (char digit = '4'; digit <= '9'; ++digit) t.PressChar(digit, kAlt);
  t.Press(TermKey::kDown);
  ASSERT_TRUE(t.WaitForText(1, 3, "  [1]  Setup")) << t.Screen();

  // Each key leads to the section that holds its pointers' targets.
  t.PressChar('1', kAlt);
  ASSERT_TRUE(t.WaitForText(1, 2, "Setup")) << t.Screen();
  EXPECT_TRUE(t.WaitForScreenText("Quick start")) << t.Screen();
  t.PressChar('2', kAlt);
  ASSERT_TRUE(t.WaitForText(1, 2, "Alarm")) << t.Screen();
  EXPECT_TRUE(t.WaitForScreenText("The bell file is ~/.bell.")) << t.Screen();
  t.PressChar('3', kAlt);
  ASSERT_TRUE(t.WaitForText(1, 2, "Notes")) << t.Screen();
  EXPECT_TRUE(t.WaitForScreenText("[^1] A full battery lasts a week. back [Home]")) << t.Screen();
  t.PressChar(27);
  EXPECT_TRUE(t.WaitExit().has_value());
}

}  // namespace
}  // namespace folio::e2e
