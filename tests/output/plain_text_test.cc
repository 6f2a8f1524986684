// The document written as plain text to a pipe or a file.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <string>

#include "document/block.h"
#include "output/plain_text.h"

namespace folio {
namespace {

std::string Plain(std::string_view text, bool utf8, bool* ok = nullptr) {
  DocumentBlock b = MakeBlock(text);
  Document d;
  LoadDocument(b.data(), &d);
  BuildLineIndex(&d);
  FILE* f = std::tmpfile();
  bool result = WritePlainText(d, fileno(f), utf8);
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
    EXPECT_EQ(Plain(c.text, false), c.expect);
  }
}

TEST(PlainText, GlyphsAsUtf8OrAsTheyStand) {
  EXPECT_EQ(Plain("\x82t\xc9\x01\r", true), "\xc3\xa9t\xe2\x95\x94\xe2\x98\xba\n");
  EXPECT_EQ(Plain("\x82t\r", false), "\x82t\n");
}

TEST(PlainText, AFailingWriteIsReported) {
  DocumentBlock b = MakeBlock("x\r");
  Document d;
  LoadDocument(b.data(), &d);
  BuildLineIndex(&d);
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(WritePlainText(d, fileno(full), false));
  std::fclose(full);
}

}  // namespace
}  // namespace folio
