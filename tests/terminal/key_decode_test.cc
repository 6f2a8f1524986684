// The key decoder on its own: Alt combinations, control characters, the modifier forms.
#include "terminal/key_decode.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace folio {
namespace {

using namespace std::literals;

const ModifiedKey& Find(char final, int number) {
  for (const ModifiedKey& k : kModifiedKeys)
    if (k.final == final && k.number == number) return k;
  ADD_FAILURE() << "no modified key " << final << number;
  return kModifiedKeys[0];
}

TEST(ModifiedKeys, SequencesAndPcCodes) {
  struct Case {
    char final;
    int number;
    int m;
    const char* seq;
    Key key;
  } cases[] = {
      {'A', 0, 1, "\x1b[A", Ext(72)},       {'A', 0, 5, "\x1b[1;5A", Ext(141)},  // Ctrl-Up
      {'H', 0, 5, "\x1b[1;5H", Ext(119)},                                        // Ctrl-Home
      {'F', 0, 5, "\x1b[1;5F", Ext(117)},                                        // Ctrl-End
      {'D', 0, 5, "\x1b[1;5D", Ext(115)},                                        // Ctrl-Left
      {'C', 0, 3, "\x1b[1;3C", Ext(157)},                                        // Alt-Right
      {'B', 0, 2, "\x1b[1;2B", Ext(80)},   // Shift-Down is Down
      {'~', 5, 5, "\x1b[5;5~", Ext(132)},  // Ctrl-PgUp
      {'~', 6, 5, "\x1b[6;5~", Ext(118)},  // Ctrl-PgDn
      {'~', 6, 1, "\x1b[6~", Ext(81)},      {'R', 0, 2, "\x1b[1;2R", Ext(86)},  // Shift-F3
      {'~', 15, 2, "\x1b[15;2~", Ext(88)},                                      // Shift-F5
      {'~', 17, 2, "\x1b[17;2~", Ext(89)},                                      // Shift-F6
      {'~', 18, 2, "\x1b[18;2~", Ext(90)},                                      // Shift-F7
      {'P', 0, 3, "\x1b[1;3P", Ext(104)},                                       // Alt-F1
      {'Q', 0, 3, "\x1b[1;3Q", Ext(105)},                                       // Alt-F2
      {'~', 19, 3, "\x1b[19;3~", Ext(111)},                                     // Alt-F8
      {'~', 20, 3, "\x1b[20;3~", Ext(112)},                                     // Alt-F9
      {'~', 21, 3, "\x1b[21;3~", Ext(113)},                                     // Alt-F10
      {'~', 21, 5, "\x1b[21;5~", Ext(103)},                                     // Ctrl-F10
      {'~', 23, 6, "\x1b[23;6~", Ext(137)},  // Ctrl-Shift-F11 is Ctrl-F11
      {'~', 24, 7, "\x1b[24;7~", Ext(140)},  // Ctrl-Alt-F12 is Alt-F12
  };
  const KeySequences none{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seq + 1);
    EXPECT_EQ(ModifiedPcKey(Find(c.final, c.number), c.m), c.key);
    // The sequence reads as that key without a description.
    Decoded d;
    const size_t n = std::strlen(c.seq);
    EXPECT_EQ(ScanInput(reinterpret_cast<const uint8_t*>(c.seq), n, false, none, {}, &d), n);
    EXPECT_EQ(d.key, c.key);
  }
}

// Every extended key the reader acts on has a terminfo name in the table.
TEST(CapKeys, CoverTheKeysTheReaderUses) {
  const uint8_t used[] = {59,  71,     72,     73,     75,     77,  79,  80,  81,  82,  83, 118,
                          132, 84 + 2, 84 + 4, 84 + 5, 84 + 6, 104, 105, 111, 112, 113, 103};
  for (uint8_t code : used) {
    SCOPED_TRACE(code);
    bool found = false;
    ForEachCapKey([&](const char*, Key key) { found |= key == Ext(code); });
    EXPECT_TRUE(found);
  }
}

