// The block layout and the line and pick index, on valid and on broken blocks.
#include <gtest/gtest.h>

#include <string>

#include "document/block.h"

namespace folio {
namespace {

Document Index(std::string_view text) {
  DocumentBlock b = MakeBlock(text);
  Document d;
  LoadDocument(b.data(), &d);
  BuildLineIndex(&d);
  return d;
}

TEST(Block, LayoutOfConstantsAndDefaults) {
  DocumentBlock b = MakeBlock("ab\r", {0x1F, 0x1E, 0x30});
  EXPECT_EQ(b.size(), 30131u);
  EXPECT_EQ(b[block::kDocLength], 4);
  EXPECT_EQ(b[block::kDocLength + 1], 0);
  EXPECT_EQ(b[block::kDocText], 'a');
  EXPECT_EQ(b[block::kDocText + 3], ' ');
  EXPECT_EQ(b[block::kDocText + 29999], ' ');
  EXPECT_EQ(b[block::kEpsonCodes], 1);
  EXPECT_EQ(b[block::kStyleCharsToFile], 1);
  EXPECT_EQ(b[block::kPrinterAllowed], 0);
  EXPECT_EQ(b[block::kDefaultTextColour], 0x1F);
  EXPECT_EQ(b[block::kDefaultHighlightColour], 0x1E);
  EXPECT_EQ(b[block::kDefaultStatusColour], 0x30);
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(InSet(b, block::kStyleCodes, c), IsStyleCode(c));
    EXPECT_EQ(InSet(b, block::kDigits, c), c >= '0' && c <= '9');
    EXPECT_EQ(InSet(b, block::kDigitsReserved, c), c >= '0' && c <= '9');
  }
  // The editor's characters 32..125 are bytes 4..15 of a set whose bytes 0..3 are zero.
  for (int c = 32; c < 128; ++c) {
    SCOPED_TRACE(c);
    bool bit = (b[block::kEditorChars + c / 8 - 4] >> (c % 8)) & 1;
    EXPECT_EQ(bit, c <= 125);
  }
}

TEST(LineIndex, ExampleWithTitle) {
  Document d = Index("#T\rab\rc\r");
  EXPECT_EQ(d.DocLength, 9);
  EXPECT_EQ(d.TextStart, 4);
  EXPECT_EQ(d.DocEnd, 8);
  EXPECT_EQ(d.LastLine, 2);
  EXPECT_EQ(d.LineTable[1], 4);
  EXPECT_EQ(d.LineTable[2], 7);
  EXPECT_EQ(d.LineTable[3], 9);
  EXPECT_EQ(d.LineTable[4], kLineSentinel);
  EXPECT_EQ(d.PrinterAllowed, 0);
  EXPECT_EQ(d.FileAllowed, 0);
  EXPECT_EQ(d.PickCount, 0);
}

TEST(LineIndex, TitleMarkersSetPermissions) {
  struct Case {
    const char* text;
    int printer, file, textStart;
  } cases[] = {
      {"pT\rx\r", 1, 0, 4}, {"fT\rx\r", 0, 1, 4}, {"#T\rx\r", 0, 0, 4},
      {"xT\rx\r", 0, 0, 1}, {"p\rx\r", 1, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Document d = Index(c.text);
    EXPECT_EQ(d.PrinterAllowed, c.printer);
    EXPECT_EQ(d.FileAllowed, c.file);
    EXPECT_EQ(d.TextStart, c.textStart);
    EXPECT_EQ(d.LineTable[1], c.textStart);
  }
}

TEST(LineIndex, TrailingEmptyLinesCount) {
  Document d = Index("a\r\r\r");
  EXPECT_EQ(d.LastLine, 3);
  EXPECT_EQ(d.LineTable[2], 3);
  EXPECT_EQ(d.LineTable[3], 4);
  EXPECT_EQ(d.LineTable[4], 5);
}

TEST(LineIndex, PicksAreTheFirstNineMarkersOfLines1To99) {
  std::string text;
  for (int line = 1; line <= 98; ++line) text += "x\r";
  text +=
      "a\x0f"
      "5\r";  // line 99
  text +=
      "\x0f"
      "7\r";  // line 100
  Document d = Index(text);
  EXPECT_EQ(d.PickCount, 1);
  EXPECT_EQ(d.PickTable[1], 98 * 2 + 2);  // the marker itself
  EXPECT_EQ(d.Text(d.PickTable[1] + 1), '5');

  std::string twelve;
  for (int i = 0; i < 12; ++i)
    twelve +=
        "\x0f"
        "1\r";
  d = Index(twelve);
  EXPECT_EQ(d.PickCount, 9);
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(d.PickTable[n], 1 + (n - 1) * 3);
}

// Past line 99 (where no pick can be) the line ends are found many bytes at a time: every
// line still starts just after the CR before it, up to an unfinished last line.
TEST(LineIndex, LinesPastThePicksStartAfterTheirLineEnds) {
  std::string text = "#T\r";
  for (int n = 1; n <= 300; ++n) text += std::string(n % 7, 'x') + (n < 300 ? "\r" : "");
  Document d = Index(text);
  ASSERT_EQ(d.LastLine, 300);
  EXPECT_EQ(d.LineTable[1], 4);
  for (int n = 1; n < 300; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(d.LineTable[n + 1] - d.LineTable[n], n % 7 + 1);
  }
  EXPECT_EQ(d.LineTable[301], d.DocLength);
  EXPECT_EQ(d.LineTable[302], kLineSentinel);
}

TEST(LineIndex, UnfinishedLastLineCountsAndEndsAtDocLength) {
  Document d = Index("ab\rcd");
  EXPECT_EQ(d.LastLine, 2);
  EXPECT_EQ(d.LineTable[2], 4);
  EXPECT_EQ(d.LineTable[3], d.DocLength);  // just after the line
  EXPECT_EQ(d.LineTable[4], kLineSentinel);
}

TEST(LineIndex, BrokenBlocksStayInsideTheText) {
  auto withLength = [](std::string_view text, uint16_t length) {
    DocumentBlock b = MakeBlock(text);
    b[block::kDocLength] = length & 0xFF;
    b[block::kDocLength + 1] = length >> 8;
    Document d;
    LoadDocument(b.data(), &d);
    BuildLineIndex(&d);
    return d;
  };
  for (uint16_t length : {0, 1, 30001, 65535}) {
    SCOPED_TRACE(length);
    Document d = withLength("a\rb\r", length);
    EXPECT_GE(d.DocEnd, 1);
    EXPECT_LE(d.DocEnd, kTextCapacity - 1);
    EXPECT_LE(d.LastLine, kMaxLines);
  }
  // A title marker with no CR at all: the title takes the text, the body is empty.
  Document t = Index("#no end");
  EXPECT_EQ(t.LastLine, 0);
  EXPECT_GT(t.TextStart, t.DocEnd);

  // More lines than the table holds: the text is read up to the 6998th line.
  std::string many(7100, '\r');
  Document m = Index(many);
  EXPECT_EQ(m.LastLine, kMaxLines);
  EXPECT_EQ(m.DocEnd, kMaxLines);
  EXPECT_EQ(m.LineTable[kMaxLines + 1], kMaxLines + 1);
  EXPECT_EQ(m.LineTable[kMaxLines + 2], kLineSentinel);
}

TEST(LineIndex, PickCountStartsFromTheBlock) {
  DocumentBlock b = MakeBlock(
      "\x0f"
      "1\r");
  b[block::kPickCount] = 200;  // a broken start value cannot overrun the table
  Document d;
  LoadDocument(b.data(), &d);
  BuildLineIndex(&d);
  EXPECT_LE(d.PickCount, 9);
}

}  // namespace
}  // namespace folio
