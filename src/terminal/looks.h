// How cells look on a terminal: each attribute byte as a pen (colours and flags) in
// monochrome, 8, 16 or 24-bit colour, each byte as the characters that draw its glyph, and
// the SGR bytes that turn one pen into another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "document/code_page.h"
#include "screen/cell_buffer.h"
#include "terminal/terminfo_caps.h"

namespace folio {

/// How attributes and glyphs are shown, decided when the terminal opens (colour only where
/// the terminal can set colours).
struct RenderSettings {
  bool colour = true;          ///< else monochrome: bold, underline, reverse and blink only
  bool colourRefused = false;  ///< monochrome by NO_COLOR on a colour terminal: bit 7 as bold
  bool truecolour = false;     ///< attributes as the exact PC palette in 24-bit SGR
  bool unicode = false;        ///< glyphs as UTF-8; else the locale's characters or fallbacks
  bool wheel = false;          ///< alternate-scroll mode (the wheel sends cursor keys)
  bool cursorShape = false;    ///< the underline cursor through DECSCUSR
  /// An extended document's characters as UTF-8; else (no UTF-8, or a terminal whose font
  /// has few glyphs: the Linux console, the VT series) their code page 437 glyphs or their
  /// fallbacks.
  bool documentGlyphs = false;
};

/// The console's start-up attribute: a cleared screen and the columns past 80 show it.
inline constexpr uint8_t kBlankAttr = 0x07;

/// A pen colour: the terminal's default, a terminal colour number, or kRgbColour | 0xRRGGBB.
inline constexpr uint32_t kDefaultColour = 0xFFFFFFFFu;
inline constexpr uint32_t kRgbColour = 0x1000000u;

enum PenFlag : uint8_t { kBold = 1, kBlink = 2, kReverse = 4, kUnderline = 8 };

struct Pen {
  uint32_t fg = kDefaultColour, bg = kDefaultColour;
  uint8_t flags = 0;  ///< PenFlag bits
  bool operator==(const Pen&) const = default;
};

/// How one attribute byte is drawn.
struct Look {
  Pen pen;
  bool blank = false;     ///< every character shows as a space (black on black in monochrome)
  bool erasable = false;  ///< erasing in this pen gives exactly its blank cell
};

/// The bytes that draw one glyph.
struct Glyph {
  char bytes[4] = {};
  uint8_t length = 0;
  bool acs = false;      ///< a character of the line-drawing set
  bool neutral = false;  ///< a space: the same in either character set
};

/// The looks of every attribute and glyph on one terminal, and what changing pens takes.
struct Looks {
  std::array<Look, 256> attrs{};
  std::array<Glyph, 256> glyphs{};
  bool mergeSgr = false;     ///< pens go out as one "Esc [ ... m" with all parameters
  bool sgr0EndsAcs = false;  ///< sgr0 also leaves the line-drawing set
  std::string sgr0;
  std::string flagCaps[4], flagParams[4];  ///< by PenFlag bit: terminfo string, SGR number
  std::string fgCaps[16], bgCaps[16];      ///< by terminal colour number
  std::string fgParams[16], bgParams[16];

  std::array<Glyph, 256> narrow{};  ///< an extended document's one-column characters
  const CodePage* page = nullptr;   ///< that document's characters, when it has them
  /// A half of a two-column character without its other half: a space in its one column,
  /// but never taken for a blank (the erase of a row's end never starts inside a pair).
  Glyph wideHalf{{' '}, 1};
  bool documentGlyphs = false;

  const Look& Of(uint8_t attr) const { return attrs[attr]; }
  /// The glyph that `cell` shows (a space where its look is blank); the left half of a
  /// two-column character shows WideGlyph.
  const Glyph& GlyphOf(const Cell& cell) const {
    if (attrs[cell.attr].blank) return glyphs[' '];
    if (cell.kind >= kWideLeftCell) return wideHalf;
    return cell.kind == kNarrowCell ? narrow[cell.ch] : glyphs[cell.ch];
  }
  /// The glyph of the two-column character of the cells `left` and `right`: two columns
  /// of text, or a null glyph when it has none (where the cells' look is blank, say).
  Glyph WideGlyph(const Cell& left, const Cell& right) const;
  bool IsBlank(const Cell& cell) const { return GlyphOf(cell).neutral; }
};

/// The looks for `caps` (padding already taken out of its strings) shown as `settings`
/// ask; `bright` makes attribute bit 7 a bright background instead of blinking. Glyphs
/// outside ASCII without Unicode come from the locale's character set, the line-drawing
/// set or an ASCII look-alike, in that order.
void BuildLooks(const TermCaps& caps, const RenderSettings& settings, bool bright, Looks* looks);

/// The glyphs of the characters of an extended document, as `looks->documentGlyphs` says.
void BuildDocumentGlyphs(const CodePage* page, Looks* looks);

/// The attribute part only, for a change of `bright`.
void BuildAttrLooks(const TermCaps& caps, const RenderSettings& settings, bool bright,
                    Looks* looks);

/// Bytes that turn the pen `from` (nullptr: not known) into `to`.
struct PenChange {
  char bytes[320];
  size_t length = 0;
  bool endsAcs = false;  ///< they leave the line-drawing set too
};
PenChange ChangePen(const Looks& looks, const Pen* from, const Pen& to);

}  // namespace folio
