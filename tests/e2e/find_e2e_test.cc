// End-to-end: Find on a real terminal, in a reader packed from a small document: the prompt
// echoes with the cursor on its field, and the match is brought to row 12 and highlighted.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_term.h"
#include "e2e/reader.h"

namespace folio::e2e {
namespace {

TEST(FindE2eTest, MatchIsHighlightedOnRow12) {
  // Line 40 holds a, b, a TAB byte, c, d, space, p, l, u, m: the match lands on columns
  // 14..17.
  std::string text = "#Find\n";
  for (int i = 1; i <= 60; ++i)
    text += (i == 40 ? "ab{tab}cd plum" : "line " + std::to_string(i)) + "\n";
  TempDir dir;
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, Reader(PackReader(dir, "find", text))));

  t.Send("fplu");
  ASSERT_TRUE(t.WaitFor([&] {
    Cursor c = t.CursorState();
    return t.Text(1, 25, 10) == "Find: plu " && c.visible && c.col == 10 && c.row == 25;
  })) << t.Screen();
  // The prompt in yellow on blue, the field in white on blue (ANSI numbers).
  EXPECT_EQ(t.CellAt(1, 25).fg, Indexed(11)) << t.CellAt(1, 25).fg.ToString();
  EXPECT_EQ(t.CellAt(8, 25).fg, Indexed(15)) << t.CellAt(8, 25).fg.ToString();
  EXPECT_EQ(t.CellAt(8, 25).bg, Indexed(4)) << t.CellAt(8, 25).bg.ToString();

  t.Send("m\r");
  ASSERT_TRUE(t.WaitFor([&] {
    return t.Text(76, 25, 4) == "  52" && t.CellAt(14, 12).fg == Indexed(10);
  })) << t.Screen();
  EXPECT_EQ(t.Text(1, 2, 8), "line 30 ");
  EXPECT_EQ(t.Text(1, 12, 18), "ab        cd plum ");
  // Light green on blue: PC colours 10 and 1 are ANSI 10 and 4.
  for (int col = 14; col <= 17; ++col) {
    SCOPED_TRACE(col);
    EXPECT_EQ(t.CellAt(col, 12).fg, Indexed(10)) << t.CellAt(col, 12).fg.ToString();
    EXPECT_EQ(t.CellAt(col, 12).bg, Indexed(4)) << t.CellAt(col, 12).bg.ToString();
  }
  for (int col : {13, 18}) {
    SCOPED_TRACE(col);
    EXPECT_EQ(t.CellAt(col, 12).bg, Indexed(0)) << t.CellAt(col, 12).bg.ToString();
  }
  EXPECT_FALSE(t.CursorState().visible);
  EXPECT_EQ(t.Text(18, 25, 18), "<F>ind, <R>epeat, ");

  t.PressChar(27);
  std::optional<ExitStatus> status = t.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited && status->code == 0) << status->ToString();
}

}  // namespace
}  // namespace folio::e2e
