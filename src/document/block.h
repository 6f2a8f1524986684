// The 30131-byte document block carried inside every reader, and the document state the
// reader works from: the block's working copy and the line and pick index built from it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "document/codes.h"

namespace folio {

inline constexpr int kBlockSize = 30131;
inline constexpr int kTextCapacity = 30000;  ///< DocText positions 1..30000
inline constexpr int kMaxChars = 29999;      ///< a document's characters, final CR included
inline constexpr int kMaxLines = 6998;       ///< lines after the title line
inline constexpr int kLineTableSize = 7000;

/// Byte offsets of the block's fields.
namespace block {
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
/// values that change in memory while running), and the index built by BuildLineIndex.
struct Document {
  DocumentBlock block{};

  // Working variables, started from the block by LoadDocument.
  uint16_t DocLength = 2;
  uint8_t PrinterAllowed = 0;
  uint8_t FileAllowed = 0;
  uint8_t OutputIoError = 0;
  uint8_t EpsonCodes = 1;
  uint8_t StyleCharsToFile = 1;
  uint8_t PickCount = 0;
  uint8_t ScreenOnly = 0;

  // The index.
  uint16_t TextStart = 1;
  uint16_t DocEnd = 1;
  uint16_t LastLine = 0;
  std::array<uint16_t, kLineTableSize + 2> LineTable{};  ///< 1-based; [0] unused
  std::array<uint16_t, 10> PickTable{};                  ///< 1-based; [0] unused

  /// DocText[k], 1-based; a space for any k outside 1..30000, so no reader can leave the text.
  uint8_t Text(int k) const {
    return (k >= 1 && k <= kTextCapacity) ? block[block::kDocText + k - 1] : uint8_t{' '};
  }
  uint8_t DefaultTextColour() const { return block[block::kDefaultTextColour]; }
  uint8_t DefaultHighlightColour() const { return block[block::kDefaultHighlightColour]; }
  uint8_t DefaultStatusColour() const { return block[block::kDefaultStatusColour]; }
};

/// The link whose marker stands at DocText position `marker` (PassLink in codes.h).
inline LinkSpan PassLink(const Document& d, int marker, int last) {
  return PassLink([&d](int p) { return d.Text(p); }, marker, last);
}

/// Copies `bytes` (a block) into `doc` and starts the working variables from it.
void LoadDocument(const uint8_t* bytes, Document* doc);
/// Builds TextStart, DocEnd, LineTable, LastLine, PickTable, PickCount and the two
/// permission flags. Never reads or writes outside the block or the tables, whatever the
/// block holds.
void BuildLineIndex(Document* doc);

/// The block embedded in this executable (a section that folio-pack replaces).
const uint8_t* EmbeddedBlock();

}  // namespace folio
