// The one-line field editor, driven key by key on the in-memory surface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/block.h"
#include "editor_keys.h"
#include "support/memory_surface.h"
#include "viewer/editor.h"

namespace folio {
namespace {

// Drives the field editor with scripted keys and checks the text it returns, its accepted flag,
// the cells it drew and the cursor. The fixture builds a console over the in-memory surface and a
// ViewerState, and the tests either run an edit to its end through Edit or call EditLine with a
// script that runs out. In the second case the wait for a key throws KeysExhausted, which leaves
// the screen as it stood in the middle of the edit. The insert mode is kept in the ViewerState, so
// it passes from one edit to the next within a test.
constexpr int kRow = 25;
constexpr int kCol = 10;  // the field's first cell in these tests

constexpr Key kEsc = Plain(27);

// A console over the in-memory surface and a viewer state with a document block, the
// one the editor takes its set of accepted characters from.
struct EditorTest : ::testing::Test {
  MemorySurface surface;
  Console con;
  ViewerState v;

  // The console must be set up before anything is written through it, and the document loaded
  // before an edit, which reads the accepted characters from it.
  void SetUp() override {
    InitConsole(con, &surface);
    InitScreenServices(con);
    v.con = &con;
    DocumentBlock block = MakeBlock("x\r");
    LoadDocument(block.data(), &v.doc);
    v.TextColour = 0x07;
    // Something to overwrite, so the test can see which cells the field covers.
    WriteAt(con, 1, kRow, 0x70, FillString('#', 80));
  }

  /// Scripts `keys`, runs one edit and returns its text.
  std::string Edit(std::string_view defaultText, int maxLength, const std::vector<Key>& keys,
                   int* accepted) {
    // Keys are added behind those already in the script, so a test may queue its own first and
    // pass an empty list.
    for (Key k : keys) surface.Press(k);
    String255 r = EditLine(v, kCol, kRow, defaultText, maxLength, accepted);
    // Brings the surface up to date with the console after the last key, so that cells and cursor
    // can be read from it.
    Sync(con);
    return std::string(r.view());
  }

