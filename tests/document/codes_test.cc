// Where a link ends: the page's hidden run and the whole link as Find and output pass it.
#include "document/codes.h"

#include <gtest/gtest.h>

#include <string_view>

namespace folio {
namespace {

TEST(PassLink, SplitsALinkIntoItsParts) {
  struct Case {
    std::string_view text;  // 'L' a link marker, 'B' bold on, 'i' italic off; the marker at 0
    int last;               // the last index that may belong to the link
    LinkSpan want;
  };
  const Case cases[] = {
      {"L123x", 4, {4, 1, 4}},  // digits directly after the marker are hidden
      {"Lx", 1, {1, 1, 1}},     // no digits: only the marker
      {"LB12x", 4, {1, 2, 4}},  // a style code ends the hidden run; the digits after it
      {"LBi7 ", 4, {1, 3, 4}},  // still belong to the link
      {"L12L3", 4, {3, 1, 3}},  // a second link is a link of its own
      {"L1234", 2, {3, 1, 3}},  // nothing past `last`
      {"LBBB", 1, {1, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto at = [&c](int p) -> uint8_t {
      char ch = c.text[static_cast<size_t>(p)];
      return ch == 'L' ? kLinkMarker : ch == 'B' ? kBoldOn : ch == 'i' ? kItalicOff : ch;
    };
    LinkSpan got = PassLink(at, 0, c.last);
    EXPECT_EQ(got.hidden, c.want.hidden);
    EXPECT_EQ(got.styles, c.want.styles);
    EXPECT_EQ(got.end, c.want.end);
  }
}

}  // namespace
}  // namespace folio
