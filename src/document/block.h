// The 30131-byte document block carried inside every reader, and the document state the
// reader works from: the block's working copy and the line and pick index built from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/code_page.h"
#include "document/codes.h"

namespace folio {

inline constexpr int kBlockSize = 30131;
inline constexpr int kTextCapacity = 30000;  ///< DocText positions 1..30000
inline constexpr int kMaxChars = 29999;      ///< a document's characters, final CR included
inline constexpr int kMaxLines = 6998;       ///< lines after the title line
/// An extended document (extended.h) follows the engine in the reader's file and may hold
/// up to 99,999 lines, the most a five-digit link reaches.
inline constexpr int kMaxExtendedLines = 99999;
inline constexpr int kLineTableSize = kMaxExtendedLines + 2;
/// LineTable's entry after the last line's end: larger than any position.
inline constexpr int32_t kLineSentinel = 0x7FFFFFF0;

/// Byte offsets of the block's fields.
namespace block {
inline constexpr int kFormat = 0x0000;  ///< 0: the text is here; kExtendedFormat: after the engine
inline constexpr int kDigitsReserved = 0x0002;
inline constexpr int kPrinterAllowed = 0x0022;
inline constexpr int kFileAllowed = 0x0023;
inline constexpr int kOutputIoError = 0x0024;
inline constexpr int kEpsonCodes = 0x0025;
inline constexpr int kStyleCharsToFile = 0x0026;
inline constexpr int kPickCount = 0x0028;
inline constexpr int kScreenOnly = 0x0029;
inline constexpr int kStyleCodes = 0x002A;
inline constexpr int kDigits = 0x004A;
inline constexpr int kEditorChars = 0x006A;
inline constexpr int kDocLength = 0x0078;
inline constexpr int kReservedString = 0x007A;
inline constexpr int kDocText = 0x0080;
inline constexpr int kDefaultStatusColour = 0x75B0;
inline constexpr int kDefaultTextColour = 0x75B1;
inline constexpr int kDefaultHighlightColour = 0x75B2;
}  // namespace block

using DocumentBlock = std::array<uint8_t, kBlockSize>;

/// The value of the block's format byte in a reader whose document is an extended one.
inline constexpr uint8_t kExtendedFormat = 1;

/// The three default colours a block carries for colour screens.
struct BlockColours {
  uint8_t text = 0x07;
  uint8_t highlight = 0x09;
  uint8_t status = 0x71;
};

/// What a document lets its reader do with it: nothing, print, or print or write a file.
/// The title line's marker says it ('#', 'p', 'f'); without a title line the block's
/// PrinterAllowed and FileAllowed flags do.
enum class Allow : uint8_t { kNone, kPrint, kFile };

/// The title marker that stands for `allow`.
char AllowMarker(Allow allow);

/// Lays out a block around `text` (code page 437, CR line ends, at most 30000 bytes; the
/// caller validates): the constant sets and start values, DocLength = size + 1, spaces after,
/// and the two permission flags from `allow`.
DocumentBlock MakeBlock(std::string_view text, BlockColours colours = {},
                        Allow allow = Allow::kNone);

/// Membership in a 256-bit character set stored in the block at `offset`.
bool InSet(const DocumentBlock& b, int offset, uint8_t c);

/// The document as the reader works from it: the block (its flags and answers are start
/// values that change in memory while running), the text (the block's DocText, or an
/// extended document's), and the index built by BuildLineIndex.
struct Document {
  DocumentBlock block{};
  const uint8_t* extendedText = nullptr;  ///< an extended document's text; null: DocText
  int32_t capacity = kTextCapacity;       ///< positions 1..capacity can be read
  int32_t maxLines = kMaxLines;           ///< lines the index takes
  CodePage page;                          ///< the characters of an extended document
  /// The last LineTable entry that AttachExtended filled, from 2 (from 1 after a title line)
  /// with the position after each line end of the extended text, as the index puts them;
  /// 0: none. The index takes them past the lines it reads itself.
  int32_t lineEntries = 0;

  // Working variables, started from the block by LoadDocument.
  int32_t DocLength = 2;
  uint8_t PrinterAllowed = 0;
  uint8_t FileAllowed = 0;
  uint8_t OutputIoError = 0;
  uint8_t EpsonCodes = 1;
  uint8_t StyleCharsToFile = 1;
  uint8_t PickCount = 0;
  uint8_t ScreenOnly = 0;

  // The index.
  int32_t TextStart = 1;
  int32_t DocEnd = 1;
  int32_t LastLine = 0;
  std::array<int32_t, kLineTableSize + 2> LineTable{};  ///< 1-based; [0] unused
  std::array<int32_t, 10> PickTable{};                  ///< 1-based; [0] unused

  /// DocText[k], 1-based; a space for any k outside 1..capacity, so no reader can leave the
  /// text.
  uint8_t Text(int64_t k) const {
    if (k < 1 || k > capacity) return ' ';
    return extendedText ? extendedText[k - 1] : block[block::kDocText + k - 1];
  }
  bool Extended() const { return page.extended; }
  uint8_t DefaultTextColour() const { return block[block::kDefaultTextColour]; }
  uint8_t DefaultHighlightColour() const { return block[block::kDefaultHighlightColour]; }
  uint8_t DefaultStatusColour() const { return block[block::kDefaultStatusColour]; }
};

/// The link whose marker stands at DocText position `marker` (PassLink in codes.h).
inline LinkSpan PassLink(const Document& d, int marker, int last) {
  return PassLink([&d](int p) { return d.Text(p); }, marker, last);
}

/// Where the link whose marker stands at DocText position `marker` leads (codes.h).
inline LinkTarget LinkLine(const Document& d, int marker) {
  return LinkLine([&d](int p) { return d.Text(p); }, marker, static_cast<int>(d.capacity));
}

/// The UTF-8 text of the character at position `p` as the screen shows it (a code page
/// 437 glyph, or the extended document's own character) in `out`; returns its length and
/// sets `*bytes` to the bytes of the text it takes (2 for a two-column character).
int CharUtf8(const Document& d, int64_t p, char out[4], int* bytes);

/// Copies `bytes` (a block) into `doc` and starts the working variables from it.
void LoadDocument(const uint8_t* bytes, Document* doc);
/// Builds TextStart, DocEnd, LineTable, LastLine, PickTable, PickCount and the two
/// permission flags. Never reads or writes outside the block or the tables, whatever the
/// block holds.
void BuildLineIndex(Document* doc);

/// The block embedded in this executable (a section that folio-pack replaces).
const uint8_t* EmbeddedBlock();
/// Loads this reader's document: the embedded block, and the extended document after the
/// engine when the block says there is one. False, with what is wrong, when that document
/// cannot be read or fails its checks.
bool LoadReaderDocument(Document* doc, std::string* err);

}  // namespace folio
