// Extended documents: any characters a terminal shows in one or two columns and up to
// 99,999 lines. Such a document follows the engine in the reader's file (program loaders
// ignore what follows the last segment) and is found through a footer at the file's end;
// the block inside the engine then says so in its format byte and still carries the
// colours and the permission flags.
//
// File: ... engine ... | document | footer
// Footer (32 bytes): magic "folioDOC", version (u32), checksum of the document (u32),
//   the document's offset in the file (u64), its length (u64).
// Document: header (16 bytes: text length u32, narrow glyphs u16, wide glyphs u16, lead
//   bytes u8, 7 zero bytes), the narrow then the wide GlyphEntry records, the text.
// Numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/block.h"

namespace folio {
namespace extended {
inline constexpr char kMagic[8] = {'f', 'o', 'l', 'i', 'o', 'D', 'O', 'C'};
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kFooterSize = 32;
inline constexpr size_t kHeaderSize = 16;
/// The longest text a reader takes: 99,999 lines of 80 columns are about 8 MB, with room
/// for the markup codes that take no column.
inline constexpr uint32_t kMaxText = 32u << 20;
inline constexpr int kTrailBytes = 128;  ///< trail bytes are 128..255
}  // namespace extended

/// The checksum the footer carries: 64-bit FNV-1a in four lanes over 32-byte steps (word i
/// of a step in lane i), the lanes then combined the same way, the last bytes added one at
/// a time, folded to 32 bits.
uint32_t DocumentChecksum(const uint8_t* data, size_t size);

/// Where the extended document of the file image `file` (`size` bytes) lies, from its footer;
/// false when the file has no footer.
bool FindExtended(const uint8_t* file, size_t size, uint64_t* offset, uint64_t* length);

/// Checks the extended document at the end of the file image `file` and makes it the text
/// of `doc` (whose block LoadDocument has loaded): its text, capacity, lines and code page.
/// Every length, glyph and byte is checked, so that no later reader of `doc` can leave it;
/// false with what is wrong in `err`. `file` must stay mapped while `doc` is used.
bool AttachExtended(const uint8_t* file, size_t size, Document* doc, std::string* err);

/// The role of every byte with `leads` lead bytes and `narrow` narrow glyphs.
void BuildRoles(int leads, int narrow, CodePage* page);

}  // namespace folio
