// ELF64 section header lookup; every offset read from the file is checked against its size.
#include "elf_section.h"

#include <string>

#include "image_fields.h"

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

bool IsElf(std::string_view image) {
  return image.size() >= kHeaderSize && image.substr(0, 4) ==
                                            "\x7F"
                                            "ELF";
}

}  // namespace

bool ElfMachine(std::string_view image, uint16_t* machine) {
  if (!IsElf(image)) return false;
  *machine = static_cast<uint16_t>(ReadLittle(image, 0x12, 2));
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
  uint64_t fileType = ReadLittle(image, 0x10, 2);
  if (fileType != kExecutable && fileType != kSharedObject) {
    *err = "an ELF file of type " + std::to_string(fileType) +
           (fileType == 1   ? " (a relocatable object)"
            : fileType == 4 ? " (a core dump)"
                            : "") +
           ", not an executable";
    return false;
  }
  uint64_t shoff = ReadLittle(image, 0x28, 8);
  uint64_t shentsize = ReadLittle(image, 0x3A, 2);
  uint64_t shnum = ReadLittle(image, 0x3C, 2);
  uint64_t shstrndx = ReadLittle(image, 0x3E, 2);
  if (shoff == 0 || shentsize != kSectionHeaderSize || !Fits(image, shoff, kSectionHeaderSize)) {
    *err = "the ELF file has no usable section headers";
    return false;
  }
  // Very many sections: the real counts stand in the first section header.
  if (shnum == 0) shnum = ReadLittle(image, shoff + 0x20, 8);
  if (shstrndx == kExtendedIndex) shstrndx = ReadLittle(image, shoff + 0x28, 4);
  if (shnum > (image.size() - shoff) / kSectionHeaderSize) {
    *err = "the ELF section headers reach past the end of the file";
    return false;
  }
  if (shstrndx >= shnum) {
    *err = "the ELF file has no section names";
    return false;
  }
  auto header = [&](uint64_t index) { return shoff + index * kSectionHeaderSize; };
  uint64_t namesOffset = ReadLittle(image, header(shstrndx) + 0x18, 8);
  uint64_t namesSize = ReadLittle(image, header(shstrndx) + 0x20, 8);
  if (!Fits(image, namesOffset, namesSize)) {
    *err = "the ELF section names reach past the end of the file";
    return false;
  }
  std::string_view names = image.substr(namesOffset, namesSize);
  for (uint64_t index = 1; index < shnum; ++index) {
    uint64_t h = header(index);
    uint64_t nameAt = ReadLittle(image, h, 4);
    if (nameAt >= names.size()) continue;
    if (NameInField(names.substr(nameAt)) != name) continue;
    uint32_t type = static_cast<uint32_t>(ReadLittle(image, h + 0x04, 4));
    section->address = ReadLittle(image, h + 0x10, 8);
    section->offset = ReadLittle(image, h + 0x18, 8);
    section->size = ReadLittle(image, h + 0x20, 8);
    return CheckSectionBytes(image, name, type != kNoBits, section->offset, section->size, err);
  }
  *err = "no section " + std::string(name);
  return false;
}

bool CheckSectionIsLoaded(std::string_view image, std::string_view name, const ElfSection& section,
                          std::string* err) {
  // FindElfSection checked the header and that the section lies inside the image.
  uint64_t phoff = ReadLittle(image, 0x20, 8);
  uint64_t phentsize = ReadLittle(image, 0x36, 2);
  uint64_t phnum = ReadLittle(image, 0x38, 2);
  uint64_t shoff = ReadLittle(image, 0x28, 8);
  uint64_t shnum = ReadLittle(image, 0x3C, 2);
  if (shnum == 0) shnum = ReadLittle(image, shoff + 0x20, 8);
  uint64_t from = section.offset, to = section.offset + section.size;
  auto overlaps = [&](uint64_t at, uint64_t size) { return from < at + size && at < to; };
  bool tablesFit = phentsize == kProgramHeaderSize && Fits(image, phoff, phnum * phentsize);
  if (tablesFit && !overlaps(0, kHeaderSize) && !overlaps(phoff, phnum * phentsize) &&
      !overlaps(shoff, shnum * kSectionHeaderSize)) {
    for (uint64_t i = 0; i < phnum; ++i) {
      uint64_t h = phoff + i * kProgramHeaderSize;
      uint64_t offset = ReadLittle(image, h + 0x08, 8);
      uint64_t address = ReadLittle(image, h + 0x10, 8);
      uint64_t fileSize = ReadLittle(image, h + 0x20, 8);
      uint64_t memorySize = ReadLittle(image, h + 0x28, 8);
      // A segment the kernel maps: inside the file, no larger there than in memory. Each
      // comparison is of values that cannot wrap: offsets inside the image, and a
      // difference taken only once it is known not to be negative.
      if (ReadLittle(image, h, 4) != kLoad || !Fits(image, offset, fileSize) ||
          fileSize > memorySize) {
        continue;
      }
      if (offset <= from && Within(fileSize, from - offset, section.size) &&
          address <= section.address && section.address - address == from - offset) {
        return true;
      }
    }
  }
  *err = "no loaded segment maps the section " + std::string(name) +
         ": a reader made from this file would not run";
  return false;
}

}  // namespace folio
