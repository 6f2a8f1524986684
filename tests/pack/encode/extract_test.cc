// A block's document written out as markup, and the markup packed back into the same block.
#include "encode/extract.h"

#include <gtest/gtest.h>

#include <string>

#include "encode/encoder.h"

namespace folio {
namespace {

// Holds the return value of ExtractMarkup beside its four outputs, so that a test can check a
// success or a failure from one object.
struct Extracted {
  bool ok;
  std::string markup;
  ExtractedOptions options;
  std::vector<std::string> warnings;
  std::string err;
};

Extracted Extract(const DocumentBlock& block) {
  Extracted e;
  e.ok = ExtractMarkup(block, &e.markup, &e.options, &e.warnings, &e.err);
  return e;
}

// Every byte but the line end (and 0, which has no character), each as the body shows it.
std::string EveryByte() {
  // The CR is left out of the loop because it would end a line; line ends are added separately
  // below.
  std::string s;
  for (int c = 1; c < 256; ++c) {
    if (c == kCR) continue;
    s += static_cast<char>(c);
    if (c == kLinkMarker) s += "007";  // a link, its leading zeros kept
    // A line end after bytes 64, 128 and 192 keeps each line well below 80 columns, so packing it
    // again can't fail on width.
    if (c % 64 == 0) s += '\r';
  }
  return s + "\r";
}

TEST(Extract, WritesTheMarkupThatReadsBack) {
  // Bytes 3 and 15 are plain glyphs in the title but codes in the body. There 15 becomes a link
  // tag only when digits follow directly; before a style code or a line end it is written as its
  // glyph.
  DocumentBlock block = MakeBlock(
      "#T{i}\x03\x0f\t\r"
      "\x06"
      "b\x05\x03u\x04\x10i\x11 \x0f"
      "12\x0f\x03"
      "3\t{}\x0f"
      "\r",
      {}, Allow::kNone);
  Extracted e = Extract(block);
  ASSERT_TRUE(e.ok) << e.err;
  EXPECT_EQ(e.markup,
            "#T{{i}}\u2665\u263c{tab}\n"
            "{b}b{/b}{u}u{/u}{i}i{/i} {link 12}\u263c{u}3{tab}{{}}\u263c\n");
  EXPECT_TRUE(e.warnings.empty());
}

TEST(Extract, PackingTheMarkupGivesTheSameBlock) {
  struct Case {
    const char* name;
    std::string text;
    BlockColours colours;
    Allow allow;
  };
  const Case kCases[] = {
      {"a title line and every byte", "fTitle \x03\x0f{}\t\xff\r" + EveryByte(), {}, Allow::kFile},
      {"no title line, printing only, other colours",
       "\x06x\x05 \x0f"
       "1\r\r",
       {0x1F, 0x1E, 0x70},
       Allow::kPrint},
      {"no title line and no output", "text\r", {}, Allow::kNone},
      {"the empty title line of plain text", "f\rfakeroot\r", {}, Allow::kFile},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DocumentBlock block = MakeBlock(c.text, c.colours, c.allow);
    Extracted e = Extract(block);
    ASSERT_TRUE(e.ok) << e.err;
    EXPECT_EQ(e.options.colours.text, c.colours.text);
    EXPECT_EQ(e.options.colours.status, c.colours.status);
    // The permission goes back in as an option, since a block without a title line keeps it only
    // in its flags.
    EncodeResult r = EncodeDocument(e.markup, {.markup = true, .allow = e.options.allow});
    for (const Diagnostic& d : r.diagnostics) {
      EXPECT_NE(d.severity, Diagnostic::Severity::kError) << FormatDiagnostic("x", d);
    }
    EXPECT_EQ(r.text, c.text);
    // Comparing whole blocks also covers what the text alone can't show, such as the colours and
    // the permission flags.
    EXPECT_TRUE(MakeBlock(r.text, e.options.colours, r.allow) == block);
  }
}

TEST(Extract, WhatCannotComeBackIsSaid) {
  // The length 6 is needed because the string would otherwise end at the 0 byte.
  Extracted zero = Extract(MakeBlock(std::string("a\rb\0c\r", 6)));
  ASSERT_TRUE(zero.ok);
  EXPECT_EQ(zero.markup, "a\nb c\n");
  ASSERT_EQ(zero.warnings.size(), 1u);
  EXPECT_EQ(zero.warnings[0], "line 2: byte 0 has no character of its own; written as a space");

  DocumentBlock damaged = MakeBlock("x\r");
  // The length is stored low byte first: 0x75 × 256 + 0x40 = 29952 + 64 = 30016.
  damaged[block::kDocLength] = 0x40;
  damaged[block::kDocLength + 1] = 0x75;  // 30016
  Extracted e = Extract(damaged);
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.err, "the document block is damaged: its length is 30016, not 2 to 30000");
}

}  // namespace
}  // namespace folio
