// The colour schemes and the command-line parameter, through the viewer's start-up.
#include <gtest/gtest.h>

#include <string>

#include "support/viewer_harness.h"

namespace folio {
namespace {

using testing::Harness;

struct Triple {
  uint8_t text, highlight, status;
  bool operator==(const Triple&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Triple& t) {
  return os << std::hex << "{" << int(t.text) << ", " << int(t.highlight) << ", " << int(t.status)
            << "}";
}

Triple Colours(const Harness& h) { return {h.v.TextColour, h.v.HighlightColour, h.v.StatusColour}; }

// Line 1 is plain, line 2 emphasised; a title on row 1.
constexpr const char* kDoc =
    "#Title\rplain\r\x06"
    "bold\x05\r";

// The attributes the screen shows: text on row 2, highlight on row 3, status on rows 1
// and 25.
void ExpectDrawnIn(const Harness& h, Triple t) {
  EXPECT_EQ(h.Attr(1, 2), t.text);
  EXPECT_EQ(h.Attr(1, 3), t.highlight);
  EXPECT_EQ(h.Attr(1, 1), t.status);
  EXPECT_EQ(h.Attr(40, 25), t.status);
}

TEST(ColourSchemes, EverySchemeOnAColourScreen) {
  const Triple kSchemes[19] = {
      {0x07, 0x0E, 0x70}, {0x07, 0x0C, 0x80}, {0x07, 0x0C, 0x40}, {0x07, 0x0E, 0x80},
      {0x07, 0x0F, 0x1E}, {0x0F, 0x0E, 0x4F}, {0x02, 0x03, 0x80}, {0x0E, 0x0F, 0x1F},
      {0x03, 0x0F, 0x90}, {0x03, 0x0F, 0x30}, {0x1F, 0x1E, 0x90}, {0x1F, 0x1E, 0x70},
      {0x1F, 0x1E, 0x30}, {0x1E, 0x1F, 0x70}, {0x1A, 0x1F, 0x90}, {0x9F, 0x9E, 0x70},
      {0x5E, 0x5F, 0x40}, {0x8F, 0x8E, 0x70}, {0x6E, 0x6F, 0x40},
  };
  for (int n = 0; n <= 18; ++n) {
    SCOPED_TRACE(n);
    Harness h(kDoc);
    h.Run(1, std::to_string(n));
    EXPECT_EQ(h.exitCode, -1);
    EXPECT_EQ(Colours(h), kSchemes[n]);
    ExpectDrawnIn(h, kSchemes[n]);
    // Bright backgrounds stay on, so scheme 15's light blue never blinks.
    EXPECT_TRUE(h.surface.brightBackgrounds);
  }
}

TEST(ColourSchemes, DefaultsWithoutAParameter) {
  struct Case {
    const char* name;
    bool colour;
    int argc;
    const char* arg;
    Triple expect;
  } cases[] = {
      {"colour, none", true, 0, "", {0x07, 0x09, 0x71}},
      {"monochrome, none", false, 0, "", {0x07, 0x0E, 0x70}},
      {"colour, two parameters", true, 2, "5", {0x07, 0x09, 0x71}},
      {"colour, two invalid parameters", true, 2, "x", {0x07, 0x09, 0x71}},
      {"colour, parameter 0", true, 1, "0", {0x07, 0x0E, 0x70}},
      {"monochrome, parameter 10", false, 1, "10", {0x1F, 0x1E, 0x90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(kDoc, 25, c.colour);
    h.Run(c.argc, c.arg);
    EXPECT_EQ(h.exitCode, -1);
    EXPECT_EQ(Colours(h), c.expect);
    ExpectDrawnIn(h, c.expect);
    // Monochrome keeps bit 7 as blinking: the status line of scheme 10 blinks there.
    EXPECT_EQ(h.surface.brightBackgrounds, c.colour);
  }
}

TEST(ColourParameter, ValidTextsPickTheirScheme) {
  struct Case {
    const char* arg;
    int scheme;
  } cases[] = {
      {"7", 7},    {"+7", 7},     {"007", 7}, {"$7", 7},  {"-0", 0},
      {"$12", 18}, {"   7", 7},   {"$a", 10}, {"$A", 10}, {"+$f", 15},
      {"-$0", 0},  {"$0012", 18}, {"18", 18}, {"0", 0},   {"00000000000000000000009", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    Harness h(kDoc);
    h.Run(1, c.arg);
    Harness expect(kDoc);
    expect.Run(1, std::to_string(c.scheme));
    EXPECT_EQ(h.exitCode, -1);
    EXPECT_EQ(Colours(h), Colours(expect));
  }
}

TEST(ColourParameter, InvalidTextsEndWithTheUsageLine) {
  const char* cases[] = {
      "19",
      "-1",
      "7x",
      "x",
      "3.5",
      "$",
      "",
      " ",
      "+",
      "-",
      "7 ",
      "$g",
      "$-7",
      "- 7",
      "\t7",
      "4294967303",
      "$100000007",
      "2147483648",
      "-2147483648",
      "-2147483649",
      "$FFFFFFFF",
      "99999999999999999999",
  };
  for (bool colour : {true, false}) {
    for (const char* arg : cases) {
      SCOPED_TRACE(::testing::Message()
                   << (colour ? "colour " : "monochrome ") << '"' << arg << '"');
      Harness h(kDoc, 25, colour);
      h.surface.Type("x");
      h.Run(1, arg);
      EXPECT_EQ(h.exitCode, 0);
      // An empty line, then the usage line, as plain text on the normal screen: nothing
      // had been drawn, the cursor was never hidden and blinking is back.
      EXPECT_EQ(h.surface.text, "\nValid colours 0..18\n");
      EXPECT_EQ(h.surface.presents, 0);
      EXPECT_TRUE(h.con.cursor.visible);
      EXPECT_FALSE(h.surface.brightBackgrounds);
      EXPECT_EQ(h.surface.script.size(), 1u);  // no key was read
    }
  }
}

}  // namespace
}  // namespace folio
