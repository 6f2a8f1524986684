// Access to the document block embedded in the executable.
#include "document/block.h"

extern "C" const unsigned char folio_document_block[folio::kBlockSize];

namespace folio {

const uint8_t* EmbeddedBlock() {
  // Read through a pointer the compiler cannot see through, so no field of the block is
  // folded into the code: folio-pack replaces the block in the executable file.
  const unsigned char* p = folio_document_block;
  asm volatile("" : "+r"(p));
  return p;
}

}  // namespace folio
