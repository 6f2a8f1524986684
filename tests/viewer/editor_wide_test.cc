// The field editor with an extended document's characters (the Find field): a two-column
// character is one unit for typing, overwriting, deleting and the cursor, so the field
// never holds half of one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_keys.h"
#include "support/extended_file.h"
#include "support/memory_surface.h"
#include "support/viewer_harness.h"
#include "viewer/editor.h"

namespace folio {
namespace {

// Feeds scripted keys to EditLine on an in-memory surface and checks the returned text, the cursor
// and the cells drawn. The fixture prepares console, document and code page, and its helpers turn
// UTF-8 into that page's bytes and keys. Each case makes the same edit twice: the first run has no
// Enter and stops when the keys run out, to show the cursor, and the second ends with Enter and
// returns the text. The cases share one surface, so each run has to use up its keys before the
// next starts.
constexpr int kRow = 25;
constexpr int kCol = 10;

struct WideEditorTest : ::testing::Test {
  MemorySurface surface;
  Console con;
  ViewerState v;
  // Each entry holds a character, its width in columns, a plain substitute and its other case,
  // with 0 where there is none.
  std::string file = testing::ExtendedFile(
      {{U'\u4e2d', 2, "??", 0}, {U'\u6587', 2, "??", 0}, {U'\u00e9', 1, "e", U'\u00c9'}},
      "\u4e2d\u6587 \u00e9\n");

  void SetUp() override {
    InitConsole(con, &surface);
    InitScreenServices(con);
    v.con = &con;
    // The document is loaded first and the extended file is then attached to it. Bytes and Keys
    // read v.doc.page, so call them only after SetUp.
    LoadDocument(MakeBlock("\r").data(), &v.doc);
    std::string err;
    ASSERT_TRUE(
        AttachExtended(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &v.doc, &err))
        << err;
    v.TextColour = 0x07;
  }

  /// The document's bytes of the UTF-8 text `s`.
  std::string Bytes(std::string_view s) const { return testing::DocumentBytes(v.doc.page, s); }
  /// The keys that type the UTF-8 text `s`, as the terminal delivers them.
  std::vector<Key> Keys(std::string_view s) const {
    std::vector<Key> keys;
    const std::string b = Bytes(s);
    for (size_t i = 0; i < b.size(); ++i) {
      const auto c = static_cast<uint8_t>(b[i]);
      // A lead byte takes the next byte as its trail, and ++i keeps the loop from sending that
      // byte as a key of its own; other characters get trail 0.
      const bool pair = v.doc.page.role[c] == CodePage::kLead;
      keys.push_back(Key{c, false, pair ? static_cast<uint8_t>(b[++i]) : uint8_t{0}});
    }
    return keys;
  }
};

std::vector<Key> Cat(std::initializer_list<std::vector<Key>> parts) {
  std::vector<Key> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(WideEditorTest, TwoColumnCharactersAreEditedWhole) {
  const std::string zhong = "\u4e2d", wen = "\u6587";
  // The two bytes of one character as separate keys without a trail, for the cases where only half
  // arrives.
  const Key lead = Plain(Keys(zhong)[0].code), trail = Plain(Keys(zhong)[0].trail);
  struct Case {
    const char* name;
    bool insert;
    std::string defaultText;  // UTF-8
    int maxLength;
    std::vector<Key> keys;  // Enter follows
    std::string text;       // UTF-8
    int cursorPos;          // 1-based field cell of the cursor at Enter
  };
  // Positions count cells, not characters: two wide characters and an "a" fill cells 1 to 5, so
  // the cursor ends on 6. When "ab" and a wide character fill a field of 4 there is no cell 5, and
  // the cursor stands on 3, where the last character starts.
  const Case cases[] = {
      {"typed whole", true, "", 8, Keys(zhong + "a" + wen), zhong + "a" + wen, 6},
      {"inserted before one", true, zhong, 8, Cat({{kHome}, Keys("\u00e9")}), "\u00e9" + zhong, 2},
      {"one over a wide one replaces it whole", false, zhong + "ab", 8, Cat({{kHome}, Keys("x")}),
       "xab", 2},
      {"a wide one over one replaces that one", false, "abc", 8, Cat({{kHome}, Keys(zhong)}),
       zhong + "bc", 3},
      {"a wide one over a wide one", false, "a" + zhong + "b", 8, Cat({{kHome, kRight}, Keys(wen)}),
       "a" + wen + "b", 4},
      {"over the last cell of a full field: no room", false, "abcd", 4, Cat({{kEnd}, Keys(zhong)}),
       "abcd", 4},
      {"inserted with one cell left: no room", true, "abc", 4, Cat({{kEnd}, Keys(zhong)}), "abc",
       4},
      {"filling the field leaves the cursor on it", true, "ab", 4, Cat({{kEnd}, Keys(zhong)}),
       "ab" + zhong, 3},
      {"End of a full field stands on its start", false, "ab" + zhong, 4, Cat({{kEnd}, Keys("x")}),
       "abx", 4},
      {"Right stops on the last one of a full field",
       true,
       "a" + zhong + "b" + wen,
       6,
       {kHome, kRight, kRight, kRight, kRight},
       "a" + zhong + "b" + wen,
       5},
      {"Left and Right step over it", true, "a" + zhong + "b", 8,
       Cat({{kEnd, kLeft, kLeft}, Keys("x"), {kRight, kRight}, Keys("y")}), "ax" + zhong + "by", 7},
      {"Backspace takes it whole", true, "a" + zhong, 8, {kEnd, kBackspace}, "a", 2},
      {"Del takes it whole", true, zhong + "a", 8, {kHome, kDel}, "a", 1},
      {"a lead byte without its trail is dropped", true, "", 8, Cat({{lead}, Keys("x")}), "x", 2},
      {"a trail byte alone is dropped", true, "", 8, Cat({{trail}, Keys("x")}), "x", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v.InsertMode = c.insert;
    for (Key k : c.keys) surface.Press(k);
    int accepted = -1;
    const std::string defaultText = Bytes(c.defaultText);
    try {
      // No Enter is queued yet, so the edit has to end by KeysExhausted; a normal return means
      // that a key closed the field too soon.
      EditLine(v, kCol, kRow, defaultText, c.maxLength, &accepted, true);
      ADD_FAILURE() << "the edit ended early";
    } catch (const KeysExhausted&) {
    }
    EXPECT_EQ(surface.shownCursor.col, kCol + c.cursorPos - 1);
    // The second run starts from the same mode and default text, so it repeats the first up to
    // Enter.
    v.InsertMode = c.insert;
    for (Key k : c.keys) surface.Press(k);
    surface.Press(kEnter);
    const String255 r = EditLine(v, kCol, kRow, defaultText, c.maxLength, &accepted, true);
    Sync(con);
    EXPECT_EQ(std::string(r.view()), Bytes(c.text));
    EXPECT_EQ(accepted, 1);
    // The field shows each two-column character whole: a left half always has its right.
    for (int col = kCol; col < kCol + c.maxLength; ++col) {
      const bool left = surface.At(col, kRow).kind == kWideLeftCell;
      const bool right = surface.At(col + 1, kRow).kind == kWideRightCell;
      EXPECT_EQ(left, right) << "column " << col;
      // The right half was checked together with its left, so go on with the next character.
      if (left) ++col;
    }
  }
}

}  // namespace
}  // namespace folio
