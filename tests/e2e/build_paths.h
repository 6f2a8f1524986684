// Where the end-to-end tests find the programs they run: the build directory that ctest
// names in FOLIO_BUILD_DIR.
#pragma once

#include <cstdlib>
#include <string>

namespace folio::e2e {

/// The build directory, or "." when the test runs outside ctest.
inline std::string BuildDir() {
  const char* dir = std::getenv("FOLIO_BUILD_DIR");
  return dir == nullptr ? std::string(".") : std::string(dir);
}

/// The reader engine of that build; outside ctest, `folio` from PATH.
inline std::string FolioPath() {
  const char* dir = std::getenv("FOLIO_BUILD_DIR");
  return dir == nullptr ? std::string("folio") : std::string(dir) + "/folio";
}

}  // namespace folio::e2e
