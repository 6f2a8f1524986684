// Laying out an extended document's code page and writing its bytes.
#include "encode/code_page.h"

#include <cstring>

#include "document/cp437.h"
#include "document/extended.h"

namespace folio {
namespace {

// Gives a document's characters outside ASCII their byte codes and stores the document at the end
// of an executable image. LayOutPage picks the codes, ExtendedDocumentBytes writes the glyph
// tables in that same order before the text, and AppendExtended adds the result and a trailer that
// WithoutExtended later uses to cut it off again. PageTextToUtf8 turns coded text back into UTF-8.
// Numbers are written low byte first.
void Put(std::string* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

GlyphEntry Entry(const PageChar& c) {
  GlyphEntry g{};
  EncodeUtf8(c.u, g.utf8);
  // At most two bytes are copied; a shorter fallback leaves zeros from the initialisation above.
  std::memcpy(g.fallback, c.fallback.data(), std::min<size_t>(c.fallback.size(), 2));
  if (c.other != 0) EncodeUtf8(c.other, g.other);
  return g;
}

}  // namespace

bool LayOutPage(const std::vector<PageChar>& chars, PageLayout* layout, std::string* err) {
  *layout = {};
  for (const PageChar& c : chars) (c.width == 2 ? layout->wide : layout->narrow).push_back(c);
  const int narrow = static_cast<int>(layout->narrow.size());
  const int wide = static_cast<int>(layout->wide.size());
  // Rounds up, as a partly used lead byte is still taken: 128 wide characters need one lead, 129
  // need two.
  layout->leads = (wide + extended::kTrailBytes - 1) / extended::kTrailBytes;
  if (narrow + layout->leads > kFreeBytes) {
    *err = "the document has " + std::to_string(narrow) + " distinct one-column and " +
           std::to_string(wide) + " distinct two-column characters outside ASCII; " +
           std::to_string(kFreeBytes) + " one-column characters fit, each 128 two-column ones " +
           "taking the place of one";
    return false;
  }
  for (int i = 0; i < wide; ++i) {
    // Wide character 130 gets the second free byte as its lead and 0x82 as its trail.
    const char pair[2] = {static_cast<char>(FreeByte(i / extended::kTrailBytes)),
                          static_cast<char>(0x80 + i % extended::kTrailBytes)};
    layout->bytes[layout->wide[i].u] = std::string(pair, 2);
  }
  // One-column characters take the free bytes after the leads, so no byte has both roles.
  for (int i = 0; i < narrow; ++i)
    layout->bytes[layout->narrow[i].u] =
        std::string(1, static_cast<char>(FreeByte(layout->leads + i)));
  return true;
}

std::string ExtendedDocumentBytes(const PageLayout& layout, std::string_view text) {
  std::string out;
  out.reserve(extended::kHeaderSize +
              (layout.narrow.size() + layout.wide.size()) * sizeof(GlyphEntry) + text.size());
  Put(&out, text.size(), 4);
  Put(&out, layout.narrow.size(), 2);
  Put(&out, layout.wide.size(), 2);
  Put(&out, static_cast<uint64_t>(layout.leads), 1);
  // Fills the rest of the header with zeros, so the glyph tables start at kHeaderSize.
  out.append(extended::kHeaderSize - out.size(), '\0');
  for (const auto* list : {&layout.narrow, &layout.wide}) {
    for (const PageChar& c : *list) {
      const GlyphEntry g = Entry(c);
      // The struct's bytes are written as they are, so a change to GlyphEntry changes the stored
      // format.
      out.append(reinterpret_cast<const char*>(&g), sizeof g);
    }
  }
  out.append(text);
  return out;
}

void AppendExtended(std::string_view document, std::string* image) {
  // Taken before anything is appended, so it is where the document will start.
  const uint64_t offset = image->size();
  image->append(document);
  image->append(extended::kMagic, sizeof extended::kMagic);
  Put(image, extended::kVersion, 4);
  Put(image, DocumentChecksum(reinterpret_cast<const uint8_t*>(document.data()), document.size()),
      4);
  Put(image, offset, 8);
  Put(image, document.size(), 8);
}

std::string_view WithoutExtended(std::string_view image) {
  uint64_t offset = 0, length = 0;
  const auto* data = reinterpret_cast<const uint8_t*>(image.data());
  if (!FindExtended(data, image.size(), &offset, &length) || offset > image.size()) return image;
  return image.substr(0, offset);
}

std::string PageTextToUtf8(const CodePage& page, std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    const GlyphEntry* g = page.Narrow(c);
    // A lead takes the next byte with it. One at the very end of the text has no trail and is
    // handled like a single byte.
    if (page.role[c] == CodePage::kLead && i + 1 < text.size())
      g = page.Wide(c, static_cast<uint8_t>(text[++i]));
    if (g == nullptr) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // A utf8 field that is full has no terminating zero, so the length is bounded by its size.
    out.append(g->utf8, strnlen(g->utf8, sizeof g->utf8));
  }
  return out;
}

}  // namespace folio
