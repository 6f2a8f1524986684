// End-to-end: a README written in Markdown for this test, packed by build/folio-pack into
// the real engine and read on a pseudo-terminal: its title, the contents page's picks, a
// heading link's digit and the emphasis.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e/pty_term.h"
#include "e2e/reader.h"

namespace folio::e2e {
namespace {

constexpr int kLightGrey = 7, kLightBlue = 12;  // the default text and highlight colours

TEST(MarkdownE2eTest, ReadmeReadsWithItsContentsLinksAndEmphasis) {
  // The .md name alone makes folio-pack read Markdown.
  TempDir dir;
  const std::string reader = dir / "readme";
  std::string command = BuildDir() + "/folio-pack --engine " + FolioPath() + " " +
                        FOLIO_MARKDOWN_README + " -o " + reader + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, Reader(reader)));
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
  ASSERT_TRUE(t.WaitForScreenText("read Usage [4] before")) << t.Screen();
  t.PressChar('4');
  ASSERT_TRUE(t.WaitForText(1, 2, "Usage ")) << t.Screen();
  EXPECT_EQ(t.Text(1, 3, 6), "───── ");

  // Alt-0 comes back to the contents.
  t.PressChar('0', kAlt);
  EXPECT_TRUE(t.WaitForScreenText("[2]  Usage")) << t.Screen();
  t.PressChar(27);
  EXPECT_TRUE(t.WaitExit().has_value());
}

}  // namespace
}  // namespace folio::e2e
