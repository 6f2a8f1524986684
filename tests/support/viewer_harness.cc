// The in-memory viewer harness.
#include "support/viewer_harness.h"

#include "viewer/key_loop.h"

namespace folio::testing {

void Harness::KeyLoopAgain() { KeyLoop(v); }

// A call with 2 and "T" gives "T\rL1\rL2\r"; an empty title adds no blank line in front.
std::string NumberedLines(int n, std::string_view title) {
  std::string s(title);
  if (!title.empty()) s += '\r';
  for (int i = 1; i <= n; ++i) s += "L" + std::to_string(i) + "\r";
  return s;
}

}  // namespace folio::testing