// The table on a small set where beginnings and equal prefixes meet: the longest entry the
// input begins with, and whether it begins a longer one.
TEST(KeySequences, MatchFindsTheLongestEntryAndLongerOnes) {
  KeySequences seqs;
  for (const char* s : {"\x1b[A", "\x1b[[A", "\x1b[1~", "\x1b[11~", "\x1b[1;5A", "\x1bOA", "x"})
    seqs.Add(s, Ext(static_cast<uint8_t>(std::strlen(s))));
  seqs.Add("\x1b[A", Ext(99));         // already there: the first key stays
  EXPECT_EQ(seqs.entries.size(), 6u);  // "x" is a character, never a sequence
  struct Case {
    const char* in;
    const char* found;  // null: none
    bool longer;
  } cases[] = {
      {"\x1b", nullptr, true},
      {"\x1b[", nullptr, true},
      {"\x1b[A", "\x1b[A", false},
      {"\x1b[Ax", "\x1b[A", false},
      {"\x1b[[", nullptr, true},
      {"\x1b[1", nullptr, true},
      {"\x1b[1~", "\x1b[1~", false},
      {"\x1b[11", nullptr, true},
      {"\x1b[11~\x1b[A", "\x1b[11~", false},
      {"\x1b[1;5", nullptr, true},
      {"\x1b[B", nullptr, false},
      {"\x1bO", nullptr, true},
      {"\x1bOB", nullptr, false},
      {"\x1b[0", nullptr, false},
      {"\x1b[2~", nullptr, false},
      {"\x1b\x1b[A", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    bool longer = false;
    const KeySequences::Entry* e =
        seqs.Match(reinterpret_cast<const uint8_t*>(c.in), std::strlen(c.in), &longer);
    EXPECT_EQ(longer, c.longer);
    if (c.found == nullptr) {
      EXPECT_EQ(e, nullptr);
      continue;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->bytes, c.found);
    EXPECT_EQ(e->key, Ext(static_cast<uint8_t>(std::strlen(c.found))));
  }
  const KeySequences none;
  bool longer = true;
  EXPECT_EQ(none.Match(reinterpret_cast<const uint8_t*>("\x1b[A"), 3, &longer), nullptr);
  EXPECT_FALSE(longer);
}

// One key press read from the start of `bytes`, the number of bytes it took (0: wait for
// more) and what it means.
struct KeyCase {
  std::string_view bytes;
  bool final;
  size_t used;
  Decoded::Kind kind;
  Key key;
};
constexpr size_t kMore = 0;

void ExpectKeys(std::span<const KeyCase> cases, const KeySequences& seqs,
                const DecodeOptions& opt) {
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)) + (c.final ? " final" : ""));
    Decoded d;
    const size_t used = ScanInput(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                                  c.final, seqs, opt, &d);
    EXPECT_EQ(used, c.used);
    if (used == kMore) continue;
    EXPECT_EQ(d.kind, c.kind);
    if (c.kind == Decoded::kKey) {
      EXPECT_EQ(d.key, c.key);
    }
  }
  std::setlocale(LC_ALL, "C");
}

TEST(ScanInput, CharactersAndControlKeys) {
  const KeyCase cases[] = {
      {"a", false, 1, Decoded::kKey, Plain('a')},
      {";", false, 1, Decoded::kKey, Plain(';')},  // not F1, though 59 too
      {"\b", false, 1, Decoded::kKey, Plain(8)},
      {"\r", false, 1, Decoded::kKey, Plain(13)},
      {"\n", false, 1, Decoded::kKey, Plain(13)},
      {"\t", false, 1, Decoded::kKey, Plain(9)},
      {"\0"sv, false, 1, Decoded::kKey, Ext(scan::kNul)},
      {"\xc3\xa9", false, 2, Decoded::kKey, Plain(0x82)},      // e-acute in code page 437
      {"\xe2\x96\x91", false, 3, Decoded::kKey, Plain(0xB0)},  // light shade
      {"\xce\xb2", false, 2, Decoded::kKey, Plain(0xE1)},      // beta, drawn as sharp s
      {"\x1a", false, 1, Decoded::kSuspend, Key{}},
      {"\xe2\x98\x83", false, 3, Decoded::kIgnore, Key{}},  // no such glyph
  };
  ExpectKeys(cases, KeySequences{}, DecodeOptions{26});
  // Without a suspend character, 26 is Ctrl-Z, an ordinary key.
  const KeyCase ctrlZ[] = {{"\x1a", false, 1, Decoded::kKey, Plain(26)}};
  ExpectKeys(ctrlZ, KeySequences{}, DecodeOptions{-1});
}

