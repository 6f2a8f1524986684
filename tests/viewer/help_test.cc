// The help screen: the box cell by cell, its closing key and the page put back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/viewer_harness.h"

namespace folio {
namespace {

using testing::Harness;
using testing::NumberedLines;

// A 60-line document with a title; its first line holds a menu pick when `picks`.
std::string Doc(char marker, bool picks) {
  // The marker becomes the first character of the title line; 'f' is the one for which the box
  // also offers printing to a file.
  std::string s = std::string(1, marker) + "Help test\r";
  // The pick is the byte 0x0F followed by a line number, here 30. The literal is split because the
  // digits would otherwise be read as part of the hex escape.
  for (int i = 1; i <= 60; ++i)
    s += "Line " + std::to_string(i) + " of the text, wide enough to pass under the box" +
         (i == 1 && picks ? " \x0F"
                            "30"
                          : "") +
         "\r";
  return s;
}

// One piece of text in the box: row and col are the 1-based screen cell of its first character,
// and emphasis selects the second attribute in WithBox.
struct Text {
  int row, col;
  bool emphasis;
  std::string text;
};

// What the box shows, text by text.
std::vector<Text> BoxTexts(bool file, bool picks) {
  std::vector<Text> t = {
      {4, 36, true, "- Help -"},
      {5, 19, true, "This program was created with folio-pack"},
      {6, 22, true, "folio: one document and one program."},
      {8, 20, false, std::string("<P>rint : to send text to printer") + (file ? " OR file" : "")},
      {10, 20, false, "<F>ind  : find text within the document"},
      {12, 20, false, "<R>epeat: repeat last find operation"},
      {19, 19, false, "Colors: run program with parameter of 0..18"},
      {20, 31, false, "for different colors"},
      {22, 26, true, "- Press any key to exit help -"},
  };
  // The wording for picks needs a second line on row 17. Its column 37 lines up with the word
  // "move" above it: column 20 plus the 17 characters of "Alt-1 .. Alt-9 : ".
  if (picks) {
    t.push_back({14, 20, false, "Alt-0   : move to main menu"});
    t.push_back({16, 20, false, "Alt-1 .. Alt-9 : move directly to main"});
    t.push_back({17, 37, false, "menu picks"});
  } else {
    t.push_back({14, 20, false, "Home    : go to start of document"});
    t.push_back({16, 20, false, "End     : go to end of document"});
  }
  return t;
}

// The screen expected while the help shows: `page` with the box, its texts and its shadow.
CellBuffer WithBox(const CellBuffer& page, bool colour, bool file, bool picks) {
  const uint8_t box = colour ? 0x1F : 0x0F, emphasis = colour ? 0x1E : 0x0E;
  CellBuffer s = page;
  for (int row = 3; row <= 22; ++row)
    for (int col = 15; col <= 64; ++col) s.At(col, row) = Cell{' ', box};
  // The shadow is the box moved one column left and one row down, so columns 15..64 become 14..63
  // and rows 3..22 become 4..23. What the box leaves uncovered is column 14 and row 23.
  for (int row = 4; row <= 22; ++row) s.At(14, row) = Cell{178, 0x70};
  for (int col = 14; col <= 63; ++col) s.At(col, 23) = Cell{178, 0x70};
  for (const Text& t : BoxTexts(file, picks)) {
    // Checks the expected table itself: a text must stay within the box. The print line with " OR
    // file" has 41 characters from column 20 and so ends on column 60.
    EXPECT_GE(t.col, 15);
    EXPECT_LE(t.col + static_cast<int>(t.text.size()) - 1, 64) << t.text;
    for (size_t i = 0; i < t.text.size(); ++i)
      s.At(t.col + static_cast<int>(i), t.row) =
          Cell{static_cast<uint8_t>(t.text[i]), t.emphasis ? emphasis : box};
  }
  return s;
}

void ExpectScreen(const Harness& h, const CellBuffer& expect) {
  for (int row = 1; row <= h.surface.rows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const Cell& got = h.surface.At(col, row);
      const Cell& want = expect.At(col, row);
      if (got == want) continue;
      ADD_FAILURE() << "cell (" << col << ", " << row << "): '" << char(got.ch) << "' " << std::hex
                    << int(got.attr) << ", expected '" << char(want.ch) << "' " << int(want.attr)
                    << "\nrow: " << h.Row(row);
      // Stops at the first difference, since a shifted page would otherwise report a failure for
      // nearly every cell.
      return;
    }
  }
}

TEST(Help, BoxCellByCell) {
  struct Case {
    const char* name;
    bool colour;
    char marker;
    bool picks;
    int rows;
    const char* scheme;  // a colour parameter, which the box ignores
  } cases[] = {
      {"colour, file, picks", true, 'f', true, 25, ""},
      {"colour, printer only, no picks", true, 'p', false, 25, ""},
      {"colour, no output at all, picks", true, '#', true, 25, "10"},
      {"monochrome, file, no picks", false, 'f', false, 25, ""},
      {"monochrome, no output, picks", false, '#', true, 25, "15"},
      {"colour, 24 rows", true, 'f', true, 24, ""},
      {"colour, 50 rows", true, 'p', false, 50, ""},
      {"monochrome, 43 rows", false, '#', true, 43, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each call builds a new viewer on the same document, queues the keys and runs until they are
    // used up, so the screens compared below differ only through their keys.
    auto start = [&](std::vector<Key> keys) {
      auto h = std::make_unique<Harness>(Doc(c.marker, c.picks), c.rows, c.colour);
      for (Key k : keys) h->surface.Press(k);
      h->Run(*c.scheme ? 1 : 0, c.scheme);
      return h;
    };
    // Page Down comes first so that the page behind the box is not the opening one; a help that
    // put back the top of the document would fail.
    auto before = start({Ext(scan::kPgDn)});
    ASSERT_EQ(before->v.doc.PickCount, c.picks ? 1 : 0);

    // With no key to close it, the run ends while the help waits.
    auto open = start({Ext(scan::kPgDn), Ext(scan::kF1)});
    ExpectScreen(*open, WithBox(before->surface.shown, c.colour, c.marker == 'f', c.picks));

    auto closed = start({Ext(scan::kPgDn), Ext(scan::kF1), Plain('x')});
    ExpectScreen(*closed, before->surface.shown);
    EXPECT_EQ(closed->v.BottomLine, before->v.BottomLine);
  }
}

TEST(Help, ClosingKeysAreAllConsumed) {
  struct Case {
    const char* name;
    std::vector<Key> keys;  // after F1
  } cases[] = {
      {"Esc closes the help, not the program", {Plain(27)}},
      {"F1 closes the help and does not open it again", {Ext(scan::kF1)}},
      {"keys typed ahead are discarded too", {Plain('x'), Ext(scan::kPgDn), Plain(27)}},
      {"an extended key's scan code does not reach the loop", {Ext(scan::kDown)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = std::make_unique<Harness>(NumberedLines(100));
    h->Run();
    const CellBuffer page = h->surface.shown;
    h->surface.PressExt(scan::kF1);
    // The keys are all queued before the viewer resumes, so those after the first are already
    // waiting when the help closes. A Page Down that reached the key loop would leave BottomLine
    // at 45 instead of 23.
    for (Key k : c.keys) h->surface.Press(k);
    h->Resume();
    EXPECT_EQ(h->exitCode, -1);
    EXPECT_TRUE(h->surface.script.empty());
    EXPECT_EQ(h->v.BottomLine, 23);
    ExpectScreen(*h, page);

    // The next key goes to the key loop again.
    h->surface.PressExt(scan::kPgDn);
    h->Resume();
    EXPECT_EQ(h->v.BottomLine, 45);
  }
}

TEST(Help, BlankRowsPastTheEndComeBackBlank) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Key> before;
    int bottom;
  } cases[] = {
      {"short document", NumberedLines(3, "#Short"), {}, 23},
      // Alt-1 shows line 40, the last line, on row 2 with blank rows below it.
      {"after a jump to the last line",
       "\x0F"
       "40\r" +
           NumberedLines(39),
       {Ext(scan::kAlt1)},
       62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = std::make_unique<Harness>(c.text);
    for (Key k : c.before) h->surface.Press(k);
    h->Run();
    ASSERT_EQ(h->v.BottomLine, c.bottom);
    const CellBuffer page = h->surface.shown;
    h->surface.PressExt(scan::kF1);
    h->surface.Type(" ");
    h->Resume();
    ExpectScreen(*h, page);
    EXPECT_EQ(h->v.BottomLine, c.bottom);
    // Row 23 lies past the end of the text in both cases and held the lower edge of the shadow, so
    // leftovers of the box would show here.
    EXPECT_EQ(h->Trimmed(23), "");
  }
}

}  // namespace
}  // namespace folio
