// Small helpers the encoder's tests share.
#pragma once

#include <string>
#include <string_view>

#include "encode/encoder.h"

namespace folio {

inline std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The errors of a result, "f:LINE:COL: error: ..." each on a line.
inline std::string Errors(const EncodeResult& r) {
  std::string s;
  for (const Diagnostic& d : r.diagnostics) {
    if (d.severity == Diagnostic::Severity::kError) s += FormatDiagnostic("f", d) + "\n";
  }
  return s;
}

}  // namespace folio
