// Finding and checking an extended document in the reader's file.
#include "document/extended.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "document/codes.h"
#include "document/cp437.h"

namespace folio {
namespace {

uint64_t Get(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Whether `s` (`n` bytes, zero-padded) is empty (when `mayBeEmpty`) or the UTF-8 of one
// character above ASCII and the C1 controls (which would reach the terminal as controls):
// no overlong form, surrogate or code point past U+10FFFF.
bool OneCharacter(const char* s, int n, bool mayBeEmpty) {
  size_t len = 0;
  while (len < static_cast<size_t>(n) && s[len] != 0) ++len;
  for (int i = static_cast<int>(len); i < n; ++i)
    if (s[i] != 0) return false;
  if (len == 0) return mayBeEmpty;
  size_t at = 0;
  char32_t u = 0;
  if (!DecodeUtf8(std::string_view(s, len), &at, &u) || at != len) return false;
  return u >= 0xA0;
}

// A glyph's other case may be an ASCII letter: U+0130's is i, U+0131's is I.
bool AsciiLetter(const char* s) {
  const auto c = static_cast<uint8_t>(s[0] | 0x20);
  return c >= 'a' && c <= 'z' && s[1] == 0 && s[2] == 0 && s[3] == 0;
}

bool ValidGlyph(const GlyphEntry& g, int width) {
  for (int i = 0; i < 2; ++i) {
    const auto c = static_cast<uint8_t>(g.fallback[i]);
    const bool wanted = i < width;
    if (wanted ? (c < 32 || c > 126) : c != 0) return false;
  }
  return OneCharacter(g.utf8, 4, false) &&
         (OneCharacter(g.other, 4, true) || AsciiLetter(g.other)) && g.reserved[0] == 0 &&
         g.reserved[1] == 0;
}

// The length of the blocks the check passes over whole.
constexpr uint32_t kBlock = 64;

// Whether each of the kBlock bytes at `p` means itself in every document: one of 32..126
// or a CR, as nearly all bytes of a text are. A loop that the compiler turns into a few
// vector instructions.
bool Ordinary(const uint8_t* p) {
  uint8_t other = 0;
  for (uint32_t k = 0; k < kBlock; ++k)
    other |= (static_cast<uint8_t>(p[k] - 32) > 94) & (p[k] != kCR);
  return other == 0;
}

// The position after the character that starts at byte `i`, or 0 when that byte stands
// for none: a byte the code page does not give, or a lead byte not followed by the trail
// byte of a glyph.
uint32_t CharacterEnd(const uint8_t* text, uint32_t n, uint32_t i, const CodePage& page) {
  const uint8_t c = text[i];
  if (page.role[c] == CodePage::kInvalid) return 0;
  if (page.role[c] != CodePage::kLead) return i + 1;
  return i + 1 < n && page.Wide(c, text[i + 1]) ? i + 2 : 0;
}

// The first byte of `text` (`n` bytes) that stands for no character, or `n`. Blocks of
// ordinary bytes are passed over whole; the code page is read only in the other blocks.
uint32_t FirstBadByte(const uint8_t* text, uint32_t n, const CodePage& page) {
  uint32_t i = 0;
  while (i < n) {
    if (i + kBlock <= n && Ordinary(text + i)) {
      i += kBlock;
      continue;
    }
    // The characters that start in this block; the last may end in the next one.
    for (const uint32_t end = std::min(n, i + kBlock); i < end;) {
      const uint32_t next = CharacterEnd(text, n, i, page);
      if (next == 0) return i;
      i = next;
    }
  }
  return n;
}

// Each byte of the text has a meaning in the code page, each lead byte is followed by a
// trail byte of a glyph, and the text ends with a CR within the lines an index takes.
bool CheckText(const uint8_t* text, uint32_t n, const CodePage& page, std::string* err) {
  if (n == 0 || text[n - 1] != kCR) {
    *err = "its text does not end with a line end";
    return false;
  }
  const uint32_t bad = FirstBadByte(text, n, page);
  if (bad != n) {
    *err = "byte " + std::to_string(bad + 1) + " of its text stands for no character";
    return false;
  }
  // The title line, when there is one, is not one of the lines.
  uint32_t lineEnds = 0;
  for (const uint8_t* at = text;
       (at = static_cast<const uint8_t*>(std::memchr(at, kCR, static_cast<size_t>(text + n - at))));
       ++at)
    ++lineEnds;
  if (lineEnds - (IsTitleMarker(text[0]) ? 1u : 0u) > static_cast<uint32_t>(kMaxExtendedLines)) {
    *err = "its text has more than " + std::to_string(kMaxExtendedLines) + " lines";
    return false;
  }
  return true;
}

}  // namespace

uint32_t DocumentChecksum(const uint8_t* data, size_t size) {
  // Four lanes, word k of each 32-byte step in lane k: a lane's multiplication need not
  // wait for the others', so the 8 MB of the largest document take a quarter of the time.
  constexpr uint64_t kBasis = 0xcbf29ce484222325u, kPrime = 0x100000001b3u;
  auto word = [data](size_t at) {
    uint64_t w;
    std::memcpy(&w, data + at, 8);
    return w;
  };
  uint64_t h0 = kBasis, h1 = kBasis, h2 = kBasis, h3 = kBasis;
  size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    h0 = (h0 ^ word(i)) * kPrime;
    h1 = (h1 ^ word(i + 8)) * kPrime;
    h2 = (h2 ^ word(i + 16)) * kPrime;
    h3 = (h3 ^ word(i + 24)) * kPrime;
  }
  uint64_t h = h0;
  for (uint64_t lane : {h1, h2, h3}) h = (h ^ lane) * kPrime;
  for (; i < size; ++i) h = (h ^ data[i]) * kPrime;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

bool FindExtended(const uint8_t* file, size_t size, uint64_t* offset, uint64_t* length) {
  using namespace extended;
  if (size < kFooterSize) return false;
  const uint8_t* f = file + size - kFooterSize;
  if (std::memcmp(f, kMagic, sizeof kMagic) != 0) return false;
  *offset = Get(f + 16, 8);
  *length = Get(f + 24, 8);
  return true;
}

namespace {

// Find's comparison: a..z and A..Z alike, and each narrow character and its other case.
void BuildFold(CodePage* page) {
  for (int b = 0; b < 256; ++b) page->fold[b] = static_cast<uint8_t>(b);
  for (int b = 'a'; b <= 'z'; ++b) page->fold[b] = static_cast<uint8_t>(b - 'a' + 'A');
  for (int b = 0; b < 256; ++b) {
    const GlyphEntry* g = page->Narrow(static_cast<uint8_t>(b));
    if (g == nullptr || g->other[0] == 0) continue;
    const auto o = static_cast<uint8_t>(g->other[0]);
    if (o < 128 && g->other[1] == 0) {
      page->fold[b] = o >= 'a' && o <= 'z' ? static_cast<uint8_t>(o - 'a' + 'A') : o;
      continue;
    }
    for (int h = 0; h < b; ++h) {
      const GlyphEntry* e = page->Narrow(static_cast<uint8_t>(h));
      if (e && std::memcmp(e->utf8, g->other, sizeof e->utf8) == 0) {
        page->fold[b] = page->fold[h];
        break;
      }
    }
  }
}

// The same for two-column characters: each one and its other case alike, found through
// the glyphs sorted by their text.
void BuildWideFold(CodePage* page) {
  auto key = [](const char* utf8) {
    uint32_t k = 0;
    for (int i = 0; i < 4; ++i) k = (k << 8) | static_cast<uint8_t>(utf8[i]);
    return k;
  };
  std::vector<std::pair<uint32_t, uint16_t>> byText(static_cast<size_t>(page->wideCount));
  for (int k = 0; k < page->wideCount; ++k) {
    page->wideFold[k] = static_cast<uint16_t>(k);
    byText[k] = {key(page->wide[k].utf8), static_cast<uint16_t>(k)};
  }
  std::sort(byText.begin(), byText.end());
  for (int k = 0; k < page->wideCount; ++k) {
    const GlyphEntry& g = page->wide[k];
    if (g.other[0] == 0) continue;
    const auto at = std::lower_bound(byText.begin(), byText.end(),
                                     std::pair<uint32_t, uint16_t>{key(g.other), 0});
    if (at != byText.end() && at->first == key(g.other) && at->second < k)
      page->wideFold[k] = page->wideFold[at->second];
  }
}

}  // namespace

void BuildRoles(int leads, int narrow, CodePage* page) {
  page->role.fill(CodePage::kInvalid);
  for (int c = 32; c < 127; ++c) page->role[c] = CodePage::kPlain;
  for (uint8_t c : {kCR, kTab, kLinkMarker, kUnderlineOn, kUnderlineOff, kBoldOff, kBoldOn,
                    kItalicOn, kItalicOff})
    page->role[c] = CodePage::kPlain;
  for (int i = 0; i < leads + narrow && i < kFreeBytes; ++i) {
    const uint8_t b = FreeByte(i);
    page->role[b] = i < leads ? CodePage::kLead : CodePage::kNarrow;
    page->index[b] = static_cast<uint8_t>(i < leads ? i : i - leads);
  }
}

bool AttachExtended(const uint8_t* file, size_t size, Document* doc, std::string* err) {
  using namespace extended;
  uint64_t offset = 0, length = 0;
  if (!FindExtended(file, size, &offset, &length)) {
    *err = "the reader's file does not end with its document (was it cut short or stripped?)";
    return false;
  }
  const uint8_t* footer = file + size - kFooterSize;
  if (Get(footer + 8, 4) != kVersion) {
    *err = "its document has format version " + std::to_string(Get(footer + 8, 4)) +
           ", which this reader does not read";
    return false;
  }
  if (offset > size - kFooterSize || length != size - kFooterSize - offset ||
      length < kHeaderSize) {
    *err = "its document's place in the file is wrong";
    return false;
  }
  const uint8_t* d = file + offset;
  if (DocumentChecksum(d, length) != Get(footer + 12, 4)) {
    *err = "its document's checksum is wrong";
    return false;
  }
  const uint64_t textLength = Get(d, 4);
  const int narrow = static_cast<int>(Get(d + 4, 2));
  const int wide = static_cast<int>(Get(d + 6, 2));
  const int leads = d[8];
  const uint64_t glyphs = static_cast<uint64_t>(narrow + wide) * sizeof(GlyphEntry);
  bool reservedZero = true;
  for (size_t i = 9; i < kHeaderSize; ++i) reservedZero = reservedZero && d[i] == 0;
  if (leads + narrow > kFreeBytes || wide > leads * kTrailBytes || textLength > kMaxText ||
      kHeaderSize + glyphs + textLength != length || !reservedZero) {
    *err = "its document's header is wrong";
    return false;
  }
  CodePage page;
  page.extended = true;
  page.narrow = reinterpret_cast<const GlyphEntry*>(d + kHeaderSize);
  page.narrowCount = narrow;
  page.wide = page.narrow + narrow;
  page.wideCount = wide;
  for (int i = 0; i < narrow + wide; ++i) {
    if (!ValidGlyph(page.narrow[i], i < narrow ? 1 : 2)) {
      *err = "glyph " + std::to_string(i + 1) + " of its document is wrong";
      return false;
    }
  }
  BuildRoles(leads, narrow, &page);
  BuildFold(&page);
  BuildWideFold(&page);
  const uint8_t* text = d + kHeaderSize + glyphs;
  if (!CheckText(text, static_cast<uint32_t>(textLength), page, err)) return false;
  doc->page = page;
  doc->extendedText = text;
  doc->capacity = static_cast<int32_t>(textLength);
  doc->DocLength = doc->capacity + 1;
  doc->maxLines = kMaxExtendedLines;
  return true;
}

}  // namespace folio
