// Finding a named section in a 64-bit Windows executable (PE32+), for replacing its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace folio {

struct PeSection {
  uint64_t offset = 0;    ///< file offset of the section's bytes (PointerToRawData)
  uint64_t size = 0;      ///< its size in memory (VirtualSize)
  uint64_t fileSize = 0;  ///< its bytes in the file (SizeOfRawData)
  uint64_t address = 0;   ///< where the program sees it (its offset from the image base)
  uint32_t flags = 0;     ///< Characteristics: what it holds and how it is mapped
};

/// The machine a PE file is for (Machine: 0x8664 x86-64, 0xAA64 arm64); false when
/// `image` is no PE file.
bool PeMachine(std::string_view image, uint16_t* machine);

/// Finds the section called `name` (at most 8 characters) in `image` by the section table.
/// Fails with a message for anything that is not a well-formed PE32+ file, a section that
/// is missing, has no bytes in the file, or reaches past the end of the image.
bool FindPeSection(std::string_view image, std::string_view name, PeSection* section,
                   std::string* err);

/// Checks that the loader maps `section` (found by FindPeSection) from the file: every byte
/// the program sees comes from the section's bytes in the file, inside the image's size,
/// clear of the headers, in memory that stays for the whole run and can be read.
bool CheckPeSectionIsLoaded(std::string_view image, std::string_view name, const PeSection& section,
                            std::string* err);

}  // namespace folio
