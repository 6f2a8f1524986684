// A block's document as markup text.
#include "encode/extract.h"

#include <cstring>

#include "document/codes.h"
#include "document/cp437.h"
#include "encode/markup.h"

namespace folio {
namespace {

// One character as the markup writes it, in the title (no markup) or the body.
struct Writer {
  std::string* out;
  std::vector<std::string>* warnings;
  const CodePage* page = nullptr;  // an extended document's characters
  int line = 1;                    // of the markup text, for the warnings
  bool zeroWarned = false;

  // The glyph of the byte at text[*i] (and of the one after it, for a two-column character
  // of an extended document, moving *i onto it).
  void Glyph(const uint8_t* text, int n, int* i) {
    const GlyphEntry* g = nullptr;
    if (page && page->role[text[*i]] == CodePage::kLead && *i + 1 < n) {
      g = page->Wide(text[*i], text[*i + 1]);
      ++*i;
    } else if (page) {
      g = page->Narrow(text[*i]);
    }
    if (g) {
      out->append(g->utf8, strnlen(g->utf8, sizeof g->utf8));
      return;
    }
    Glyph(text[*i]);
  }

  void Glyph(uint8_t c) {
    if (c == '{' || c == '}') {
      out->append(2, static_cast<char>(c));
    } else if (c == kTab) {
      *out += "{tab}";
    } else if (c == 0) {
      if (!zeroWarned) {
        warnings->push_back("line " + std::to_string(line) +
                            ": byte 0 has no character of its own; written as a space");
        zeroWarned = true;
      }
      *out += ' ';
    } else {
      AppendUtf8(Cp437ToUnicode(c), out);
    }
  }
};

}  // namespace

namespace {

// The text's n bytes as markup; the title line's marker first, when it has one.
void WriteMarkup(const uint8_t* text, int n, const CodePage* page, std::string* markup,
                 std::vector<std::string>* warnings) {
  auto at = [&](int p) { return text[p]; };
  Writer w{markup, warnings, page};
  int i = 0;
  if (IsTitleMarker(text[0])) {  // the title carries no markup: its codes are glyphs
    *markup += static_cast<char>(text[0]);
    for (i = 1; i < n && text[i] != kCR; ++i) w.Glyph(text, n, &i);
  }
  for (; i < n; ++i) {
    uint8_t c = text[i];
    if (c == kCR) {
      *markup += '\n';
      ++w.line;
    } else if (IsStyleCode(c)) {
      *markup += "{" + std::string(StyleTagName(c)) + "}";
    } else if (c == kLinkMarker && i + 1 < n && IsDigit(text[i + 1])) {
      LinkSpan link = PassLink(at, i, n - 1);
      *markup += "{link " + std::string(text + i + 1, text + link.hidden) + "}";
      i = link.hidden - 1;
    } else {
      w.Glyph(text, n, &i);  // a marker without digits is its glyph, which reads back as it
    }
  }
}

}  // namespace

bool ExtractMarkup(const DocumentBlock& block, std::string* markup, ExtractedOptions* options,
                   std::vector<std::string>* warnings, std::string* err) {
  int length = block[block::kDocLength] | (block[block::kDocLength + 1] << 8);
  if (length < 2 || length > kTextCapacity) {
    *err = "the document block is damaged: its length is " + std::to_string(length) +
           ", not 2 to " + std::to_string(kTextCapacity);
    return false;
  }
  options->colours = {block[block::kDefaultTextColour], block[block::kDefaultHighlightColour],
                      block[block::kDefaultStatusColour]};
  options->allow = block[block::kFileAllowed]      ? Allow::kFile
                   : block[block::kPrinterAllowed] ? Allow::kPrint
                                                   : Allow::kNone;
  WriteMarkup(block.data() + block::kDocText, length - 1, nullptr, markup, warnings);
  return true;
}

void ExtractExtendedMarkup(const Document& doc, std::string* markup,
                           std::vector<std::string>* warnings) {
  WriteMarkup(doc.extendedText, doc.capacity, &doc.page, markup, warnings);
}

}  // namespace folio
