// Attribute bytes as pens, code page 437 bytes as glyphs, and pen changes as SGR.
#include "terminal/looks.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string_view>

#include "document/cp437.h"

namespace folio {
namespace {

// The PC palette as 24-bit colours, by PC colour number.
constexpr uint32_t kPcPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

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

static_assert(kAscii.size() == 256, "one fallback character per byte");

// VT100 line-drawing letters, as terminfo's acsc names them, each after the glyph it draws
// (double lines as single ones, shades as the checkerboard, blocks as the solid block).
constexpr std::u32string_view kAcsLetters =
    U"♦`•~►+◄,↑-↓.→+←,▲-▼.£}π{±g≥z≤y°f∙~·~"
    U"░a▒a▓a█0▄0▌0▐0▀0"
    U"─q│x┌l┐k└m┘j├t┤u┬w┴v┼n"
    U"═q║x╔l╗k╚m╝j╠t╣u╦w╩v╬n"
    U"╒l╓l╕k╖k╘m╙m╛j╜j╞t╟t╡u╢u╤w╥w╧v╨v╪n╫n";

// PC colour order (blue = 1, red = 4) to ANSI order (red = 1, blue = 4).
int AnsiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8); }

// Whether `seq` is an "Esc [ parameters m" sequence; `*params` its parameters, or empty.
bool SgrParams(const std::string& seq, std::string* params) {
  const bool sgr = seq.starts_with("\x1b[") &&
                   seq.find_first_not_of("0123456789;", 2) == seq.size() - 1 && seq.back() == 'm';
  *params = sgr ? seq.substr(2, seq.size() - 3) : "";
  return sgr;
}

// A monochrome display: reverse for black on grey, underline for "blue" on black, nothing
// for black on black, intensity as bold, bit 7 as blinking (as bold where `blink` is false:
// colour turned off on a terminal that shows it, whose text should not blink for that).
Look MonoLook(int a, bool blink) {
  Look look;
  const int fg3 = a & 0x07, bg = (a >> 4) & 0x07;
  uint8_t flags = 0;
  if (bg == 7 && fg3 == 0) {
    flags |= kReverse;
  } else if (bg == 0 && fg3 == 0) {
    look.blank = true;
  } else if (bg == 0 && fg3 == 1) {
    flags |= kUnderline;
  }
  if ((a & 0x08) && !look.blank) flags |= kBold;
  if (a & 0x80) flags |= blink ? kBlink : kBold;
  look.pen.flags = flags;
  return look;
}

Look ColourLook(const TermCaps& caps, bool truecolour, bool bright, int a) {
  Look look;
  const int fg = a & 0x0F;
  const int bg = ((a >> 4) & 0x07) | (bright && (a & 0x80) ? 8 : 0);
  if (!bright && (a & 0x80)) look.pen.flags |= kBlink;
  const bool ansi = !caps[Cap::kSetaf].empty();
  auto colour = [&](int pc) { return static_cast<uint32_t>(ansi ? AnsiColour(pc) : pc); };
  if (truecolour) {
    look.pen.fg = kRgbColour | kPcPalette[fg];
    look.pen.bg = kRgbColour | kPcPalette[bg];
  } else {
    // With eight colours bold gives the bright foreground; a bright background is shown as
    // its dark colour, the nearest a basic terminal has.
    const int mask = caps.colors >= 16 ? 15 : 7;
    if (mask == 7 && (fg & 8)) look.pen.flags |= kBold;
    look.pen.fg = colour(fg & mask);
    look.pen.bg = colour(bg & mask);
  }
  return look;
}

// Byte `b` without Unicode: the locale's own 8-bit character set may hold the glyph (é in
// Latin-1); else the line-drawing set, else ASCII.
Glyph NarrowGlyph(int b, char32_t cp, const char (&acsMap)[128]) {
  Glyph g;
  char mb[MB_LEN_MAX];
  std::mbstate_t st = {};
  const bool printable = cp >= 128 && std::iswprint(static_cast<wint_t>(cp));
  const size_t n = printable ? std::wcrtomb(mb, static_cast<wchar_t>(cp), &st) : 0;
  if (n >= 1 && n <= sizeof g.bytes) {  // not (size_t)-1: no such character
    std::memcpy(g.bytes, mb, n);
    g.length = static_cast<uint8_t>(n);
    return g;
  }
  char32_t letter = 0;
  for (size_t i = 0; i + 1 < kAcsLetters.size(); i += 2)
    if (kAcsLetters[i] == cp) letter = kAcsLetters[i + 1];
  if (letter != 0 && acsMap[letter] != 0) {
    g.bytes[0] = acsMap[letter];
    g.acs = true;
  } else {
    g.bytes[0] = kAscii[b];
  }
  g.length = 1;
  return g;
}

