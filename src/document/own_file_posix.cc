// The reader's own file through /proc/self/exe, which names the running program even when
// its path has changed since it started (and which user-mode emulators provide too).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "document/own_file.h"

namespace folio {

bool MapOwnFile(const uint8_t** data, size_t* size, std::string* err) {
  const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    *err = std::string("cannot open its own file /proc/self/exe: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  *size = static_cast<size_t>(st.st_size);
  void* p = *size > 0 ? mmap(nullptr, *size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
  const int mapError = errno;
  close(fd);
  if (p == MAP_FAILED) {
    *err = std::string("cannot map its own file: ") + std::strerror(mapError);
    return false;
  }
  *data = static_cast<const uint8_t*>(p);
  return true;
}

}  // namespace folio
