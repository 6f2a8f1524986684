// The wheel in the real reader: alternate-scroll mode is asked for on the way in and reset
// on the way out where the terminal had it off, and the cursor keys a wheel sends in that
// mode scroll the text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "e2e/pty_term.h"
#include "e2e/reader.h"

namespace folio::e2e {
namespace {

// The number of the bottom text line, at the right end of the command line.
std::string Bottom(const PtyTerm& t) { return t.Text(76, t.Rows(), 4); }

TEST(WheelE2eTest, WheelNotchesScrollTheText) {
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t));
  // Alternate scroll is switched on once the terminal's answers are in, after the page.
  ASSERT_TRUE(t.WaitFor([&] { return t.Output().find("\x1b[?1007h") != std::string::npos; }))
      << "alternate scroll";
  std::string in = t.Output();
  EXPECT_NE(in.find("\x1b[?1h"), std::string::npos) << "cursor keys in application mode";
  for (const char* mouse : {"\x1b[?1000h", "\x1b[?1002h", "\x1b[?1003h", "\x1b[?1006h"})
    EXPECT_EQ(in.find(mouse), std::string::npos) << "the mouse stays the terminal's";

  // A notch down, then one up, as three cursor keys each in the mode the reader set.
  std::string line2 = t.Row(2);
  t.Send("\x1bOB\x1bOB\x1bOB");
  ASSERT_TRUE(t.WaitFor([&] { return Bottom(t) == "  26"; })) << t.Screen();
  EXPECT_NE(t.Row(2), line2);
  t.Send("\x1bOA\x1bOA\x1bOA");
  ASSERT_TRUE(t.WaitFor([&] { return Bottom(t) == "  23"; })) << t.Screen();
  EXPECT_EQ(t.Row(2), line2);

  size_t before = t.BytesOut();
  t.Press(TermKey::kEsc);
  auto status = t.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->ToString(), "exit code 0");
  std::string out = t.Output().substr(before);
  size_t reset = out.find("\x1b[?1007l");
  EXPECT_NE(reset, std::string::npos);
  EXPECT_LT(reset, out.find("\x1b[?1049l")) << "reset before the normal screen is back";
  EXPECT_FALSE(t.AltScreen());
}

// Alternate scroll after the reader is as it was before: a terminal that reports it on
// keeps it (the reader neither sets nor resets it); one that does not answer gets it for
// the reader's time only.
TEST(WheelE2eTest, AlternateScrollIsGivenBackAsItWas) {
  const std::string kQuestion = "\x1b[?1007$p";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> answers;
    bool switched;
  } cases[] = {
      {"answered on", {{kQuestion, "\x1b[?1007;1$y"}}, false},
      {"not answered", {{kQuestion, ""}, {"\x1b[c", ""}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyTerm t;
    Options o;
    o.answers = c.answers;
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, o));
    t.Press(TermKey::kEsc);
    auto status = t.WaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->ToString(), "exit code 0");
    EXPECT_EQ(t.Output().find("\x1b[?1007h") != std::string::npos, c.switched);
    EXPECT_EQ(t.Output().find("\x1b[?1007l") != std::string::npos, c.switched);
  }
}

}  // namespace
}  // namespace folio::e2e
