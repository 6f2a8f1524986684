// The keys the field editor's tests press.
#pragma once

#include "screen/keys.h"

namespace folio {

inline constexpr Key kEnter = Plain(13);
inline constexpr Key kBackspace = Plain(8);
inline constexpr Key kHome = Ext(scan::kHome);
inline constexpr Key kEnd = Ext(scan::kEnd);
inline constexpr Key kLeft = Ext(scan::kLeft);
inline constexpr Key kRight = Ext(scan::kRight);
inline constexpr Key kDel = Ext(scan::kDel);
inline constexpr Key kIns = Ext(scan::kIns);

}  // namespace folio
