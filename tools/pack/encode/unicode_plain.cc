// The Unicode services without a Unicode library, for the builds of the engine's tests for
// other systems (folio-pack is built for the host only, with utf8proc): no normalisation,
// every character one column wide, no case, '?' for every fallback.
#include "document/cp437.h"
#include "encode/unicode.h"

namespace folio {

std::string NormalizeNfc(std::string_view in) { return std::string(in); }

void PrepareCellText(std::string_view in, int firstLine, CellText* out,
                     std::vector<Diagnostic>* diags) {
  (void)firstLine;
  (void)diags;
  out->text.append(in);
  for (size_t i = 0; i < in.size();) {
    char32_t u;
    if (!DecodeUtf8(in, &i, &u) || u < 0xA0) continue;
    out->characters[u] = 1;
    if (UnicodeToCp437(u) < 0) ++out->outside437;
  }
}

PageChar DescribeChar(char32_t u, int width) {
  return PageChar{u, width, std::string(static_cast<size_t>(width), '?'), 0};
}

}  // namespace folio
