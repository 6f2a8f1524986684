// Finding and checking an extended document in the reader's file.
#include "document/extended.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The length of the blocks the pass over the document reads at a time: two steps of the
// checksum.
constexpr uint32_t kBlock = 64;

constexpr uint64_t kBasis = 0xcbf29ce484222325u, kPrime = 0x100000001b3u;

// The checksum's four lanes, word k of each 32-byte step in lane k: a lane's multiplication
// need not wait for the others', so the 8 MB of the largest document take a quarter of the
// time.
struct Lanes {
  uint64_t h0 = kBasis, h1 = kBasis, h2 = kBasis, h3 = kBasis;

  static uint64_t Word(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  void Step(const uint8_t* p) {
    h0 = (h0 ^ Word(p)) * kPrime;
    h1 = (h1 ^ Word(p + 8)) * kPrime;
    h2 = (h2 ^ Word(p + 16)) * kPrime;
    h3 = (h3 ^ Word(p + 24)) * kPrime;
  }
  // The sum of the steps and the `n` (< 32) bytes at `rest` after them.
  uint32_t Finish(const uint8_t* rest, size_t n) const {
    uint64_t h = h0;
    for (uint64_t lane : {h1, h2, h3}) h = (h ^ lane) * kPrime;
    for (size_t i = 0; i < n; ++i) h = (h ^ rest[i]) * kPrime;
    return static_cast<uint32_t>(h ^ (h >> 32));
  }
};

// Whether each of the kBlock bytes at `p` means itself in every document: one of 32..126
// or a CR, as nearly all bytes of a text are. `*crs` gets bit k set for each CR at p[k].
bool Ordinary(const uint8_t* p, uint64_t* crs) {
#if defined(__SSE2__)
  __m128i other = _mm_setzero_si128();
  uint64_t mask = 0;
  for (int j = 0; j < 4; ++j) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j));
    const __m128i cr = _mm_cmpeq_epi8(v, _mm_set1_epi8(kCR));
    // Bytes 128..255 are negative here, so below 32 too.
    const __m128i outside =
        _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(32)), _mm_cmpeq_epi8(v, _mm_set1_epi8(127)));
    other = _mm_or_si128(other, _mm_andnot_si128(cr, outside));
    mask |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(cr))) << (16 * j);
  }
  *crs = mask;
  return _mm_movemask_epi8(other) == 0;
#else
  uint8_t other = 0;
  uint64_t mask = 0;
  for (uint32_t k = 0; k < kBlock; ++k) {
    other |= (static_cast<uint8_t>(p[k] - 32) > 94) & (p[k] != kCR);
    mask |= static_cast<uint64_t>(p[k] == kCR) << k;
  }
  *crs = mask;
  return other == 0;
#endif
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

// One pass over the document that reads each block once: the checksum, the check of the
// text's characters and its line ends, which go to the line table as BuildLineIndex would
// put them (block.h). The three read the same 8 MB, which from memory costs more than the
// work on it.
struct DocumentPass {
  const uint8_t* text;
  uint32_t n;  // the text's length
  const CodePage& page;
  int32_t* table;
  int entry;  // the next entry of the table to fill
  Lanes lanes;
  uint32_t next = 0;  // the first byte of the text not yet checked, a character's first
  uint32_t bad;       // the first byte that stands for no character, or n
  bool tooLong = false;

  DocumentPass(const uint8_t* t, uint32_t length, const CodePage& p, Document* doc)
      : text(t), n(length), page(p), table(doc->LineTable.data()), bad(length) {
    // A title line's end starts the first line; without a title the first line starts at 1.
    entry = n > 0 && IsTitleMarker(text[0]) ? 1 : 2;
  }
  void LineEnd(uint32_t i) {
    if (entry > kMaxExtendedLines + 1) {
      tooLong = true;  // a line end past the lines an index takes
      return;
    }
    table[entry++] = static_cast<int32_t>(i) + 2;
  }
  // Checks the characters that start before byte `end`; the last may end after it.
  void Walk(uint32_t end) {
    while (bad == n && next < end) {
      const uint32_t after = CharacterEnd(text, n, next, page);
      if (after == 0) {
        bad = next;
        return;
      }
      if (text[next] == kCR) LineEnd(next);
      next = after;
    }
  }
  // The block of the text at `i` (the text's first byte when i < 0).
  void Block(int64_t i) {
    uint64_t crs;
    if (i < 0) {
      Walk(static_cast<uint32_t>(std::max<int64_t>(i + kBlock, 0)));
    } else if (bad == n && next == static_cast<uint64_t>(i) && Ordinary(text + i, &crs)) {
      for (; crs != 0; crs &= crs - 1) LineEnd(static_cast<uint32_t>(i + std::countr_zero(crs)));
      next += kBlock;
    } else {
      Walk(static_cast<uint32_t>(i + kBlock));
    }
  }
  // The checksum of the `length` bytes at `d`, whose text lies at d + length - n.
  uint32_t Run(const uint8_t* d, size_t length) {
    const int64_t textAt = static_cast<int64_t>(length - n);
    size_t b = 0;
    for (; b + kBlock <= length; b += kBlock) {
      lanes.Step(d + b);
      lanes.Step(d + b + 32);
      Block(static_cast<int64_t>(b) - textAt);
    }
    if (b + 32 <= length) lanes.Step(d + b);
    const size_t rest = b + 32 <= length ? b + 32 : b;
    Walk(n);
    return lanes.Finish(d + rest, length - rest);
  }
};

}  // namespace

