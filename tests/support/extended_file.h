// An extended document laid out as folio-pack lays one out, in a stand-in for a reader's
// file: for tests of what reads one (link folio_encoder). The characters are given with
// their widths and cases, so that no Unicode library is needed (the engine's tests for
// other systems have none).
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "document/cp437.h"
#include "encode/code_page.h"

namespace folio::testing {

/// "ENGINE", the extended document of `utf8` (LF line ends; every character of it outside
/// ASCII one of `chars`) and the footer; "" when the characters do not fit a code page.
inline std::string ExtendedFile(const std::vector<PageChar>& chars, std::string_view utf8) {
  PageLayout layout;
  std::string err;
  if (!LayOutPage(chars, &layout, &err)) return "";
  std::string text;
  for (size_t i = 0; i < utf8.size();) {
    char32_t u = 0;
    const size_t from = i;
    DecodeUtf8(utf8, &i, &u);
    text += u == '\n'  ? std::string("\r")
            : u < 0x80 ? std::string(utf8.substr(from, i - from))
                       : layout.bytes[u];
  }
  std::string file = "ENGINE";
  AppendExtended(ExtendedDocumentBytes(layout, text), &file);
  return file;
}

/// The bytes that stand for the UTF-8 text `utf8` in a document of the code page `page`:
/// ASCII as it is, each other character as its byte or its two bytes (none when the page
/// lacks it).
inline std::string DocumentBytes(const CodePage& page, std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const size_t from = i;
    char32_t u = 0;
    DecodeUtf8(utf8, &i, &u);
    const std::string_view ch = utf8.substr(from, i - from);
    if (u < 0x80) out += ch;
    auto same = [&](const GlyphEntry* g) {
      return g && std::string_view(g->utf8, strnlen(g->utf8, sizeof g->utf8)) == ch;
    };
    for (int b = 0; b < 256 && u >= 0x80; ++b) {
      const auto lead = static_cast<uint8_t>(b);
      if (same(page.Narrow(lead))) out += static_cast<char>(b);
      for (int t = 128; t < 256 && page.role[lead] == CodePage::kLead; ++t)
        if (same(page.Wide(lead, static_cast<uint8_t>(t))))
          out += std::string{static_cast<char>(b), static_cast<char>(t)};
    }
  }
  return out;
}

}  // namespace folio::testing
