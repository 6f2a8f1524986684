// The stand-ins for typography without a code page 437 glyph.
#include "encode/typography.h"

#include <algorithm>
#include <array>

namespace folio {
namespace {

// Maps a typographic character to the plain text that replaces it, and a kind of replacement to
// the wording of its warning. Transliterate searches a constant table sorted by code point and
// returns a pointer into it; the kind stored in that entry can then be given to
// TypographyDescription, which uses it as an index into its own list. Both tables are constexpr,
// so lookups allocate nothing and share no changing state.
struct Entry {
  char32_t unicode;
  Transliteration to;
};

using T = Typography;

// Sorted by code point. Byte 7 is code page 437's bullet.
constexpr Entry kTable[] = {
    {0x00A9, {"(c)", T::kCopyright}},  {0x00AD, {"", T::kInvisible}},
    {0x00AE, {"(R)", T::kRegistered}}, {0x00D7, {"x", T::kTimes}},
    {0x02BC, {"'", T::kQuote}},        {0x1680, {" ", T::kSpace}},
    {0x2000, {" ", T::kSpace}},        {0x2001, {" ", T::kSpace}},
    {0x2002, {" ", T::kSpace}},        {0x2003, {" ", T::kSpace}},
    {0x2004, {" ", T::kSpace}},        {0x2005, {" ", T::kSpace}},
    {0x2006, {" ", T::kSpace}},        {0x2007, {" ", T::kSpace}},
    {0x2008, {" ", T::kSpace}},        {0x2009, {" ", T::kSpace}},
    {0x200A, {" ", T::kSpace}},        {0x200B, {"", T::kInvisible}},
    {0x200C, {"", T::kInvisible}},     {0x200D, {"", T::kInvisible}},
    {0x2010, {"-", T::kDash}},         {0x2011, {"-", T::kDash}},
    {0x2012, {"-", T::kDash}},         {0x2013, {"-", T::kDash}},
    {0x2014, {"-", T::kDash}},         {0x2015, {"-", T::kDash}},
    {0x2018, {"'", T::kQuote}},        {0x2019, {"'", T::kQuote}},
    {0x201A, {"'", T::kQuote}},        {0x201B, {"'", T::kQuote}},
    {0x201C, {"\"", T::kQuote}},       {0x201D, {"\"", T::kQuote}},
    {0x201E, {"\"", T::kQuote}},       {0x201F, {"\"", T::kQuote}},
    {0x2023, {"\x07", T::kBullet}},    {0x2026, {"...", T::kEllipsis}},
    {0x202F, {" ", T::kSpace}},        {0x2032, {"'", T::kQuote}},
    {0x2033, {"\"", T::kQuote}},       {0x2043, {"\x07", T::kBullet}},
    {0x205F, {" ", T::kSpace}},        {0x2060, {"", T::kInvisible}},
    {0x2122, {"TM", T::kTradeMark}},   {0x2212, {"-", T::kDash}},
    {0x25AA, {"\x07", T::kBullet}},    {0x25AB, {"*", T::kBullet}},
    {0x25CF, {"\x07", T::kBullet}},    {0x25E6, {"*", T::kBullet}},
    {0x2981, {"\x07", T::kBullet}},    {0x29BE, {"*", T::kBullet}},
    {0x2E3A, {"-", T::kDash}},         {0x2E3B, {"-", T::kDash}},
    {0x3000, {" ", T::kSpace}},        {0xFE58, {"-", T::kDash}},
    {0xFE63, {"-", T::kDash}},         {0xFEFF, {"", T::kInvisible}},
    {0xFF0D, {"-", T::kDash}},
};
// The binary search in Transliterate relies on this order, so an entry added out of place stops
// the build. Equal neighbours pass; the search would then find the first of them.
static_assert(std::is_sorted(std::begin(kTable), std::end(kTable),
                             [](const Entry& a, const Entry& b) { return a.unicode < b.unicode; }));

}  // namespace

// An entry with empty text is still a match: 0x200B gives a non-null pointer to "", while 'A'
// gives nullptr.
const Transliteration* Transliterate(char32_t u) {
  auto it = std::lower_bound(std::begin(kTable), std::end(kTable), u,
                             [](const Entry& e, char32_t v) { return e.unicode < v; });
  // The search stops at the first entry not below `u`, so 0x2016 lands on 0x2018 and fails the
  // comparison. Past 0xFF0D it gives the end, which must be ruled out before it is read.
  return it != std::end(kTable) && it->unicode == u ? &it->to : nullptr;
}

std::string_view TypographyDescription(Typography kind) {
  // The order must follow the enumerators of Typography: kDash is 3 and picks the fourth text. Too
  // many texts do not compile, but too few leave empty ones at the end.
  static constexpr std::array<std::string_view, kTypographyKinds> kDescriptions = {
      "copyright signs written as (c)",
      "registered signs written as (R)",
      "trade mark signs written as TM",
      "dashes and hyphens written as -",
      "curly quotes and primes written as ' and \"",
      "ellipses written as ...",
      "spaces of other widths written as a space",
      "soft hyphens and zero-width characters left out",
      "multiplication signs written as x",
      "bullets written as the code page 437 bullet or *",
  };
  // The index is not range-checked, so `kind` must be one of the enumerators.
  return kDescriptions[static_cast<int>(kind)];
}

}  // namespace folio
