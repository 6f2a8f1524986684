// The document block's layout, the working copy the reader starts from, and the index.
#include "document/block.h"

#include "document/cp437.h"

#include <algorithm>
#include <cstring>

namespace folio {
namespace {

void AddToSet(DocumentBlock& b, int offset, uint8_t c) { b[offset + c / 8] |= 1u << (c % 8); }

uint16_t Get16(const DocumentBlock& b, int offset) {
  return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8));
}

}  // namespace

uint8_t FreeByte(int i) {
  static constexpr uint8_t kControls[] = {1,  2,  7,  10, 11, 12, 14, 18, 19, 20,
                                          21, 22, 23, 24, 25, 26, 28, 29, 30, 31};
  constexpr int kControlCount = sizeof kControls;
  if (i < kControlCount) return kControls[i];
  return static_cast<uint8_t>(127 + i - kControlCount);
}

int CharUtf8(const Document& d, int64_t p, char out[4], int* bytes) {
  const uint8_t c = d.Text(p);
  *bytes = 1;
  const GlyphEntry* g = d.page.Narrow(c);
  if (d.page.role[c] == CodePage::kLead) {
    g = d.page.Wide(c, d.Text(p + 1));
    *bytes = 2;
  }
  if (g == nullptr) return EncodeUtf8(Cp437ToUnicode(c), out);
  int n = 0;
  while (n < 4 && g->utf8[n] != 0) {
    out[n] = g->utf8[n];
    ++n;
  }
  return n;
}

char AllowMarker(Allow allow) {
  return static_cast<char>(allow == Allow::kFile    ? kTitleFileAllowed
                           : allow == Allow::kPrint ? kTitlePrinterAllowed
                                                    : kTitleNoOutput);
}

DocumentBlock MakeBlock(std::string_view text, BlockColours colours, Allow allow) {
  DocumentBlock b{};
  for (char c = '0'; c <= '9'; ++c) {
    AddToSet(b, block::kDigitsReserved, static_cast<uint8_t>(c));
    AddToSet(b, block::kDigits, static_cast<uint8_t>(c));
  }
  b[block::kPrinterAllowed] = allow == Allow::kPrint;
  b[block::kFileAllowed] = allow == Allow::kFile;
  b[block::kEpsonCodes] = 1;
  b[block::kStyleCharsToFile] = 1;
  for (uint8_t c : {kUnderlineOn, kUnderlineOff, kBoldOff, kBoldOn, kItalicOn, kItalicOff})
    AddToSet(b, block::kStyleCodes, c);
  // Bytes 4..15 of the set of 32..125: all ones but the top two bits of the last byte.
  for (int i = 0; i < 12; ++i) b[block::kEditorChars + i] = 0xFF;
  b[block::kEditorChars + 11] = 0x3F;
  size_t n = std::min<size_t>(text.size(), kTextCapacity - 1);
  uint16_t length = static_cast<uint16_t>(n + 1);
  b[block::kDocLength] = static_cast<uint8_t>(length & 0xFF);
  b[block::kDocLength + 1] = static_cast<uint8_t>(length >> 8);
  std::fill_n(b.begin() + block::kDocText, kTextCapacity, uint8_t{' '});
  std::memcpy(b.data() + block::kDocText, text.data(), n);
  b[block::kDefaultStatusColour] = colours.status;
  b[block::kDefaultTextColour] = colours.text;
  b[block::kDefaultHighlightColour] = colours.highlight;
  return b;
}

bool InSet(const DocumentBlock& b, int offset, uint8_t c) {
  return (b[offset + c / 8] >> (c % 8)) & 1;
}

void LoadDocument(const uint8_t* bytes, Document* doc) {
  std::memcpy(doc->block.data(), bytes, kBlockSize);
  doc->extendedText = nullptr;
  doc->capacity = kTextCapacity;
  doc->maxLines = kMaxLines;
  doc->page = CodePage{};
  doc->lineEntries = 0;
  const DocumentBlock& b = doc->block;
  doc->DocLength = Get16(b, block::kDocLength);
  doc->PrinterAllowed = b[block::kPrinterAllowed];
  doc->FileAllowed = b[block::kFileAllowed];
  doc->OutputIoError = b[block::kOutputIoError];
  doc->EpsonCodes = b[block::kEpsonCodes];
  doc->StyleCharsToFile = b[block::kStyleCharsToFile];
  doc->PickCount = std::min<uint8_t>(b[block::kPickCount], 9);
  doc->ScreenOnly = b[block::kScreenOnly];
}

void BuildLineIndex(Document* doc) {
  Document& d = *doc;
  // A length outside 2..30000 (an extended text's size + 1) is read as the nearest one
  // inside: every later reader then stays within the text.
  const int32_t top = d.extendedText ? d.capacity + 1 : kTextCapacity;
  const int32_t length = std::clamp<int32_t>(d.DocLength, 2, top);
  d.DocEnd = length;
  d.TextStart = 1;
  uint8_t first = d.Text(1);
  if (IsTitleMarker(first)) {
    // The title runs to the first CR; a title without one takes the whole text.
    while (d.TextStart < length && d.Text(d.TextStart) != kCR) ++d.TextStart;
    ++d.TextStart;
    d.FileAllowed = first == kTitleFileAllowed;
    d.PrinterAllowed = first == kTitlePrinterAllowed;
  }
  d.DocEnd = length - 1;
  int count = 1;
  d.LineTable[1] = d.TextStart;
  // Positions TextStart..DocEnd lie within 1..capacity: text[p - 1] is Text(p).
  const uint8_t* text = d.extendedText ? d.extendedText : d.block.data() + block::kDocText;
  // The entries AttachExtended made hold for the whole text when it is read whole.
  const bool preset = d.extendedText && length == d.capacity + 1 && d.maxLines == kMaxExtendedLines;
  for (int32_t i = d.TextStart; i <= d.DocEnd; ++i) {
    if ((count >= 100 || d.PickCount >= 9) && preset && d.lineEntries >= count) {
      // The rest of the table is filled already, to the text's last line end: DocEnd.
      count = d.lineEntries;
      break;
    }
    if (count >= 100 || d.PickCount >= 9) {
      // No more picks can follow: only the line ends matter, and memchr finds them at
      // many bytes a step (in a long document most of the work before the first screen).
      const void* cr = std::memchr(text + i - 1, kCR, static_cast<size_t>(d.DocEnd - i + 1));
      if (cr == nullptr) break;
      i = static_cast<int32_t>(static_cast<const uint8_t*>(cr) - text) + 1;
    }
    uint8_t c = text[i - 1];
    if (c == kCR) {
      ++count;
      d.LineTable[count] = i + 1;
      if (count == d.maxLines + 1) {
        // The table is full: the text ends with this line.
        d.DocEnd = i;
        break;
      }
    } else if (count < 100 && c == kLinkMarker && d.PickCount < 9) {
      ++d.PickCount;
      d.PickTable[d.PickCount] = i;
    }
  }
  bool unfinished = d.DocEnd >= d.TextStart && d.Text(d.DocEnd) != kCR;
  if (unfinished) {
    // A last line without its CR still counts; the entry after it marks the position just
    // after that line, as for every other line.
    ++count;
    d.LineTable[count] = d.DocEnd + 1;
  }
  d.LineTable[count + 1] = kLineSentinel;
  d.LastLine = count - 1;
}

}  // namespace folio
