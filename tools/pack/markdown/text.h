// Rendered Markdown text on its way to the reader's markup: characters with their emphasis,
// reflowed into lines of a given width and written out with balanced style tags.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace folio {

inline constexpr uint8_t kStrong = 1;    ///< shown with {b}
inline constexpr uint8_t kEmphasis = 2;  ///< shown with {i}

/// One character of rendered text, a place where a line may break, a hard line break, or
/// markup that takes no column (the hidden part of a link, an anchor).
struct TextUnit {
  enum Kind : uint8_t { kChar, kSpace, kBreak, kRaw };
  Kind kind = kChar;
  uint8_t style = 0;  ///< kStrong | kEmphasis
  std::string text;   ///< one UTF-8 character (kChar), or the markup itself (kRaw)
};
using TextUnits = std::vector<TextUnit>;

/// Appends `utf8` in `style`: blanks, tabs and line ends become break points, every other
/// character one glyph, or the glyphs of its stand-in when it is typography code page 437
/// has no glyph for ("(c)" for the copyright sign).
void AppendText(std::string_view utf8, uint8_t style, TextUnits* out);
/// Appends `utf8` as characters that never break, blanks included.
void AppendFixed(std::string_view utf8, uint8_t style, TextUnits* out);
void AppendRaw(std::string markup, TextUnits* out);

/// The columns the glyphs take on the screen.
int Width(const TextUnits& g);
/// The characters of the glyphs without their emphasis or hidden markup.
std::string PlainText(const TextUnits& g);

/// Reflows `g` into lines of at most `width` columns, breaking at break points: runs of
/// them become one blank, and none is left at either end of a line. A hard break ends a
/// line. No line starts with closing punctuation: the break point before it holds. A
/// word wider than `width` is broken after its last '/', '?', '&', '#' or '-' that fits,
/// as an address breaks, and only at the edge when it has none.
std::vector<TextUnits> Wrap(const TextUnits& g, int width);

/// The line in the reader's markup: braces doubled, emphasis opened and closed around the
/// characters that carry it, and every tag closed at the end of the line so that no state
/// runs on into the next one.
std::string EmitMarkup(const TextUnits& line);

/// The anchor name a heading gets from its text, as GitHub makes it: lower
/// case, letters, digits, '-' and '_' kept, blanks made '-', everything else dropped.
std::string HeadingSlug(std::string_view text);

}  // namespace folio
