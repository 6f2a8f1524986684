// The document written as plain text to a pipe or a file.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <string>

#include "document/block.h"
#include "output/plain_text.h"

namespace folio {
namespace {

std::string Plain(std::string_view text, bool* ok = nullptr) {
  DocumentBlock b = MakeBlock(text);
  Document d;
  LoadDocument(b.data(), &d);
  BuildLineIndex(&d);
  FILE* f = std::tmpfile();
  bool result = WritePlainText(d, fileno(f));
  if (ok) *ok = result;
  std::rewind(f);
  std::string out;
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<char>(c));
  std::fclose(f);
  return out;
}

TEST(PlainText, MarkupLeftOutAndLineEndsAreLf) {
  struct Case {
    const char* name;
    std::string text;
    std::string expect;
  } cases[] = {
      {"title without marker", "fTi\ttle\rbody\r", "Ti        tle\nbody\n"},
      {"no title", "one\rtwo\r", "one\ntwo\n"},
      {"styles and links",
       "a\x06"
       "b\x05"
       " see 3\x0f"
       "120 x\r",
       "ab see 3 x\n"},
      {"two links in a row",
       "ab\x0f"
       "3\x0f"
       "4cd\r",
       "abcd\n"},
      {"style between marker and digits",
       "\x0f\x03"
       "12y\r",
       "y\n"},
      {"tab", "\tx\r", "        x\n"},
      {"unfinished last line", "a\rb", "a\nb\n"},
      {"empty body", "#T\r", "T\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Plain(c.text), c.expect);
  }
}

TEST(PlainText, EveryCharacterIsItsGlyphInUtf8) {
  // Whatever the locale: accented letters, box drawing, and control bytes (ESC, BEL, NUL)
  // as the glyphs the screen shows, so no escape sequence reaches a terminal.
  EXPECT_EQ(Plain("\x82t\xc9\x01\r"), "\xc3\xa9t\xe2\x95\x94\xe2\x98\xba\n");
  EXPECT_EQ(Plain(std::string("a\x1b[2J\x07\x00z\r", 9)), "a\xe2\x86\x90[2J\xe2\x80\xa2 z\n");
}

TEST(PlainText, AFailingWriteIsReported) {
  DocumentBlock b = MakeBlock("x\r");
  Document d;
  LoadDocument(b.data(), &d);
  BuildLineIndex(&d);
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(WritePlainText(d, fileno(full)));
  std::fclose(full);
}

}  // namespace
}  // namespace folio
