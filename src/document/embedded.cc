// Access to the document block embedded in the executable, and to the extended document
// that may follow the engine in the executable's file.
#include "document/block.h"
#include "document/extended.h"
#include "document/own_file.h"

extern "C" const unsigned char folio_document_block[folio::kBlockSize];

namespace folio {

const uint8_t* EmbeddedBlock() {
  // Read through a pointer the compiler cannot see through, so no field of the block is
  // folded into the code: folio-pack replaces the block in the executable file.
  const unsigned char* p = folio_document_block;
  asm volatile("" : "+r"(p));
  return p;
}

bool LoadReaderDocument(Document* doc, std::string* err) {
  LoadDocument(EmbeddedBlock(), doc);
  if (doc->block[block::kFormat] != kExtendedFormat) return true;
  const uint8_t* file = nullptr;
  size_t size = 0;
  return MapOwnFile(&file, &size, err) && AttachExtended(file, size, doc, err);
}

}  // namespace folio
