// Keys that type characters: an extended document's own, or those of code page 437.
#include "screen/keys.h"

#include <cstring>

#include "document/code_page.h"
#include "document/cp437.h"

namespace folio {
namespace {

bool DocumentKey(const CodePage& page, char32_t u, Key* key) {
  // All four bytes are compared below, so the zero fill gives a shorter encoding a defined tail.
  char text[4] = {};
  EncodeUtf8(u, text);
  // The whole page is searched for the exact character first, so another character's other case at
  // a lower byte cannot win over it.
  for (int pass = 0; pass < 2; ++pass) {
    auto same = [&](const GlyphEntry* g) {
      return g && std::memcmp(pass == 0 ? g->utf8 : g->other, text, sizeof text) == 0;
    };
    for (int b = 0; b < 256; ++b) {
      const auto c = static_cast<uint8_t>(b);
      if (same(page.Narrow(c))) {
        *key = Plain(c);
        return true;
      }
      // The role test sits in the loop condition, so a byte that is not a lead byte tries no trail
      // bytes.
      for (int t = 128; page.role[c] == CodePage::kLead && t < 256; ++t) {
        if (same(page.Wide(c, static_cast<uint8_t>(t)))) {
          *key = Key{c, false, static_cast<uint8_t>(t)};
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

bool CharacterKey(const CodePage* page, char32_t u, Key* key) {
  // Codes below 128 skip the page and become their own byte, so 'A' gives 65 in either case.
  if (u >= 128 && page != nullptr && page->extended) return DocumentKey(*page, u, key);
  const int b = u < 128 ? static_cast<int>(u) : UnicodeToCp437(u);
  if (b < 0) return false;
  *key = Plain(static_cast<uint8_t>(b));
  return true;
}

}  // namespace folio
