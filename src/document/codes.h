// The document's codes: line ends and TABs, the title markers, the style codes and links,
// with the one rule for where a link ends that every reader of the text follows.
#pragma once

#include <cstdint>

namespace folio {

inline constexpr uint8_t kCR = 13;
inline constexpr uint8_t kTab = 9;
inline constexpr uint8_t kLinkMarker = 15;

/// The reader's screen width (every line of a document fits it), and the columns a TAB
/// byte takes on it.
inline constexpr int kColumns = 80;
inline constexpr int kTabColumns = 8;

/// The first character of a title line, and what it allows: no output, printer or file,
/// printer only.
inline constexpr uint8_t kTitleNoOutput = '#';
inline constexpr uint8_t kTitleFileAllowed = 'f';
inline constexpr uint8_t kTitlePrinterAllowed = 'p';

constexpr bool IsTitleMarker(uint8_t c) {
  return c == kTitleNoOutput || c == kTitleFileAllowed || c == kTitlePrinterAllowed;
}

/// The style codes, each switching one emphasis on or off.
inline constexpr uint8_t kUnderlineOn = 3;
inline constexpr uint8_t kUnderlineOff = 4;
inline constexpr uint8_t kBoldOff = 5;
inline constexpr uint8_t kBoldOn = 6;
inline constexpr uint8_t kItalicOn = 16;
inline constexpr uint8_t kItalicOff = 17;

constexpr bool IsStyleCode(uint8_t c) {
  return c == kUnderlineOn || c == kUnderlineOff || c == kBoldOff || c == kBoldOn ||
         c == kItalicOn || c == kItalicOff;
}

/// Whether style code `c` switches the screen's highlight on; the other three switch it off.
constexpr bool HighlightOn(uint8_t c) {
  return c == kUnderlineOn || c == kBoldOn || c == kItalicOn;
}

constexpr bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

/// The digits of a link's line number that count; any more are passed over.
inline constexpr int kLinkDigits = 5;

/// Where the parts of a link end, each as the position just past it.
struct LinkSpan {
  int hidden;  ///< the marker and the digits directly after it: what the page shows no cell for
  int styles;  ///< the style codes right after the marker
  int end;     ///< the digits after those: the whole link, as Find and output pass over it
};

/// The link whose marker stands at `marker`, in text read as `at(p)`, no part of it past
/// position `last`. A style code right after the marker ends the hidden run there; the
/// digits after the style codes still belong to the link.
template <typename TextAt>
constexpr LinkSpan PassLink(const TextAt& at, int marker, int last) {
  int p = marker + 1;
  while (p <= last && IsStyleCode(at(p))) ++p;
  const int styles = p;
  while (p <= last && IsDigit(at(p))) ++p;
  return {styles == marker + 1 ? p : marker + 1, styles, p};
}

/// Where a link leads: the line number its digits give, and how many digits there are.
struct LinkTarget {
  int line;    ///< the number of the first kLinkDigits digits (0 without digits)
  int digits;  ///< every digit directly after the marker, the ones passed over too
};

/// The target of the link whose marker stands at `marker` (as PassLink reads it): the
/// digits directly after the marker, a style code there ending them.
template <typename TextAt>
constexpr LinkTarget LinkLine(const TextAt& at, int marker, int last) {
  const int hidden = PassLink(at, marker, last).hidden;
  LinkTarget t{0, hidden - marker - 1};
  for (int p = marker + 1; p < hidden && p <= marker + kLinkDigits; ++p)
    t.line = t.line * 10 + (at(p) - '0');
  return t;
}

}  // namespace folio
