// End-to-end: extended documents, whose characters are any a terminal shows in one or two
// columns and whose lines may number 99,999, packed by build/folio-pack and read by the
// reader on a pseudo-terminal, in a pipe, in an export and back out with --extract.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/pty_term.h"
#include "e2e/reader.h"

namespace folio::e2e {
namespace {

namespace fs = std::filesystem;

// Each kind of character: as written, as the screen and the text show it.
struct Kind {
  const char* name;
  std::string written;
  std::string shown;
};

const Kind kKinds[] = {
    {"Latin beyond code page 437", "J\u00f8rgen \u0142\u00f3d\u017a",
     "J\u00f8rgen \u0142\u00f3d\u017a"},
    {"Greek", "\u03a3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2",
     "\u03a3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2"},
    {"Cyrillic", "\u041f\u0440\u0438\u0432\u0435\u0442 \u044f",
     "\u041f\u0440\u0438\u0432\u0435\u0442 \u044f"},
    {"CJK, two columns each", "\u7b80\u4f53\u4e2d\u6587|", "\u7b80\u4f53\u4e2d\u6587|"},
    {"emoji", "\U0001F44D ok", "\U0001F44D ok"},
    {"a joined emoji: its first one", "\U0001F468\u200D\U0001F469\u200D\U0001F467 family",
     "\U0001F468 family"},
    {"a combining accent: composed", "e\u0301t\u00e9", "\u00e9t\u00e9"},
    {"right-to-left: '?'", "\u05e9\u05dc\u05d5\u05dd!",
     "????"
     "!"},
};

class ExtendedReaderTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(ExtendedReaderTest, EveryKindOfCharacterOnScreenInTextAndBackOut) {
  std::string text = "fCharacters \u2713\n";
  for (const Kind& k : kKinds) text += k.written + "\n";
  const std::string reader = PackReader(dir_, "chars", text);
  ASSERT_FALSE(reader.empty());

  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, Reader(reader)));
  EXPECT_EQ(t.Text(1, 1, 80), Padded("Characters \u2713")) << t.Screen();
  int row = 2;
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    std::string shown = t.Row(row++);
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, k.shown) << t.Screen();
  }
  // Two columns each: the '|' after four CJK characters stands in column 9.
  EXPECT_EQ(t.CellAt(9, 5).text, "|");
  EXPECT_EQ(t.CellAt(2, 5).text, "");  // the right half of the first one
  // Find: a character typed finds it, in the other case too.
  const std::pair<std::string, int> kFinds[] = {
      {"\u0141\u00d3D\u0179", 1}, {"\u03c3\u038a\u03c3", 2}, {"\u042f", 3}, {"\u4e2d\u6587", 4}};
  for (const auto& [typed, line] : kFinds) {
    SCOPED_TRACE(typed);
    t.Send("f" + typed + "\r");
    // The match is painted blue behind (the find highlight): only on its own line.
    EXPECT_TRUE(t.WaitFor([&, line = line] {
      for (int col = 1; col <= 80; ++col)
        if (t.CellAt(col, line + 1).bg == Indexed(4)) return true;
      return false;
    })) << "no match shown on line "
        << line << "\n"
        << t.Screen();
  }
  // Export of the whole document: UTF-8, as the pipe gives it.
  const std::string out = dir_ / "o.txt";
  t.Send("pfwn");
  ASSERT_TRUE(t.WaitForText(1, 25, "Send to file: ")) << t.Screen();
  t.Send(out + "\r");
  ASSERT_TRUE(t.WaitFor([&] { return fs::exists(out) && ShowsKeySummary(t); })) << t.Screen();
  t.Press(TermKey::kEsc);
  ASSERT_TRUE(t.WaitExit().has_value());

  std::string plain = "Characters \u2713\n";
  for (const Kind& k : kKinds) plain += k.shown + "\n";
  EXPECT_EQ(CommandOutput(ShellPrefix() + reader + " | cat"), plain);
  EXPECT_EQ(Slurp(out), plain.substr(plain.find('\n') + 1));

  // --extract gives UTF-8 markup that packs again into the same reader, byte for byte.
  const std::string markup = CommandOutput(BuildDir() + "/folio-pack --extract " + reader);
  EXPECT_EQ(markup, "f" + plain);
  const std::string again = PackReader(dir_, "again", markup);
  EXPECT_TRUE(Slurp(again) == Slurp(reader));
}

TEST_F(ExtendedReaderTest, NinetyNineThousandNineHundredNinetyNineLines) {
  std::string text = "fLong\nTo the last line: 1{link 99999}\n";
  for (int n = 2; n <= 99999; ++n) text += "line " + std::to_string(n) + "\n";
  const std::string reader = PackReader(dir_, "long", text);
  ASSERT_FALSE(reader.empty());
  PtyTerm t;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, Reader(reader)));
  auto status = [&] { return t.Text(76, 25, 5); };
  t.Press(TermKey::kEnd);
  ASSERT_TRUE(t.WaitFor([&] { return status() == "99999"; })) << t.Screen();
  EXPECT_EQ(t.Text(1, 24, 80), Padded("line 99999"));
  EXPECT_EQ(t.Text(1, 25, 8), " End    ");
  EXPECT_EQ(t.Text(50, 25, 26), "PgUp/Dn,Hm/End, Esc: quit ");  // the key summary stays whole
  t.Press(TermKey::kHome);
  ASSERT_TRUE(t.WaitFor([&] { return status() == "  23 "; })) << t.Screen();
  // Find near the end: the match comes to row 12.
  t.Send("fline 99990\r");
  ASSERT_TRUE(t.WaitFor([&] { return t.Text(1, 12, 10) == "line 99990" && status() == "99999"; }))
      << t.Screen();
  // The link on the first line leads to the last one.
  t.Press(TermKey::kHome);
  ASSERT_TRUE(t.WaitFor([&] { return status() == "  23 "; })) << t.Screen();
  t.Send("1");
  ASSERT_TRUE(t.WaitFor([&] { return t.Text(1, 2, 10) == "line 99999"; })) << t.Screen();
  t.Press(TermKey::kEsc);
  EXPECT_TRUE(t.WaitExit().has_value());
}

}  // namespace
}  // namespace folio::e2e