void BuildGlyphs(const TermCaps& caps, bool unicode, Looks* looks) {
  char acsMap[128] = {};
  if (!caps[Cap::kSmacs].empty())
    for (size_t i = 0; i + 1 < caps[Cap::kAcsc].size(); i += 2) {
      const auto from = static_cast<unsigned char>(caps[Cap::kAcsc][i]);
      if (from < 128) acsMap[from] = caps[Cap::kAcsc][i + 1];
    }
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(b));
    Glyph g;
    if (unicode || (cp >= 32 && cp < 127)) {
      g.length = static_cast<uint8_t>(EncodeUtf8(cp, g.bytes));
    } else {
      g = NarrowGlyph(b, cp, acsMap);
    }
    g.neutral = !g.acs && g.length == 1 && g.bytes[0] == ' ';
    looks->glyphs[b] = g;
  }
}

// The text of `s`, a field of at most `n` bytes padded with zero bytes.
Glyph FieldGlyph(const char* s, size_t n) {
  Glyph g;
  g.length = static_cast<uint8_t>(strnlen(s, n));
  std::memcpy(g.bytes, s, g.length);
  return g;
}

// The strings of SGR changes, and whether they all are "Esc [ ... m" so that a change
// goes out as one sequence.
void BuildSgr(const TermCaps& caps, const RenderSettings& s, Looks* looks) {
  looks->sgr0 = caps[Cap::kSgr0];
  looks->mergeSgr = caps[Cap::kSgr0].find("\x1b[m") != std::string::npos ||
                    caps[Cap::kSgr0].find("\x1b[0m") != std::string::npos;
  constexpr Cap kFlagCaps[4] = {Cap::kBold, Cap::kBlink, Cap::kRev, Cap::kSmul};  // by PenFlag
  for (int i = 0; i < 4; ++i) {
    const std::string& cap = looks->flagCaps[i] = caps[kFlagCaps[i]];
    if (!SgrParams(cap, &looks->flagParams[i]) && !cap.empty()) looks->mergeSgr = false;
  }
  const bool ansi = !caps[Cap::kSetaf].empty();
  for (int i = 0; i < 16; ++i) {
    looks->fgCaps[i] = ExpandCap(ansi ? caps[Cap::kSetaf] : caps[Cap::kSetf], i);
    looks->bgCaps[i] = ExpandCap(ansi ? caps[Cap::kSetab] : caps[Cap::kSetb], i);
    const bool fgSgr = SgrParams(looks->fgCaps[i], &looks->fgParams[i]);
    const bool bgSgr = SgrParams(looks->bgCaps[i], &looks->bgParams[i]);
    if (s.colour && !s.truecolour && (i < 8 || caps.colors >= 16) && !(fgSgr && bgSgr))
      looks->mergeSgr = false;
  }
  if (s.colour && s.truecolour) {
    // The 24-bit form is SGR itself: a terminal that takes it takes the standard numbers.
    looks->mergeSgr = true;
    const char* standard[4] = {"1", "5", "7", "4"};
    for (int i = 0; i < 4; ++i)
      if (looks->flagParams[i].empty()) looks->flagParams[i] = standard[i];
  }
  looks->sgr0EndsAcs =
      !caps[Cap::kRmacs].empty() && caps[Cap::kSgr0].find(caps[Cap::kRmacs]) != std::string::npos;
}

void Add(PenChange* c, std::string_view s) {
  if (c->length + s.size() > sizeof c->bytes) return;  // no terminal has strings this long
  std::memcpy(c->bytes + c->length, s.data(), s.size());
  c->length += s.size();
}

// One parameter of a merged "Esc [ ... m", after a ';' unless it is the first.
void AddParam(PenChange* c, std::string_view param) {
  if (c->length > 2) Add(c, ";");
  Add(c, param);
}

