// A small extended document's code page, as a reader builds it from its document: the
// characters the Windows console tests show and type.
#pragma once

#include <cstdint>

#include "document/code_page.h"

namespace folio::sample {

inline constexpr uint8_t kO = 200;       // ø, narrow, other case Ø
inline constexpr uint8_t kAstral = 201;  // 𝐀 (U+1D400), narrow outside the Basic Multilingual Plane
inline constexpr uint8_t kLead = 202;  // with kMiddle: 中; with kThumb: 👍
inline constexpr uint8_t kMiddle = 128, kThumb = 129;

struct Page {
  GlyphEntry narrow[2] = {{"\u00f8", "o", "\u00d8", ""},
                          {{'\xF0', '\x9D', '\x90', '\x80'}, "A", "", ""}};
  GlyphEntry wide[2] = {{"\u4e2d", {'?', '?'}, "", ""},
                        {{'\xF0', '\x9F', '\x91', '\x8D'}, {':', ')'}, "", ""}};
  CodePage page;
  Page() {
    page.extended = true;
    page.role[kO] = page.role[kAstral] = CodePage::kNarrow;
    page.index[kAstral] = 1;
    page.role[kLead] = CodePage::kLead;
    page.narrow = narrow;
    page.narrowCount = 2;
    page.wide = wide;
    page.wideCount = 2;
  }
};

}  // namespace folio::sample
