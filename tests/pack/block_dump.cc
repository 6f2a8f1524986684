// A stand-in engine for the packing tests: it carries a document block in the same section
// as folio, read the same way, and prints what it finds there when it runs, so a packed
// copy shows its document without a terminal.
#include <cstdio>

#include "document/block.h"

int main() {
  static folio::Document doc;
  folio::LoadDocument(folio::EmbeddedBlock(), &doc);
  folio::BuildLineIndex(&doc);
  std::printf("title=");
  for (int i = 2; i + 1 < doc.TextStart; ++i) std::putchar(doc.Text(i));
  std::printf("\nlines=%d picks=%d colours=%02x,%02x,%02x\nline1=", doc.LastLine, doc.PickCount,
              doc.DefaultTextColour(), doc.DefaultHighlightColour(), doc.DefaultStatusColour());
  for (int i = doc.LineTable[1]; i + 1 < doc.LineTable[2]; ++i) std::putchar(doc.Text(i));
  std::printf("\n");
  return 0;
}
