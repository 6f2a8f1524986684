// The fallback glyphs for terminals without Unicode.
#include "terminal/glyphs.h"

#include <string_view>

namespace folio {
namespace {

// Index = byte. Box drawing falls back to + - | (double lines to =), shades and blocks to #,
// accented letters to their base letter, symbols to a look-alike.
constexpr std::string_view kAscii =
    " oo****o#o#mfdd*"  // 0x00
    "><|!PS_|^v><L-^v"  // 0x10
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"
    "^"                  // 0x7F
    "CueaaaaceeeiiiAA"   // 0x80
    "EaAooouuyOUcLYPf"   // 0x90
    "aiounNao?--//!<>"   // 0xA0
    "###|++++++|+++++"   // 0xB0
    "++++-++++++++=++"   // 0xC0
    "+++++++++++#####"   // 0xD0
    "aBGpSsutFOOd8fen"   // 0xE0
    "=+><()/~o..vn2# ";  // 0xF0

// VT100 line-drawing letters; a space means none.
constexpr std::string_view kAcs =
    "    `  ~        "   // 0x00
    "+,      -.+,  -."   // 0x10
    "                "   // 0x20
    "                "   // 0x30
    "                "   // 0x40
    "                "   // 0x50
    "                "   // 0x60
    "                "   // 0x70
    "                "   // 0x80
    "            }   "   // 0x90
    "                "   // 0xA0
    "aaaxuuukkuxkjjjk"   // 0xB0
    "mvwtqnttmlvwtqnv"   // 0xC0
    "vwwmmllnnjl00000"   // 0xD0
    "   {            "   // 0xE0
    " gzy    f~~     ";  // 0xF0

static_assert(kAscii.size() == 256, "one fallback character per byte");
static_assert(kAcs.size() == 256, "one line-drawing letter per byte");

}  // namespace

FallbackGlyph FallbackFor(uint8_t byte) {
  char acs = kAcs[byte];
  return FallbackGlyph{kAscii[byte], acs == ' ' ? '\0' : acs};
}

}  // namespace folio