// Esc and then a key: the PC's Alt code of that key where it has one.
TEST(ScanInput, AltKeysAsEscAndTheKey) {
  const KeyCase cases[] = {
      {"\x1bq", false, 2, Decoded::kKey, Ext(16)},
      {"\x1bp", false, 2, Decoded::kKey, Ext(25)},
      {"\x1b"
       "a",
       false, 2, Decoded::kKey, Ext(30)},
      {"\x1b"
       "d",
       false, 2, Decoded::kKey, Ext(scan::kAltD)},
      {"\x1b"
       "D",
       false, 2, Decoded::kKey, Ext(32)},
      {"\x1bl", false, 2, Decoded::kKey, Ext(38)},
      {"\x1bz", false, 2, Decoded::kKey, Ext(44)},
      {"\x1bm", false, 2, Decoded::kKey, Ext(50)},
      {"\x1bx", false, 2, Decoded::kKey, Ext(45)},
      {"\x1b"
       "1",
       false, 2, Decoded::kKey, Ext(120)},
      {"\x1b"
       "5",
       false, 2, Decoded::kKey, Ext(124)},
      {"\x1b"
       "9",
       false, 2, Decoded::kKey, Ext(128)},
      {"\x1b"
       "0",
       false, 2, Decoded::kKey, Ext(129)},
      {"\x1b!", false, 2, Decoded::kKey, Ext(120)},  // Shift-1
      {"\x1b-", false, 2, Decoded::kKey, Ext(130)},
      {"\x1b=", false, 2, Decoded::kKey, Ext(131)},
      {"\x1b/", false, 2, Decoded::kKey, Ext(53)},
      {"\x1b\x7f", false, 2, Decoded::kKey, Ext(14)},
      {"\x1b\b", false, 2, Decoded::kKey, Ext(14)},
      {"\x1b\r", false, 2, Decoded::kKey, Ext(28)},
      {"\x1b\x04", false, 2, Decoded::kKey, Ext(32)},        // Ctrl-Alt-D reads as Alt-D
      {"\x1b\x1bOP", false, 4, Decoded::kKey, Ext(104)},     // Alt-F1
      {"\x1b\x1b[5;5~", false, 7, Decoded::kKey, Ext(132)},  // Ctrl-PgUp stays
      {"\x1b ", false, 2, Decoded::kKey, Plain(' ')},        // no Alt code: the key
      {"\x1b\x03", false, 2, Decoded::kBreak, Key{}},
      {"\x1b\x1a", false, 2, Decoded::kSuspend, Key{}},
  };
  ExpectKeys(cases, KeySequences{}, DecodeOptions{26});
}

