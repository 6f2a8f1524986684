// The reader's own executable file, mapped read-only for the document that follows its engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace folio {

/// Maps the running program's file read-only for the rest of the run: `*data` and `*size`.
/// False with the reason in `err`. One function for each platform (own_file_posix.cc, and
/// the Windows one beside it).
bool MapOwnFile(const uint8_t** data, size_t* size, std::string* err);

}  // namespace folio
