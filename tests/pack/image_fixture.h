// Hand-made executable images for the section lookups' tests: little-endian fields put at
// an offset, and copies of a good image with some of its fields changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace folio {

/// Puts `v` as `bytes` little-endian bytes at `at`, growing `s` with zeros to hold them.
inline void Put(std::string* s, size_t at, uint64_t v, int bytes) {
  if (s->size() < at + bytes) s->resize(at + bytes, '\0');
  for (int i = 0; i < bytes; ++i) (*s)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

/// One field of an image changed: `value` as `bytes` bytes at `at`.
struct Patch {
  uint64_t at;
  uint64_t value;
  int bytes;
};

/// `image` with each of `patches` put in it, in order.
inline std::string Patched(std::string image, const std::vector<Patch>& patches) {
  for (const Patch& p : patches) Put(&image, p.at, p.value, p.bytes);
  return image;
}

}  // namespace folio
