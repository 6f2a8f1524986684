// The checks of a found section that every executable format shares.
#include "image_fields.h"

namespace folio {

bool CheckSectionBytes(std::string_view image, std::string_view name, bool inFile, uint64_t offset,
                       uint64_t size, std::string* err) {
  if (!inFile) {
    *err = "the section " + std::string(name) + " has no bytes in the file";
    return false;
  }
  if (!Fits(image, offset, size)) {
    *err = "the section " + std::string(name) + " reaches past the end of the file";
    return false;
  }
  return true;
}

}  // namespace folio