void AddColourParam(const Looks& looks, uint32_t colour, bool fg, PenChange* c) {
  if (colour & kRgbColour) {
    char part[32];
    int n = std::snprintf(part, sizeof part, "%d;2;%u;%u;%u", fg ? 38 : 48, (colour >> 16) & 0xFF,
                          (colour >> 8) & 0xFF, colour & 0xFF);
    AddParam(c, {part, static_cast<size_t>(n)});
  } else {
    AddParam(c, fg ? looks.fgParams[colour & 15] : looks.bgParams[colour & 15]);
  }
}

}  // namespace

void BuildAttrLooks(const TermCaps& caps, const RenderSettings& s, bool bright, Looks* looks) {
  for (int a = 0; a < 256; ++a) {
    Look look =
        s.colour ? ColourLook(caps, s.truecolour, bright, a) : MonoLook(a, !s.colourRefused);
    look.erasable = (look.pen.flags & (kReverse | kUnderline)) == 0 &&
                    (caps.bce || (look.pen.fg == kDefaultColour && look.pen.bg == kDefaultColour));
    looks->attrs[a] = look;
  }
}

void BuildDocumentGlyphs(const CodePage* page, Looks* looks) {
  looks->page = page;
  for (int b = 0; b < 256 && page; ++b) {
    const GlyphEntry* e = page->Narrow(static_cast<uint8_t>(b));
    if (e == nullptr) continue;
    Glyph g = FieldGlyph(e->utf8, sizeof e->utf8);
    if (!looks->documentGlyphs) {
      // A glyph of code page 437 is drawn as such a glyph is (line drawing and the locale's
      // characters included); any other as its fallback.
      size_t at = 0;
      char32_t u = 0;
      const std::string_view text(e->utf8, g.length);
      const int c = DecodeUtf8(text, &at, &u) ? UnicodeToCp437(u) : -1;
      g = c >= 0 ? looks->glyphs[c] : FieldGlyph(e->fallback, 1);
    }
    g.neutral = !g.acs && g.length == 1 && g.bytes[0] == ' ';
    looks->narrow[b] = g;
  }
}

Glyph Looks::WideGlyph(const Cell& left, const Cell& right) const {
  const GlyphEntry* e = page ? page->Wide(left.ch, right.ch) : nullptr;
  if (e == nullptr || attrs[left.attr].blank) return Glyph{};
  return documentGlyphs ? FieldGlyph(e->utf8, sizeof e->utf8) : FieldGlyph(e->fallback, 2);
}

void BuildLooks(const TermCaps& caps, const RenderSettings& s, bool bright, Looks* looks) {
  looks->documentGlyphs = s.documentGlyphs;
  BuildAttrLooks(caps, s, bright, looks);
  BuildGlyphs(caps, s.unicode, looks);
  BuildSgr(caps, s, looks);
  BuildDocumentGlyphs(looks->page, looks);
}

// Flags can only be switched off by a reset, and so can a colour going back to default:
// then everything `to` has is set again; otherwise only what differs.
PenChange ChangePen(const Looks& looks, const Pen* from, const Pen& to) {
  PenChange c;
  if (from != nullptr && *from == to) return c;
  const bool reset = from == nullptr || (from->flags & ~to.flags) != 0 ||
                     (to.fg == kDefaultColour && from->fg != kDefaultColour) ||
                     (to.bg == kDefaultColour && from->bg != kDefaultColour);
  const uint8_t flags = reset ? to.flags : static_cast<uint8_t>(to.flags & ~from->flags);
  const bool fg = to.fg != kDefaultColour && (reset || to.fg != from->fg);
  const bool bg = to.bg != kDefaultColour && (reset || to.bg != from->bg);
  if (looks.mergeSgr) {
    Add(&c, "\x1b[");
    if (reset && (flags != 0 || fg || bg)) Add(&c, "0");
    for (int i = 0; i < 4; ++i)
      if ((flags & (1 << i)) && !looks.flagParams[i].empty()) AddParam(&c, looks.flagParams[i]);
    if (fg) AddColourParam(looks, to.fg, true, &c);
    if (bg) AddColourParam(looks, to.bg, false, &c);
    Add(&c, "m");
    return c;
  }
  if (reset) {
    Add(&c, looks.sgr0);
    c.endsAcs = looks.sgr0EndsAcs;
  }
  for (int i = 0; i < 4; ++i)
    if (flags & (1 << i)) Add(&c, looks.flagCaps[i]);
  if (fg) Add(&c, looks.fgCaps[to.fg & 15]);
  if (bg) Add(&c, looks.bgCaps[to.bg & 15]);
  return c;
}

}  // namespace folio
