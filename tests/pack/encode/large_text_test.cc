// What keeps large texts cheap to encode gives the same as the plain way: positions kept as
// runs read back as they were written, and NFC made a piece at a time composes across
// everything but line ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encode/source_map.h"
#include "encode/unicode.h"
#include "encode_fixture.h"

namespace folio {
namespace {

TEST(LargeText, PositionsReadBackAsWritten) {
  const SourcePos kTab{4, 9, true};
  struct Case {
    const char* name;
    std::vector<SourcePos> positions;
  };
  const Case kCases[] = {
      {"letters, then the next line", {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}}},
      {"characters of two bytes among letters",
       {{1, 1}, {1, 2}, {1, 2}, {1, 3}, {1, 3}, {1, 4}, {1, 5}, {1, 5}}},
      {"a TAB's spaces, then the TAB typed as such",
       {{3, 5}, {3, 5}, {3, 5}, {3, 5}, {3, 6}, kTab, {4, 10}}},
      {"markup skipped: the columns jump", {{1, 1}, {1, 4}, {1, 5}, {1, 9}, {1, 9}, {1, 10}}},
      {"the command line, then line 1", {{0, 0}, {0, 0}, {1, 1}, {1, 2}}},
      {"back to an earlier place", {{5, 7}, {5, 8}, {2, 1}, {5, 8}, {5, 9}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SourceMap map;
    for (const SourcePos& p : c.positions) map.push_back(p);
    ASSERT_EQ(map.size(), c.positions.size());
    for (size_t i = 0; i < c.positions.size(); ++i) EXPECT_EQ(map[i], c.positions[i]) << i;
    for (size_t i = c.positions.size(); i-- > 0;) EXPECT_EQ(map[i], c.positions[i]) << i;
    // Taken back byte by byte, and written again with another last place.
    for (size_t keep = c.positions.size(); keep-- > 0;) {
      SourceMap cut = map;
      while (cut.size() > keep) cut.pop_back();
      cut.push_back({9, 9});
      for (size_t i = 0; i < keep; ++i) EXPECT_EQ(cut[i], c.positions[i]) << keep << " " << i;
      EXPECT_EQ(cut[keep], (SourcePos{9, 9})) << keep;
    }
  }
  // A map moved from is empty, and takes new places from the start.
  SourceMap from, to;
  for (int i = 1; i <= 3; ++i) from.push_back({1, i});
  to = std::move(from);
  from.push_back({7, 1});
  EXPECT_EQ(from.size(), 1u);
  EXPECT_EQ(from[0], (SourcePos{7, 1}));
  EXPECT_EQ(to[2], (SourcePos{1, 3}));
}

// Counting line ends decides a long text without a classic attempt: at the edge it must
// decide as the attempt does, a title line not counted.
TEST(LargeText, LinesDecideClassicOrExtendedAtTheEdge) {
  const EncodeOptions kMarkup = {.markup = true};
  struct Case {
    const char* name;
    std::string input;
    EncodeOptions options;
    bool extended;
  };
  const Case kCases[] = {
      {"a title and 6998 lines", "#T\n" + Repeat("x\n", 6998), kMarkup, false},
      {"a title and 6999 lines", "#T\n" + Repeat("x\n", 6999), kMarkup, true},
      {"6998 lines", Repeat("x\n", 6998), {}, false},
      {"6999 lines", Repeat("x\n", 6999), {}, true},
      {"6998 lines, the last without its end", Repeat("x\n", 6997) + "x", {}, false},
      {"7000 CR LF lines", Repeat("x\r\n", 7000), {}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EncodeResult r = EncodeDocument(c.input, c.options);
    EXPECT_TRUE(r.ok()) << Errors(r);
    EXPECT_EQ(r.summary.extended, c.extended);
    EXPECT_EQ(r.page != nullptr, c.extended);
  }
}

#ifndef _WIN32  // the Windows build has no normalisation
TEST(LargeText, NfcOfALargeTextIsTheNfcOfEachLine) {
  const std::string kLines = Repeat("plain line\n", 7000);  // past one piece of the text
  struct Case {
    const char* name;
    std::string in, out;
  };
  const Case kCases[] = {
      {"an accent on a long line", Repeat("x", 70000) + "e\u0301t\u00e9\n",
       Repeat("x", 70000) + "\u00e9t\u00e9\n"},
      {"an accent after many lines", kLines + "Jo\u0308rg\n", kLines + "J\u00f6rg\n"},
      {"an accent at a line's start stays", kLines + "\u0301a\n", kLines + "\u0301a\n"},
      {"invalid UTF-8 late: the text as it is", "e\u0301\n" + kLines + "\xff\n",
       "e\u0301\n" + kLines + "\xff\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NormalizeNfc(c.in), c.out);
  }
}
#endif

}  // namespace
}  // namespace folio
