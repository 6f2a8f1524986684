// Writing a whole buffer to a file descriptor, for every program of the project.
#pragma once

#include <cstddef>

namespace folio {

/// Writes all `n` bytes of `data` to `fd`, again after a signal interrupts a write; false
/// when a write fails or writes nothing.
bool WriteAll(int fd, const char* data, size_t n);

}  // namespace folio
