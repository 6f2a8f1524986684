// A length-limited string held in place: no allocation, at most Cap characters.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace folio {

template <int Cap>
struct FixedString {
  std::array<char, Cap> data{};
  int len = 0;

  FixedString() = default;
  FixedString(std::string_view s) { Assign(s); }  // NOLINT: implicit by design

  /// Copies at most Cap characters of `s`.
  void Assign(std::string_view s) {
    len = static_cast<int>(std::min<size_t>(s.size(), Cap));
    std::copy_n(s.data(), len, data.begin());
  }
  void Append(std::string_view s) {
    int n = static_cast<int>(std::min<size_t>(s.size(), Cap - len));
    std::copy_n(s.data(), n, data.begin() + len);
    len += n;
  }
  void Append(char c) {
    if (len < Cap) data[len++] = c;
  }
  std::string_view view() const { return {data.data(), static_cast<size_t>(len)}; }
  operator std::string_view() const { return view(); }  // NOLINT
  bool empty() const { return len == 0; }
  int size() const { return len; }
  char& operator[](int i) { return data[i]; }
  char operator[](int i) const { return data[i]; }
};

/// The screen services' strings: length-prefixed, at most 255 characters.
using String255 = FixedString<255>;

}  // namespace folio
