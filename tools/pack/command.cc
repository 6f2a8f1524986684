// The messages folio-pack's parts share, and the path of its own executable.
#include "command.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

namespace folio::cli {

// Prints folio-pack's errors to standard error and returns the matching exit code, so that a
// caller can report and return in one statement; it also finds the running executable's path
// through /proc.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "folio-pack: %s\nTry 'folio-pack --help' for more information.\n",
               message.c_str());
  return kExitUsage;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "folio-pack: %s\n", message.c_str());
  return kExitFailed;
}

int RefuseSelf(const std::string& output) {
  return Fail("-o " + output + " is folio-pack itself: refusing to overwrite it");
}

std::string SelfExe() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace folio::cli