uint32_t DocumentChecksum(const uint8_t* data, size_t size) {
  Lanes lanes;
  size_t i = 0;
  for (; i + 32 <= size; i += 32) lanes.Step(data + i);
  return lanes.Finish(data + i, size - i);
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

namespace {

// Where the document lies in the file image, from the footer: false, with what is wrong,
// when the footer is missing, of another version or places it wrongly.
bool PlaceDocument(const uint8_t* file, size_t size, uint64_t* offset, uint64_t* length,
                   std::string* err) {
  using namespace extended;
  if (!FindExtended(file, size, offset, length)) {
    *err = "the reader's file does not end with its document (was it cut short or stripped?)";
    return false;
  }
  const uint8_t* footer = file + size - kFooterSize;
  if (Get(footer + 8, 4) != kVersion) {
    *err = "its document has format version " + std::to_string(Get(footer + 8, 4)) +
           ", which this reader does not read";
    return false;
  }
  if (*offset > size - kFooterSize || *length != size - kFooterSize - *offset ||
      *length < kHeaderSize) {
    *err = "its document's place in the file is wrong";
    return false;
  }
  return true;
}

// Each glyph's texts are single characters and its fallback is of its width.
bool CheckGlyphs(const CodePage& page, std::string* err) {
  for (int i = 0; i < page.narrowCount + page.wideCount; ++i) {
    if (!ValidGlyph(page.narrow[i], i < page.narrowCount ? 1 : 2)) {
      *err = "glyph " + std::to_string(i + 1) + " of its document is wrong";
      return false;
    }
  }
  return true;
}

// Each byte of the text has a meaning in the code page, each lead byte is followed by a
// trail byte of a glyph, and the text ends with a CR within the lines an index takes (the
// title line, when there is one, is not one of them).
bool CheckText(const DocumentPass& pass, std::string* err) {
  if (pass.n == 0 || pass.text[pass.n - 1] != kCR) {
    *err = "its text does not end with a line end";
    return false;
  }
  if (pass.bad != pass.n) {
    *err = "byte " + std::to_string(pass.bad + 1) + " of its text stands for no character";
    return false;
  }
  if (pass.tooLong) {
    *err = "its text has more than " + std::to_string(kMaxExtendedLines) + " lines";
    return false;
  }
  return true;
}

}  // namespace

bool AttachExtended(const uint8_t* file, size_t size, Document* doc, std::string* err) {
  using namespace extended;
  uint64_t offset = 0, length = 0;
  if (!PlaceDocument(file, size, &offset, &length, err)) return false;
  const uint32_t checksum = static_cast<uint32_t>(Get(file + size - kFooterSize + 12, 4));
  const uint8_t* d = file + offset;
  const uint64_t textLength = Get(d, 4);
  const int narrow = static_cast<int>(Get(d + 4, 2));
  const int wide = static_cast<int>(Get(d + 6, 2));
  const int leads = d[8];
  const uint64_t glyphs = static_cast<uint64_t>(narrow + wide) * sizeof(GlyphEntry);
  bool reservedZero = true;
  for (size_t i = 9; i < kHeaderSize; ++i) reservedZero = reservedZero && d[i] == 0;
  if (leads + narrow > kFreeBytes || wide > leads * kTrailBytes || textLength > kMaxText ||
      kHeaderSize + glyphs + textLength != length || !reservedZero) {
    // A header changed in transit is a wrong checksum; one the packer wrote, a wrong header.
    *err = DocumentChecksum(d, length) != checksum ? "its document's checksum is wrong"
                                                   : "its document's header is wrong";
    return false;
  }
  CodePage page;
  page.extended = true;
  page.narrow = reinterpret_cast<const GlyphEntry*>(d + kHeaderSize);
  page.narrowCount = narrow;
  page.wide = page.narrow + narrow;
  page.wideCount = wide;
  BuildRoles(leads, narrow, &page);
  DocumentPass pass(d + kHeaderSize + glyphs, static_cast<uint32_t>(textLength), page, doc);
  if (pass.Run(d, length) != checksum) {
    *err = "its document's checksum is wrong";
    return false;
  }
  if (!CheckGlyphs(page, err) || !CheckText(pass, err)) return false;
  BuildFold(&page);
  BuildWideFold(&page);
  doc->page = page;
  doc->extendedText = pass.text;
  doc->capacity = static_cast<int32_t>(textLength);
  doc->DocLength = doc->capacity + 1;
  doc->maxLines = kMaxExtendedLines;
  doc->lineEntries = pass.entry - 1;
  return true;
}

}  // namespace folio
