/*
 * Advances past each partial write until no bytes remain.
 */
#include "document/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace folio {

bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    // Zero ends it too: retrying without progress could loop forever.
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace folio
