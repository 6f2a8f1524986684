// The section of the executable that carries the document block, which folio-pack finds
// and replaces: named in full in an ELF file, in at most 8 characters in a Windows one
// (a stripped executable keeps no longer section names).
#pragma once

#include <string_view>

#define FOLIO_ELF_BLOCK_SECTION ".folio_document"
#define FOLIO_PE_BLOCK_SECTION ".folio"
#if defined(_WIN32)
#define FOLIO_BLOCK_SECTION FOLIO_PE_BLOCK_SECTION
#else
#define FOLIO_BLOCK_SECTION FOLIO_ELF_BLOCK_SECTION
#endif

namespace folio {

inline constexpr std::string_view kElfBlockSection = FOLIO_ELF_BLOCK_SECTION;
inline constexpr std::string_view kPeBlockSection = FOLIO_PE_BLOCK_SECTION;

}  // namespace folio
