// Extended documents as the reader finds and checks them at the end of its file.
#include <gtest/gtest.h>

#include <string>

#include "document/block.h"
#include "document/extended.h"
#include "encode/code_page.h"

namespace folio {
namespace {

// An engine image stand-in with a small extended document of ø (narrow) and 中 (wide).
struct Sample {
  PageLayout layout;
  std::string image = std::string(100, 'E');
  std::string text;
  size_t docOffset = 0;

  explicit Sample(int lines = 2) {
    std::string err;
    EXPECT_TRUE(LayOutPage({{U'ø', 1, "o", U'Ø'}, {U'中', 2, "??", 0}}, &layout, &err)) << err;
    text = "#T" + layout.bytes[U'ø'] + "\r";
    for (int i = 1; i <= lines; ++i) text += "a" + layout.bytes[U'中'] + "\r";
    docOffset = image.size();
    AppendExtended(ExtendedDocumentBytes(layout, text), &image);
  }
  bool Attach(Document* d, std::string* err) const {
    LoadDocument(MakeBlock("").data(), d);
    return AttachExtended(reinterpret_cast<const uint8_t*>(image.data()), image.size(), d, err);
  }
};

TEST(Extended, AttachedDocumentIsIndexedAndReadThroughItsCodePage) {
  Sample s;
  auto d = std::make_unique<Document>();
  std::string err;
  ASSERT_TRUE(s.Attach(d.get(), &err)) << err;
  BuildLineIndex(d.get());
  EXPECT_EQ(d->TextStart, 5);
  EXPECT_EQ(d->LastLine, 2);
  EXPECT_EQ(d->LineTable[2], 9);
  const uint8_t lead = d->Text(6), trail = d->Text(7);
  ASSERT_NE(d->page.Wide(lead, trail), nullptr);
  EXPECT_STREQ(std::string(d->page.Wide(lead, trail)->utf8, 3).c_str(), "中");
  const GlyphEntry* o = d->page.Narrow(d->Text(3));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(std::string(o->utf8, 2), "ø");
  EXPECT_EQ(o->fallback[0], 'o');
  EXPECT_EQ(std::string(o->other, 2), "Ø");
}

// Some letters' other case is an ASCII letter (İ's is i, ı's is I): read, and found by it.
TEST(Extended, OtherCaseMayBeAnAsciiLetter) {
  PageLayout layout;
  std::string err;
  ASSERT_TRUE(LayOutPage({{U'İ', 1, "I", U'i'}, {U'ı', 1, "i", U'I'}}, &layout, &err)) << err;
  std::string image = "ENGINE";
  AppendExtended(
      ExtendedDocumentBytes(layout, "#T\r" + layout.bytes[U'İ'] + layout.bytes[U'ı'] + "\r"),
      &image);
  auto d = std::make_unique<Document>();
  LoadDocument(MakeBlock("").data(), d.get());
  ASSERT_TRUE(
      AttachExtended(reinterpret_cast<const uint8_t*>(image.data()), image.size(), d.get(), &err))
      << err;
  EXPECT_EQ(d->page.fold[static_cast<uint8_t>(layout.bytes[U'İ'][0])], 'I');
  EXPECT_EQ(d->page.fold[static_cast<uint8_t>(layout.bytes[U'ı'][0])], 'I');
}

// A glyph of four UTF-8 bytes is read.
TEST(Extended, FourByteCharactersAreRead) {
  PageLayout layout;
  std::string err;
  ASSERT_TRUE(LayOutPage({{U'👍', 2, "??", 0}}, &layout, &err)) << err;
  std::string image = "ENGINE";
  AppendExtended(ExtendedDocumentBytes(layout, layout.bytes[U'👍'] + "\r"), &image);
  auto d = std::make_unique<Document>();
  LoadDocument(MakeBlock("").data(), d.get());
  EXPECT_TRUE(
      AttachExtended(reinterpret_cast<const uint8_t*>(image.data()), image.size(), d.get(), &err))
      << err;
}

TEST(Extended, LongDocumentsKeepEveryLine) {
  Sample s(kMaxExtendedLines);
  auto d = std::make_unique<Document>();
  std::string err;
  ASSERT_TRUE(s.Attach(d.get(), &err)) << err;
  BuildLineIndex(d.get());
  EXPECT_EQ(d->LastLine, kMaxExtendedLines);
  EXPECT_EQ(d->LineTable[kMaxExtendedLines], d->DocEnd - 3);
  EXPECT_EQ(d->LineTable[kMaxExtendedLines + 2], kLineSentinel);
}

// The check fills the line table as it reads the text; the index takes those entries past
// the lines that may hold picks. They agree with the index read byte by byte, wherever
// the line ends fall in the text's blocks, wherever the picks stop the byte reading, and
// when the text fills the table.
TEST(Extended, LineEndsFoundByTheCheckAgreeWithTheIndex) {
  Sample base;
  const std::string wide = base.layout.bytes[U'中'], link =
                                                         "\x0f"
                                                         "12 ";
  auto lines = [&](int count, const std::string& first) {
    std::string text = first;
    for (int i = 0; i < count; ++i) text += std::string(i % 131, 'a') + wide + "\r";
    return text;
  };
  const std::pair<const char*, std::string> cases[] = {
      {"a title, line ends at every place of a block", lines(300, "#T\r")},
      {"no title, picks to line 100", lines(300, "a" + link + "\r")},
      {"nine picks in the first line", lines(300, "x" + link + link + link + link + link + link +
                                                      link + link + link + link + "b\r")},
      {"only a title", "#T\r"},
      {"as many lines as the table holds", lines(kMaxExtendedLines, "")},
      {"a title and as many lines", lines(kMaxExtendedLines, "#T\r")},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    std::string image = "ENGINE";
    AppendExtended(ExtendedDocumentBytes(base.layout, text), &image);
    auto d = std::make_unique<Document>();
    LoadDocument(MakeBlock("").data(), d.get());
    std::string err;
    ASSERT_TRUE(
        AttachExtended(reinterpret_cast<const uint8_t*>(image.data()), image.size(), d.get(), &err))
        << err;
    auto bytewise = std::make_unique<Document>(*d);
    bytewise->lineEntries = 0;
    BuildLineIndex(d.get());
    BuildLineIndex(bytewise.get());
    EXPECT_EQ(d->TextStart, bytewise->TextStart);
    EXPECT_EQ(d->DocEnd, bytewise->DocEnd);
    EXPECT_EQ(d->PickCount, bytewise->PickCount);
    ASSERT_EQ(d->LastLine, bytewise->LastLine);
    for (int k = 1; k <= d->LastLine + 2; ++k)
      ASSERT_EQ(d->LineTable[k], bytewise->LineTable[k]) << k;
  }
}

// Every kind of damage is refused with a message, never read.
TEST(Extended, DamagedDocumentsAreRefused) {
  struct Case {
    const char* name;
    void (*damage)(Sample& s);
    const char* message;
  };
  const Case cases[] = {
      {"cut short", [](Sample& s) { s.image.resize(s.image.size() - 5); }, "does not end"},
      {"no document", [](Sample& s) { s.image = "ENGINE"; }, "does not end"},
      {"a text byte changed", [](Sample& s) { s.image[s.docOffset + 40] ^= 1; }, "checksum"},
      {"a later version", [](Sample& s) { s.image[s.image.size() - 24] = 2; }, "version 2"},
      {"wrong offset", [](Sample& s) { s.image[s.image.size() - 16] = 1; }, "place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sample s;
    c.damage(s);
    auto d = std::make_unique<Document>();
    std::string err;
    EXPECT_FALSE(s.Attach(d.get(), &err));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

// Documents whose checksum is right but whose contents are not: what folio-pack never
// writes is still caught.
TEST(Extended, InconsistentDocumentsAreRefused) {
  struct Case {
    const char* name;
    std::string text;
    int extraNarrow;  // glyph entries claimed beyond those written
    const char* message;
  };
  Sample base;
  const std::string lead = base.layout.bytes[U'中'].substr(0, 1);
  const Case cases[] = {
      {"no final line end", "abc", 0, "line end"},
      {"a lead byte at the end", "a" + lead, 0, "line end"},
      {"a lead byte without its trail", "a" + lead + "\r", 0, "stands for no character"},
      {"a trail beyond the wide glyphs", "a" + lead + "\x90\r", 0, "stands for no character"},
      {"a byte no glyph stands for", "a\x01\x01\x01\x7f\xff\r", 0, "stands for no character"},
      {"byte 0", std::string("a\0\r", 3), 0, "stands for no character"},
      {"glyphs past the end", "a\r", 3, "header"},
      {"a reserved header byte set", "a\r", 0, "header"},
      {"more lines than an index takes", std::string(kMaxExtendedLines + 1, '\r'), 0, "lines"},
      {"a title and more lines", "#T\r" + std::string(kMaxExtendedLines + 1, '\r'), 0, "lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string doc = ExtendedDocumentBytes(base.layout, c.text);
    doc[4] = static_cast<char>(doc[4] + c.extraNarrow);
    if (std::string_view(c.name) == "a reserved header byte set") doc[15] = 1;
    std::string image = "ENGINE";
    AppendExtended(doc, &image);
    auto d = std::make_unique<Document>();
    LoadDocument(MakeBlock("").data(), d.get());
    std::string err;
    EXPECT_FALSE(AttachExtended(reinterpret_cast<const uint8_t*>(image.data()), image.size(),
                                d.get(), &err));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  // A glyph whose text is a control, a surrogate or ASCII, whose other case is a control,
  // or whose fallback is not of its width.
  for (auto broken :
       {+[](PageLayout& l) { l.narrow[0].u = 0x9B; },
        +[](PageLayout& l) { l.narrow[0].u = 0xD800; }, +[](PageLayout& l) { l.narrow[0].u = 'o'; },
        +[](PageLayout& l) { l.narrow[0].other = 0x1B; },
        +[](PageLayout& l) { l.wide[0].fallback = "?"; }}) {
    Sample s;
    broken(s.layout);
    std::string image = "ENGINE";
    AppendExtended(ExtendedDocumentBytes(s.layout, s.text), &image);
    auto d = std::make_unique<Document>();
    LoadDocument(MakeBlock("").data(), d.get());
    std::string err;
    EXPECT_FALSE(AttachExtended(reinterpret_cast<const uint8_t*>(image.data()), image.size(),
                                d.get(), &err));
    EXPECT_NE(err.find("glyph"), std::string::npos) << err;
  }
}

// The text is checked in blocks, the ordinary ones passed over whole: a byte that stands
// for no character is found wherever it lies, and a character across the end of a block
// is read whole.
TEST(Extended, TextBytesAreCheckedWhereverTheyLie) {
  Sample base;
  const std::string narrow = base.layout.bytes[U'ø'], wide = base.layout.bytes[U'中'];
  auto check = [&](const std::string& text, std::string* err) {
    std::string image = "ENGINE";
    AppendExtended(ExtendedDocumentBytes(base.layout, text), &image);
    auto d = std::make_unique<Document>();
    LoadDocument(MakeBlock("").data(), d.get());
    return AttachExtended(reinterpret_cast<const uint8_t*>(image.data()), image.size(), d.get(),
                          err);
  };
  const std::string line(200, 'a');
  for (size_t at : {0, 1, 63, 64, 65, 127, 128, 190}) {
    for (char bad : {'\0', '\x1f', '\x7f', '\xff'}) {
      SCOPED_TRACE(std::to_string(at) + " " + std::to_string(static_cast<uint8_t>(bad)));
      std::string text = line + "\r";
      text[at] = bad;
      std::string err;
      EXPECT_FALSE(check(text, &err));
      EXPECT_NE(err.find("byte " + std::to_string(at + 1) + " of"), std::string::npos) << err;
    }
    SCOPED_TRACE(at);
    std::string err;
    EXPECT_TRUE(check(line.substr(0, at) + wide + line.substr(at) + "\r", &err)) << err;
    EXPECT_TRUE(check(line.substr(0, at) + narrow + line.substr(at) + "\r", &err)) << err;
    // A lead byte followed by an ordinary byte: refused at the lead byte.
    EXPECT_FALSE(check(line.substr(0, at) + wide.substr(0, 1) + line.substr(at) + "\r", &err));
    EXPECT_NE(err.find("byte " + std::to_string(at + 1) + " of"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace folio
