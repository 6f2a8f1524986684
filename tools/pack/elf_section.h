// Finding a named section in a 64-bit little-endian ELF image, for replacing its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace folio {

struct ElfSection {
  uint64_t offset = 0;  ///< file offset of the section's bytes
  uint64_t size = 0;
  uint64_t address = 0;  ///< where the program sees the section when it runs
};

/// The machine an ELF file is for (e_machine: 62 x86-64, 183 arm64); false when `image`
/// is no ELF file.
bool ElfMachine(std::string_view image, uint16_t* machine);

/// Finds the section called `name` in `image` by its section headers. Fails with a message
/// for anything that is not a well-formed ELF64 little-endian file, a section that is
/// missing, has no bytes in the file, or reaches past the end of the image.
bool FindElfSection(std::string_view image, std::string_view name, ElfSection* section,
                    std::string* err);

/// Checks that a loadable segment of `image` maps `section` (found by FindElfSection): its
/// bytes lie in the segment's bytes in the file, at the place its address says, clear of
/// the ELF header and the program and section header tables. Bytes written there are the
/// bytes the program sees when it runs.
bool CheckSectionIsLoaded(std::string_view image, std::string_view name, const ElfSection& section,
                          std::string* err);

}  // namespace folio
