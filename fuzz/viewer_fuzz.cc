// Fuzz target: an arbitrary document block and key script through the whole viewer on the
// in-memory surface and channels: the index, the first page, every navigation key, find,
// picks and links, help, resizes and the output dialog and engine. The viewer's invariants
// are checked at every key wait; a broken one aborts like a crash. The input's layout is
// in tests/soak/viewer_fuzz_run.h.
#include <memory>

#include "soak/viewer_fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto run = std::make_unique<folio::testing::ViewerFuzzRun>();
  folio::testing::RunViewerFuzzInput(data, size, *run);
  return 0;
}