  /// The field's cells as text.
  std::string Field(int maxLength) const { return surface.Row(kRow).substr(kCol - 1, maxLength); }
};

std::vector<Key> Chars(std::string_view s) {
  std::vector<Key> keys;
  // The cast keeps codes from 128 up positive where char is signed.
  for (char c : s) keys.push_back(Plain(static_cast<uint8_t>(c)));
  return keys;
}

std::vector<Key> Cat(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each case is run twice. The first run holds back the ending key, so the edit stops while waiting
// for it and the cursor can be read; the second plays the full script for the text and the flag.
TEST_F(EditorTest, KeyCases) {
  struct Case {
    const char* name;
    bool insert;
    const char* defaultText;
    // Also the width of the field in cells. The cursor may stand one past the text but not past
    // the last cell, so a full field keeps it on its last character.
    int maxLength;
    std::vector<Key> keys;  // the last one ends the edit
    std::string text;
    // 1 after a plain Enter and 0 after Esc. Extended codes 13 and 27 end the edit too, but give 0
    // and return the text as typed, without bringing back the default.
    int accepted;
    int cursorPos;  // 1-based field cell of the cursor when the ending key arrived
  };
  // The first key decides about the default: a typed character replaces it, an editing key keeps
  // it, and a refused one such as the tilde also keeps it, so the X after it is added to "OUT". In
  // "OUTFILE" the cursor starts at cell 8; Left moves it to 7, and X goes in before the E, leaving
  // the cursor at 8. Backspace takes the character before the cursor: in the full "XBCDE", End
  // stands on the E, so the D goes and "XBCE" is left. Overwriting in 3 cells, d and e both land
  // on the last one: "abe".
  const Case cases[] = {
      {"first digit replaces the default", true, "66", 5, {Plain('7'), kEnter}, "7", 1, 2},
      {"first Left keeps the default",
       true,
       "OUTFILE",
       28,
       {kLeft, Plain('X'), kEnter},
       "OUTFILXE",
       1,
       8},
      {"first Right at the end keeps the default",
       true,
       "OUTFILE",
       28,
       {kRight, Plain('X'), kEnter},
       "OUTFILEX",
       1,
       9},
      {"first Home keeps the default",
       true,
       "OUTFILE",
       28,
       {kHome, Plain('X'), kEnter},
       "XOUTFILE",
       1,
       2},
      {"first End keeps the default",
       true,
       "OUTFILE",
       28,
       {kEnd, Plain('X'), kEnter},
       "OUTFILEX",
       1,
       9},
      {"first Ins keeps the default",
       true,
       "OUTFILE",
       28,
       {kIns, Plain('X'), kEnter},
       "OUTFILEX",
       1,
       9},
      {"first Backspace removes the last character",
       true,
       "OUTFILE",
       28,
       {kBackspace, Plain('X'), kEnter},
       "OUTFILX",
       1,
       8},
      {"first Del at the end does nothing",
       true,
       "OUTFILE",
       28,
       {kDel, Plain('X'), kEnter},
       "OUTFILEX",
       1,
       9},
      {"insert into a full field is ignored",
       true,
       "ABCDE",
       5,
       {kHome, Plain('X'), kRight, Plain('Y'), kEnd, Plain('Z'), kEnter},
       "ABCDE",
       1,
       5},
      {"Del and Backspace still work in a full field",
       true,
       "ABCDE",
       5,
       {kHome, kDel, Plain('X'), kEnd, kBackspace, kEnter},
       "XBCE",
       1,
       4},
      {"insert fills the last cell, then ignores",
       true,
       "ABCD",
       5,
       {kEnd, Plain('E'), Plain('F'), kEnter},
       "ABCDE",
       1,
       5},
      {"insert in the middle shifts the rest",
       true,
       "ABCD",
       8,
       {kHome, kRight, Plain('x'), Plain('y'), kEnter},
       "AxyBCD",
       1,
       4},
      {"overwrite one past the end appends",
       false,
       "AB",
       5,
       {kEnd, Plain('C'), kEnter},
       "ABC",
       1,
       4},
      {"overwrite in the middle replaces",
       false,
       "ABCD",
       8,
       {kHome, kRight, Plain('x'), kEnter},
       "AxCD",
       1,
       3},
      {"overwrite of a full field replaces the last character",
       false,
       "ABCDE",
       5,
       {kEnd, Plain('X'), Plain('Y'), kEnter},
       "ABCDY",
       1,
       5},
      {"overwrite runs to the last cell and stays there", false, "", 3, Chars("abcde\r"), "abe", 1,
       3},
      {"Esc restores the default", true, "OUTFILE", 28, Cat(Chars("AB"), {kEsc}), "OUTFILE", 0, 3},
      {"Enter on an emptied field",
       true,
       "OUT",
       28,
       {kBackspace, kBackspace, kBackspace, kEnter},
       "",
       1,
       1},
      {"Backspace and Left at the first cell do nothing",
       true,
       "AB",
       5,
       {kHome, kBackspace, kLeft, Plain('X'), kEnter},
       "XAB",
       1,
       2},
      {"Right one past the last character does nothing",
       true,
       "AB",
       5,
       {kHome, kRight, kRight, kRight, kRight, Plain('X'), kEnter},
       "ABX",
       1,
       4},
      {"Right on the last cell does nothing",
       false,
       "ABCDE",
       5,
       {kRight, Plain('X'), kEnter},
       "ABCDX",
       1,
       5},
      {"End of a full field is its last cell",
       true,
       "ABCDE",
       5,
       {kHome, kEnd, kEnter},
       "ABCDE",
       1,
       5},
      {"Del under the cursor closes up",
       true,
       "ABCD",
       8,
       {kHome, kRight, kDel, kDel, kEnter},
       "AD",
       1,
       2},
      {"tilde first is ignored but uses up the first key",
       true,
       "OUT",
       28,
       {Plain('~'), Plain('X'), kEnter},
       "OUTX",
       1,
       5},
      {"code 128 first is ignored but uses up the first key",
       true,
       "OUT",
       28,
       {Plain(128), Plain('X'), kEnter},
       "OUTX",
       1,
       5},
      {"127, 200 and control codes are not typed",
       true,
       "",
       28,
       {Plain(127), Plain(200), Plain(9), Plain(1), Plain('}'), Plain(' '), kEnter},
       "} ",
       1,
       3},
      {"an extended key on a printable code is not typed",
       true,
       "OUT",
       28,
       {Ext(65), Plain('X'), kEnter},
       "OUTX",
       1,
       5},
      {"extended scan 13 ends without accepting",
       true,
       "OUT",
       28,
       {Plain('A'), Ext(13)},
       "A",
       0,
       2},
      {"extended scan 27 ends without restoring",
       true,
       "OUT",
       28,
       {Plain('A'), Ext(27)},
       "A",
       0,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before both runs, because an Ins key in the script switches the mode and the change
    // outlives the edit.
    v.InsertMode = c.insert;
    // The cursor position when the ending key arrives is what the surface showed at the
    // last wait: script all but the last key, let the script run out, then finish.
    for (size_t i = 0; i + 1 < c.keys.size(); ++i) surface.Press(c.keys[i]);
    // Neither 0 nor 1, so a flag the editor did not set would show up in the comparison.
    int accepted = -1;
    std::string text;
    try {
      // Has to throw for want of a key; a normal return means that some key before the last one
      // ended the edit.
      EditLine(v, kCol, kRow, c.defaultText, c.maxLength, &accepted);
      ADD_FAILURE() << "the edit ended early";
    } catch (const KeysExhausted&) {
    }
    // Field cells count from 1 and the field begins at column 10, so cell 2 is column 10 + 2 - 1 =
    // 11.
    EXPECT_EQ(surface.shownCursor.col, kCol + c.cursorPos - 1);
    EXPECT_EQ(surface.shownCursor.row, kRow);
    EXPECT_TRUE(surface.shownCursor.visible);
    // Replay the whole script in one edit for the result.
    v.InsertMode = c.insert;
    text = Edit(c.defaultText, c.maxLength, c.keys, &accepted);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(accepted, c.accepted);
    // A key left over would mean that the edit ended before the key meant to end it.
    EXPECT_TRUE(surface.script.empty());
  }
}

TEST_F(EditorTest, FieldIsDrawnInPlaceAndCursorHiddenAfter) {
  // Differs from the text colour, so the last check shows that the edit leaves the console in
  // v.TextColour and does not put back what it found.
  con.ConsoleAttr = 0x4E;
  int accepted = -1;
  surface.Type("ab");
  try {
    EditLine(v, kCol, kRow, "OUTFILE", 8, &accepted);
  } catch (const KeysExhausted&) {
  }
  // Typed keys are on the screen, in 1Fh, in exactly the field's cells.
  EXPECT_EQ(surface.Row(kRow).substr(kCol - 2, 10), "#ab      #");
  // The # cells on both sides keep 70h, which shows that the field colours its 8 cells and no
  // more.
  for (int col = kCol; col < kCol + 8; ++col) EXPECT_EQ(surface.At(col, kRow).attr, 0x1F);
  EXPECT_EQ(surface.At(kCol - 1, kRow).attr, 0x70);
  EXPECT_EQ(surface.At(kCol + 8, kRow).attr, 0x70);

  surface.script.clear();
  // These keys go into the script directly, so Edit below is given none of its own.
  surface.Type("xyz");
  surface.Press(kEsc);
  std::string text = Edit("OUTFILE", 8, {}, &accepted);
  EXPECT_EQ(text, "OUTFILE");
  EXPECT_EQ(Field(8), "xyz     ");  // Esc does not redraw: the caller does
  EXPECT_FALSE(surface.shownCursor.visible);
  EXPECT_EQ(con.ConsoleAttr, v.TextColour);
}

TEST_F(EditorTest, DefaultShownWithCursorAfterIt) {
  int accepted = -1;
  try {
    EditLine(v, kCol, kRow, "66", 5, &accepted);
  } catch (const KeysExhausted&) {
  }
  EXPECT_EQ(Field(5), "66   ");
  // The two digits take columns 10 and 11, so the cursor waits at 12.
  EXPECT_EQ(surface.shownCursor.col, kCol + 2);
  try {
    EditLine(v, kCol, kRow, "12345", 5, &accepted);
  } catch (const KeysExhausted&) {
  }
  EXPECT_EQ(Field(5), "12345");
  EXPECT_EQ(surface.shownCursor.col, kCol + 4);  // a full default: the last cell
}

// Three edits share one ViewerState. The first Ins turns inserting off, so in the second edit x
// replaces the A and gives "xBCD"; the Ins in the third turns it on again, and x is put before the
// A for "xABCD".
TEST_F(EditorTest, InsModeCarriesOverToTheNextEdit) {
  ASSERT_TRUE(v.InsertMode);
  int accepted = -1;
  EXPECT_EQ(Edit("", 28, {kIns, kEnter}, &accepted), "");
  EXPECT_FALSE(v.InsertMode);
  EXPECT_EQ(Edit("ABCD", 28, {kHome, Plain('x'), kEnter}, &accepted), "xBCD");
  EXPECT_EQ(Edit("ABCD", 28, {kHome, kIns, Plain('x'), kEnter}, &accepted), "xABCD");
  EXPECT_TRUE(v.InsertMode);
}

}  // namespace
}  // namespace folio
