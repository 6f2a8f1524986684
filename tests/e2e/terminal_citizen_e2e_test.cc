// The reader as a citizen of the Linux terminal: plain text into a pipe, and a page that
// follows the terminal's size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e/build_paths.h"
#include "e2e/pty_term.h"

namespace folio::e2e {
namespace {

TEST(PipeE2eTest, OutputIntoAPipeIsThePlainDocument) {
  PtyTerm t;
  Options o;
  o.argv = {FolioPath()};
  o.out = ToPipe();
  std::string err;
  ASSERT_TRUE(t.Start(o, &err)) << err;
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

// The glyphs go out in UTF-8 when the locale is a UTF-8 one, also one that is not installed
// (a packed reader may run where its locales are not), and as ASCII stand-ins otherwise.
TEST(PipeE2eTest, GlyphsFollowTheLocaleNamedInTheEnvironment) {
  auto output = [](const char* lang) {
    PtyTerm t;
    Options o;
    o.argv = {FolioPath()};
    o.out = ToPipe();
    o.env = {{"LANG", lang}, {"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}};
    std::string err;
    EXPECT_TRUE(t.Start(o, &err)) << err;
    auto status = t.WaitExit();
    EXPECT_TRUE(status.has_value() && status->code == 0);
    return t.Stdout();
  };
  auto highBytes = [](const std::string& text) {
    int n = 0;
    for (char c : text) n += static_cast<unsigned char>(c) >= 128;
    return n;
  };
  const std::string utf8 = output("C.UTF-8");
  EXPECT_GT(highBytes(utf8), 0);
  EXPECT_EQ(output("xx_XX.UTF-8"), utf8);
  EXPECT_EQ(output("xx_XX.utf8"), utf8);
  EXPECT_EQ(highBytes(output("C")), 0);
}

TEST(ResizeE2eTest, ResizeKeepsTheTopLineAndTooSmallShowsANotice) {
  PtyTerm t;
  Options o;
  o.argv = {FolioPath()};
  std::string err;
  ASSERT_TRUE(t.Start(o, &err)) << err;
  auto commandLineOn = [&](int row) { return t.Text(18, row, 8) == "<F>ind, "; };
  ASSERT_TRUE(t.WaitFor([&] { return commandLineOn(25); })) << t.Screen();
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

}  // namespace
}  // namespace folio::e2e
