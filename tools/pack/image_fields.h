// Reading the fields of an executable image held in memory, for the section lookups of
// every format (elf_section.cc, pe_section.cc): little-endian numbers, ranges checked
// against the image's size in a way that cannot wrap, and the checks of a found section.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace folio {

/// The little-endian number of `bytes` bytes at `at`; the caller has checked that they
/// lie inside `image`.
inline uint64_t ReadLittle(std::string_view image, uint64_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(image[at + i]);
  return v;
}

/// Whether `size` bytes from `at` lie inside the first `total` bytes, for any values read
/// from a file: no sum is formed, so nothing wraps.
inline bool Within(uint64_t total, uint64_t at, uint64_t size) {
  return at <= total && size <= total - at;
}

/// Whether `size` bytes from `at` lie inside `image` (see Within).
inline bool Fits(std::string_view image, uint64_t at, uint64_t size) {
  return Within(image.size(), at, size);
}

/// A section's name in its name field: the text up to the first 0, or all of it.
inline std::string_view NameInField(std::string_view field) {
  return field.substr(0, field.find('\0'));
}

/// Checks the section `name` that a lookup found: false with the message when it has no
/// bytes in the file (`inFile` false) or its `size` bytes at `offset` reach past the end of
/// `image`.
bool CheckSectionBytes(std::string_view image, std::string_view name, bool inFile, uint64_t offset,
                       uint64_t size, std::string* err);

}  // namespace folio
