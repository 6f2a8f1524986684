// PE32+ section table lookup; every offset read from the file is checked against its size.
#include "pe_section.h"

#include "image_fields.h"

namespace folio {
namespace {

// Finds a named section in the bytes of a 64-bit Windows executable and tells whether the loader
// maps it from the file. PeHeader locates the PE signature for the other functions, and
// FindPeSection goes on from there through the optional header to the section table.
// CheckPeSectionIsLoaded reads the same headers again without checking their bounds, so it must be
// given an image and section that FindPeSection has accepted.
constexpr uint64_t kDosHeaderSize = 64;
constexpr uint64_t kNewHeaderAt = 0x3C;   // e_lfanew: where the PE signature stands
constexpr uint64_t kFileHeaderSize = 24;  // "PE\0\0" and the COFF file header
constexpr uint64_t kSectionHeaderSize = 40;
constexpr uint16_t kPe32Plus = 0x20B;
constexpr uint32_t kUninitialised = 0x00000080;  // IMAGE_SCN_CNT_UNINITIALIZED_DATA
constexpr uint32_t kDiscardable = 0x02000000;    // IMAGE_SCN_MEM_DISCARDABLE
constexpr uint32_t kReadable = 0x40000000;       // IMAGE_SCN_MEM_READ

// The file offset of the PE signature, or 0 when `image` has none.
uint64_t PeHeader(std::string_view image) {
  // 64 bytes are just enough for the four-byte field at 0x3C, which ends at byte 64.
  if (image.size() < kDosHeaderSize || image.substr(0, 2) != "MZ") return 0;
  uint64_t at = ReadLittle(image, kNewHeaderAt, 4);
  // The 24 bytes checked here cover the fields the callers read at pe + 4, pe + 6 and pe + 20. An
  // offset of 0 cannot pass, as the image starts with "MZ", so 0 is free to mean "none".
  if (!Fits(image, at, kFileHeaderSize) || image.substr(at, 4) != std::string_view("PE\0\0", 4))
    return 0;
  return at;
}

}  // namespace

// Leaves *machine alone on failure. The optional header is not looked at, so a 32-bit PE file gets
// an answer too.
bool PeMachine(std::string_view image, uint16_t* machine) {
  const uint64_t pe = PeHeader(image);
  if (pe == 0) return false;
  *machine = static_cast<uint16_t>(ReadLittle(image, pe + 4, 2));
  return true;
}

bool FindPeSection(std::string_view image, std::string_view name, PeSection* section,
                   std::string* err) {
  const uint64_t pe = PeHeader(image);
  if (pe == 0) {
    *err = "not a Windows executable";
    return false;
  }
  const uint64_t sections = ReadLittle(image, pe + 6, 2);
  const uint64_t optionalSize = ReadLittle(image, pe + 20, 2);
  const uint64_t optional = pe + kFileHeaderSize;
  // The order matters: the size must hold the two-byte magic and lie inside the image before the
  // magic is read.
  if (optionalSize < 2 || !Fits(image, optional, optionalSize) ||
      ReadLittle(image, optional, 2) != kPe32Plus) {
    *err = "not a 64-bit Windows executable";
    return false;
  }
  // The table follows the optional header at its stated size: with pe at 128 and a size of 240 it
  // starts at 128 + 24 + 240 = 392, and the header for i = 2 is at 472.
  const uint64_t table = optional + optionalSize;
  if (!Fits(image, table, sections * kSectionHeaderSize)) {
    *err = "the PE section table reaches past the end of the file";
    return false;
  }
  if (name.size() > 8) {
    *err = "no section " + std::string(name) + ": a PE section name has at most 8 characters";
    return false;
  }
  for (uint64_t i = 0; i < sections; ++i) {
    const uint64_t h = table + i * kSectionHeaderSize;
    // The first section of that name decides; a later one with the same name is not tried.
    if (NameInField(image.substr(h, 8)) != name) continue;
    section->size = ReadLittle(image, h + 8, 4);
    section->address = ReadLittle(image, h + 12, 4);
    section->fileSize = ReadLittle(image, h + 16, 4);
    section->offset = ReadLittle(image, h + 20, 4);
    section->flags = static_cast<uint32_t>(ReadLittle(image, h + 36, 4));
    const bool inFile =
        (section->flags & kUninitialised) == 0 && section->fileSize != 0 && section->offset != 0;
    // *section is already filled in when this check fails, so its fields count only after a true
    // result.
    return CheckSectionBytes(image, name, inFile, section->offset, section->fileSize, err);
  }
  *err = "no section " + std::string(name);
  return false;
}

bool CheckPeSectionIsLoaded(std::string_view image, std::string_view name, const PeSection& section,
                            std::string* err) {
  // FindPeSection checked the headers and that the section's bytes lie inside the image.
  const uint64_t pe = PeHeader(image);
  const uint64_t optional = pe + kFileHeaderSize;
  const uint64_t optionalSize = ReadLittle(image, pe + 20, 2);
  const uint64_t sections = ReadLittle(image, pe + 6, 2);
  const uint64_t headersEnd = optional + optionalSize + sections * kSectionHeaderSize;
  // SizeOfImage and SizeOfHeaders stand at 56 and 60 in the PE32+ optional header.
  const bool known = optionalSize >= 64;
  const uint64_t imageSize = known ? ReadLittle(image, optional + 56, 4) : 0;
  const uint64_t headersSize = known ? ReadLittle(image, optional + 60, 4) : 0;
  // Memory beyond fileSize is filled with zeros by the loader, not from the file: a size of 5000
  // with 4608 bytes in the file is refused. The offset must clear both the stated header size and
  // the computed end of the table, so that replacing the section's bytes cannot overwrite a
  // header.
  const bool mapped = known && section.size > 0 && section.size <= section.fileSize &&
                      section.offset >= headersSize && section.offset >= headersEnd &&
                      section.address >= headersSize &&
                      Within(imageSize, section.address, section.size) &&
                      (section.flags & kDiscardable) == 0 && (section.flags & kReadable) != 0;
  if (mapped) return true;
  *err = "the loader does not map the section " + std::string(name) +
         " from the file: a reader made from this file would not run";
  return false;
}

}  // namespace folio