TEST(ScanInput, SplitsInputIntoKeyPresses) {
  KeySequences seqs;
  seqs.Add("\x1bOA", Ext(scan::kUp));
  seqs.Add("\x1bOP", Ext(scan::kF1));
  seqs.Add("\x1b", Ext(60));             // too short: never a sequence
  seqs.Add("\x1b[8~", Ext(scan::F(2)));  // the description's own key, not a common form
  const KeyCase cases[] = {
      {"a", false, 1, Decoded::kKey, Plain('a')},
      {"\x1bOAx", false, 3, Decoded::kKey, Ext(scan::kUp)},
      {"\x1b[A", false, 3, Decoded::kKey, Ext(scan::kUp)},
      {"\x1b[1;5H", false, 6, Decoded::kKey, Ext(scan::kCtrlHome)},
      {"\x1b[6;5~", false, 6, Decoded::kKey, Ext(scan::kCtrlPgDn)},
      // The common forms of the editing and cursor keys beside the description's own.
      {"\x1b[1~", false, 4, Decoded::kKey, Ext(scan::kHome)},
      {"\x1b[4~", false, 4, Decoded::kKey, Ext(scan::kEnd)},
      {"\x1b[7~", false, 4, Decoded::kKey, Ext(scan::kHome)},
      {"\x1b[8~", false, 4, Decoded::kKey, Ext(scan::F(2))},
      {"\x1b[11~", false, 5, Decoded::kKey, Ext(scan::kF1)},
      {"\x1b[14~", false, 5, Decoded::kKey, Ext(scan::F(4))},
      {"\x1b[H", false, 3, Decoded::kKey, Ext(scan::kHome)},
      {"\x1b[F", false, 3, Decoded::kKey, Ext(scan::kEnd)},
      {"\x1bOH", false, 3, Decoded::kKey, Ext(scan::kHome)},
      {"\x1bOF", false, 3, Decoded::kKey, Ext(scan::kEnd)},
      {"\x1b[2~", false, 4, Decoded::kKey, Ext(scan::kIns)},
      {"\x1b[3~", false, 4, Decoded::kKey, Ext(scan::kDel)},
      {"\x1b[5~", false, 4, Decoded::kKey, Ext(scan::kPgUp)},
      {"\x1b[6~", false, 4, Decoded::kKey, Ext(scan::kPgDn)},
      {"\x1b[B", false, 3, Decoded::kKey, Ext(scan::kDown)},
      {"\x1bOD", false, 3, Decoded::kKey, Ext(scan::kLeft)},
      {"\x1b[1;5~", false, 6, Decoded::kIgnore, Key{}},  // no such key: passed over
      {"\x1b[1;5", false, kMore, Decoded::kIgnore, Key{}},
      {"\x1b", false, kMore, Decoded::kIgnore, Key{}},
      {"\x1b", true, 1, Decoded::kKey, Plain(27)},  // a lone Esc
      {"\x1bO", false, kMore, Decoded::kIgnore, Key{}},
      {"\x1bO", true, 2, Decoded::kKey, Ext(24)},         // Alt-O
      {"\x1b[", true, 2, Decoded::kKey, Ext(26)},         // Alt-[
      {"\x1bx", false, 2, Decoded::kKey, Ext(45)},        // Alt-X
      {"\x1b\x1bOA", false, 4, Decoded::kKey, Ext(152)},  // Alt-Up
      {"\x1b\x1b[1;5H", false, 7, Decoded::kKey, Ext(scan::kCtrlHome)},
      {"\x1b\x1b", false, kMore, Decoded::kIgnore, Key{}},
      {"\x1b\x1b", true, 2, Decoded::kKey, Ext(scan::kAltEsc)},
      {"\x1b[200~text", false, 6, Decoded::kIgnore, Key{}},  // unknown CSI: passed over
      {"\x1b[<0;3;4M", false, 9, Decoded::kIgnore, Key{}},   // a mouse report
      {"\x1bOz", false, 3, Decoded::kIgnore, Key{}},         // unknown SS3
      {"\xc3\xa9", false, 2, Decoded::kKey, Plain(0x82)},    // e-acute in UTF-8
      {"\xc3", false, kMore, Decoded::kIgnore, Key{}},
      {"\xe9", true, 1, Decoded::kKey, Plain(0x82)},           // not UTF-8: read as Latin-1
      {"\x1b\xc3\xa9", false, 3, Decoded::kKey, Plain(0x82)},  // no Alt code: the key
      {"\x03", false, 1, Decoded::kBreak, Key{}},
      {"\x1a", false, 1, Decoded::kSuspend, Key{}},
      {"\x7f", false, 1, Decoded::kKey, Plain(8)},
  };
  ExpectKeys(cases, seqs, DecodeOptions{26});
}

// The answers to the start-up questions, found among keys and other sequences.
TEST(FindAnswer, AttributesAndTheStateOfAlternateScroll) {
  struct Case {
    const char* bytes;
    Answer::Kind kind;
    int state;
    size_t at, length;
  } cases[] = {
      {"\x1b[?1007;1$y", Answer::kAltScroll, 1, 0, 11},
      {"ab\x1b[?1007;2$yc", Answer::kAltScroll, 2, 2, 11},
      {"x\x1b[?62;22c", Answer::kAttributes, 0, 1, 9},
      {"\x1b[?1049;1$y\x1b[?6c", Answer::kAttributes, 0, 11, 5},  // another mode's state
      {"\x1b[?1007;2$", Answer::kNone, 0, 0, 0},                  // not complete yet
      {"\x1b[?1h\x1b[A", Answer::kNone, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    size_t at = 0, length = 0;
    Answer a =
        FindAnswer(reinterpret_cast<const uint8_t*>(c.bytes), std::strlen(c.bytes), &at, &length);
    EXPECT_EQ(a.kind, c.kind);
    if (c.kind == Answer::kNone) continue;
    EXPECT_EQ(a.state, c.state);
    EXPECT_EQ(at, c.at);
    EXPECT_EQ(length, c.length);
  }
}

}  // namespace
}  // namespace folio
