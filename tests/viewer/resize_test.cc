// The page follows the terminal's height; a terminal too small gets a notice.
#include <gtest/gtest.h>

#include <string>

#include "support/viewer_harness.h"

namespace folio {
namespace {

using testing::Harness;
using testing::NumberedLines;

TEST(Resize, KeepsTheTopLineAndRedrawsForTheNewHeight) {
  Harness h(NumberedLines(200, "fGuide"));
  h.surface.PressExt(scan::kPgDn);  // lines 23..45
  h.surface.Resize(40);
  h.Run();
  EXPECT_EQ(h.con.ScreenRows, 40);
  EXPECT_EQ(h.Trimmed(1), "Guide");
  EXPECT_EQ(h.Trimmed(2), "L23");
  EXPECT_EQ(h.Trimmed(39), "L60");
  EXPECT_EQ(h.v.BottomLine, 60);
  EXPECT_EQ(h.Row(40).substr(17, 6), "<F>ind");
  EXPECT_EQ(h.Row(40).substr(75, 4), "  60");
  // Navigation uses the new height.
  h.surface.PressExt(scan::kPgDn);
  h.Resume();
  EXPECT_EQ(h.Trimmed(2), "L60");
}

TEST(Resize, TooSmallShowsANoticeAndRecovers) {
  Harness h(NumberedLines(200));
  h.surface.PressExt(scan::kDown);  // lines 2..24
  h.surface.Resize(20, 60);
  h.surface.PressExt(scan::kDown);  // ignored while too small
  h.surface.Resize(30, 100);
  h.Run();
  EXPECT_EQ(h.con.ScreenRows, 30);
  EXPECT_EQ(h.Trimmed(2), "L2");
  EXPECT_EQ(h.Trimmed(29), "L29");
}

TEST(Resize, EscQuitsFromTheNotice) {
  Harness h(NumberedLines(200));
  h.surface.Resize(10, 40);
  h.surface.Type("\x1b");
  h.Run();
  EXPECT_EQ(h.exitCode, 0);
}

TEST(Resize, NoticeNamesBothSizes) {
  Harness h(NumberedLines(200));
  h.surface.Resize(20, 79);
  h.Run();
  EXPECT_EQ(h.con.ScreenRows, 20);
  EXPECT_NE(h.Row(1).find("80x24"), std::string::npos);
  EXPECT_NE(h.Row(1).find("79x20"), std::string::npos);
}

}  // namespace
}  // namespace folio
