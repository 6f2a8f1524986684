// Whole numbers as the reader reads them from its parameter and its fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace folio {

/// Leading spaces, an optional sign, then decimal digits or '$' and hexadecimal digits, and
/// nothing after them; the value must fit a signed 32-bit number. Empty otherwise.
std::optional<int32_t> ParseNumber(std::string_view s);

}  // namespace folio
