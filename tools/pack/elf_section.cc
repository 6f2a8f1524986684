// ELF64 section header lookup; every offset read from the file is checked against its size.
#include "elf_section.h"

#include <string>

namespace folio {
namespace {

constexpr uint64_t kHeaderSize = 64;
constexpr uint64_t kSectionHeaderSize = 64;
constexpr uint64_t kProgramHeaderSize = 56;
constexpr uint32_t kLoad = 1;                // PT_LOAD: a segment mapped from the file
constexpr uint32_t kNoBits = 8;              // SHT_NOBITS: a section with no bytes in the file
constexpr uint16_t kExtendedIndex = 0xFFFF;  // SHN_XINDEX
constexpr uint64_t kExecutable = 2;          // ET_EXEC
constexpr uint64_t kSharedObject = 3;        // ET_DYN: a position-independent executable

uint64_t Read(std::string_view image, uint64_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(image[at + i]);
  return v;
}

bool Fits(std::string_view image, uint64_t at, uint64_t size) {
  return at <= image.size() && size <= image.size() - at;
}

bool IsElf(std::string_view image) {
  return image.size() >= kHeaderSize && image.substr(0, 4) ==
                                            "\x7F"
                                            "ELF";
}

}  // namespace

bool ElfMachine(std::string_view image, uint16_t* machine) {
  if (!IsElf(image)) return false;
  *machine = static_cast<uint16_t>(Read(image, 0x12, 2));
  return true;
}

bool FindElfSection(std::string_view image, std::string_view name, ElfSection* section,
                    std::string* err) {
  if (!IsElf(image)) {
    *err = "not an ELF executable";
    return false;
  }
  if (image[4] != 2 || image[5] != 1) {
    *err = "not a 64-bit little-endian ELF executable";
    return false;
  }
  // Only an executable (or a position-independent one) runs as it is.
  uint64_t fileType = Read(image, 0x10, 2);
  if (fileType != kExecutable && fileType != kSharedObject) {
    *err = "an ELF file of type " + std::to_string(fileType) +
           (fileType == 1   ? " (a relocatable object)"
            : fileType == 4 ? " (a core dump)"
                            : "") +
           ", not an executable";
    return false;
  }
  uint64_t shoff = Read(image, 0x28, 8);
  uint64_t shentsize = Read(image, 0x3A, 2);
  uint64_t shnum = Read(image, 0x3C, 2);
  uint64_t shstrndx = Read(image, 0x3E, 2);
  if (shoff == 0 || shentsize != kSectionHeaderSize || !Fits(image, shoff, kSectionHeaderSize)) {
    *err = "the ELF file has no usable section headers";
    return false;
  }
  // Very many sections: the real counts stand in the first section header.
  if (shnum == 0) shnum = Read(image, shoff + 0x20, 8);
  if (shstrndx == kExtendedIndex) shstrndx = Read(image, shoff + 0x28, 4);
  if (shnum > (image.size() - shoff) / kSectionHeaderSize) {
    *err = "the ELF section headers reach past the end of the file";
    return false;
  }
  if (shstrndx >= shnum) {
    *err = "the ELF file has no section names";
    return false;
  }
  auto header = [&](uint64_t index) { return shoff + index * kSectionHeaderSize; };
  uint64_t namesOffset = Read(image, header(shstrndx) + 0x18, 8);
  uint64_t namesSize = Read(image, header(shstrndx) + 0x20, 8);
  if (!Fits(image, namesOffset, namesSize)) {
    *err = "the ELF section names reach past the end of the file";
    return false;
  }
  std::string_view names = image.substr(namesOffset, namesSize);
  for (uint64_t index = 1; index < shnum; ++index) {
    uint64_t h = header(index);
    uint64_t nameAt = Read(image, h, 4);
    if (nameAt >= names.size()) continue;
    std::string_view thisName = names.substr(nameAt);
    thisName = thisName.substr(0, thisName.find('\0'));
    if (thisName != name) continue;
    uint32_t type = static_cast<uint32_t>(Read(image, h + 0x04, 4));
    section->address = Read(image, h + 0x10, 8);
    section->offset = Read(image, h + 0x18, 8);
    section->size = Read(image, h + 0x20, 8);
    if (type == kNoBits) {
      *err = "the section " + std::string(name) + " has no bytes in the file";
      return false;
    }
    if (!Fits(image, section->offset, section->size)) {
      *err = "the section " + std::string(name) + " reaches past the end of the file";
      return false;
    }
    return true;
  }
  *err = "no section " + std::string(name);
  return false;
}

bool CheckSectionIsLoaded(std::string_view image, std::string_view name, const ElfSection& section,
                          std::string* err) {
  // FindElfSection checked the header and that the section lies inside the image.
  uint64_t phoff = Read(image, 0x20, 8);
  uint64_t phentsize = Read(image, 0x36, 2);
  uint64_t phnum = Read(image, 0x38, 2);
  uint64_t shoff = Read(image, 0x28, 8);
  uint64_t shnum = Read(image, 0x3C, 2);
  if (shnum == 0) shnum = Read(image, shoff + 0x20, 8);
  uint64_t from = section.offset, to = section.offset + section.size;
  auto overlaps = [&](uint64_t at, uint64_t size) { return from < at + size && at < to; };
  bool tablesFit = phentsize == kProgramHeaderSize && Fits(image, phoff, phnum * phentsize);
  if (tablesFit && !overlaps(0, kHeaderSize) && !overlaps(phoff, phnum * phentsize) &&
      !overlaps(shoff, shnum * kSectionHeaderSize)) {
    for (uint64_t i = 0; i < phnum; ++i) {
      uint64_t h = phoff + i * kProgramHeaderSize;
      uint64_t offset = Read(image, h + 0x08, 8);
      uint64_t address = Read(image, h + 0x10, 8);
      uint64_t fileSize = Read(image, h + 0x20, 8);
      uint64_t memorySize = Read(image, h + 0x28, 8);
      // A segment the kernel maps: inside the file, no larger there than in memory. Each
      // comparison is of values that cannot wrap: offsets inside the image, and a
      // difference taken only once it is known not to be negative.
      if (Read(image, h, 4) != kLoad || !Fits(image, offset, fileSize) || fileSize > memorySize)
        continue;
      if (offset <= from && from - offset <= fileSize &&
          section.size <= fileSize - (from - offset) && address <= section.address &&
          section.address - address == from - offset) {
        return true;
      }
    }
  }
  *err = "no loaded segment maps the section " + std::string(name) +
         ": a reader made from this file would not run";
  return false;
}

}  // namespace folio
