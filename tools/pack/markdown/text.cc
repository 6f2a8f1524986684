// Reflowing rendered Markdown text and writing it as markup with balanced style tags.
#include "markdown/text.h"

#include "document/cp437.h"
#include "encode/typography.h"

namespace folio {
namespace {

// The glyphs of one character: itself, or the characters that stand in for typography
// code page 437 has no glyph for (so that widths are the reader's); a character with no
// stand-in is kept for the encoder to report.
void AppendChar(char32_t u, std::string_view utf8, uint8_t style, bool fixed, TextUnits* out) {
  bool blank = u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == '\v';
  const Transliteration* t = nullptr;
  if (!blank && UnicodeToCp437(u) < 0 && u >= 0x20) t = Transliterate(u);
  if (t && t->kind == Typography::kSpace) blank = true;
  if (blank) {
    out->push_back({fixed ? TextUnit::kChar : TextUnit::kSpace, style, " "});
  } else if (t) {
    for (char c : t->text) {
      std::string glyph;
      AppendUtf8(Cp437ToUnicode(static_cast<uint8_t>(c)), &glyph);
      out->push_back({TextUnit::kChar, style, glyph});
    }
  } else {
    out->push_back({TextUnit::kChar, style, std::string(utf8)});
  }
}

void AppendGlyphs(std::string_view utf8, uint8_t style, bool fixed, TextUnits* out) {
  size_t i = 0;
  while (i < utf8.size()) {
    size_t start = i;
    char32_t u;
    if (!DecodeUtf8(utf8, &i, &u)) u = 0xFFFD;
    AppendChar(u, utf8.substr(start, i - start), style, fixed, out);
  }
}

// Letters of the scripts code page 437 can show; anything else non-ASCII is a symbol.
bool IsLetter(char32_t u) {
  return u == 0xAA || u == 0xB5 || u == 0xBA ||
         (u >= 0xC0 && u <= 0x24F && u != 0xD7 && u != 0xF7) || (u >= 0x370 && u <= 0x3FF) ||
         (u >= 0x400 && u <= 0x4FF);
}

char32_t ToLower(char32_t u) {
  if (u >= 'A' && u <= 'Z') return u + 32;
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return u + 32;
  if (u >= 0x391 && u <= 0x3AB && u != 0x3A2) return u + 32;
  return u;
}

// Opens the tags of `style` that `open` lacks, or closes them all and opens `style` afresh:
// the screen ends emphasis at any closing tag, so an inner tag is never closed alone.
void SwitchStyle(uint8_t style, uint8_t* open, std::string* out) {
  if ((style & *open) != *open) {
    if (*open & kEmphasis) *out += "{/i}";
    if (*open & kStrong) *out += "{/b}";
    *open = 0;
  }
  if ((style & kStrong) && !(*open & kStrong)) *out += "{b}";
  if ((style & kEmphasis) && !(*open & kEmphasis)) *out += "{i}";
  *open = style;
}

// Closing punctuation, which never starts a line: the break point before it holds.
bool IsClosing(const TextUnit& c) {
  return c.kind == TextUnit::kChar && c.text.size() == 1 &&
         std::string_view(".,;:!?)]}%").find(c.text[0]) != std::string_view::npos;
}

// Makes each run of break points in `g` that comes before closing punctuation one blank
// that does not break, in place (the text only shrinks).
void KeepClosingPunctuation(TextUnits* g) {
  TextUnits& u = *g;
  size_t to = 0;
  for (size_t i = 0; i < u.size();) {
    if (u[i].kind != TextUnit::kSpace) {
      if (to != i) u[to] = std::move(u[i]);
      ++to, ++i;
      continue;
    }
    size_t next = i;  // past the run of break points
    while (next < u.size() && u[next].kind == TextUnit::kSpace) ++next;
    if (next < u.size() && IsClosing(u[next]) && to > 0 && u[to - 1].kind == TextUnit::kChar) {
      u[to++] = {TextUnit::kChar, u[i].style, " "};
    } else {
      for (; i < next; ++i, ++to) {
        if (to != i) u[to] = std::move(u[i]);
      }
    }
    i = next;
  }
  u.resize(to);
}

// Where the part of the word g[from, end) that fits `room` columns ends: just after its
// last '/', '?', '&', '#' or '-' within them, as an address breaks, or at the edge when it
// has none. At least one character is taken.
size_t BreakWithin(const TextUnits& g, size_t from, size_t end, int room) {
  size_t edge = from, after = 0;
  int columns = 0;
  for (; edge < end && (g[edge].kind != TextUnit::kChar || columns < room); ++edge) {
    if (g[edge].kind != TextUnit::kChar) continue;
    ++columns;
    std::string_view t = g[edge].text;
    if (t.size() == 1 && std::string_view("/?&#-").find(t[0]) != std::string_view::npos)
      after = edge + 1;
  }
  if (after > from) return after;
  return edge > from ? edge : from + 1;
}

}  // namespace

void AppendText(std::string_view utf8, uint8_t style, TextUnits* out) {
  AppendGlyphs(utf8, style, false, out);
}

void AppendFixed(std::string_view utf8, uint8_t style, TextUnits* out) {
  AppendGlyphs(utf8, style, true, out);
}

void AppendRaw(std::string markup, TextUnits* out) {
  out->push_back({TextUnit::kRaw, 0, std::move(markup)});
}

int Width(const TextUnits& g) {
  int w = 0;
  for (const TextUnit& c : g) w += c.kind == TextUnit::kChar || c.kind == TextUnit::kSpace;
  return w;
}

std::string PlainText(const TextUnits& g) {
  std::string s;
  for (const TextUnit& c : g) {
    if (c.kind == TextUnit::kChar || c.kind == TextUnit::kSpace) s += c.text;
  }
  return s;
}

std::vector<TextUnits> Wrap(TextUnits g, int width) {
  KeepClosingPunctuation(&g);
  std::vector<TextUnits> lines(1);
  int column = 0;      // columns in the current line
  bool blank = false;  // a break point waits to become a blank before the next word
  uint8_t blankStyle = 0;
  size_t i = 0;
  auto newLine = [&] {
    lines.emplace_back();
    column = 0;
    blank = false;
  };
  while (i < g.size()) {
    if (g[i].kind == TextUnit::kBreak) {
      newLine();
      ++i;
      continue;
    }
    if (g[i].kind == TextUnit::kSpace) {
      blank = column > 0;
      blankStyle = g[i].style;
      ++i;
      continue;
    }
    size_t end = i;  // the word: everything up to the next break point
    int w = 0;
    while (end < g.size() && g[end].kind != TextUnit::kSpace && g[end].kind != TextUnit::kBreak) {
      w += g[end].kind == TextUnit::kChar;
      ++end;
    }
    if (column > 0 && column + blank + w > width) newLine();
    if (blank) {
      lines.back().push_back({TextUnit::kChar, blankStyle, " "});
      ++column;
      blank = false;
    }
    // A word wider than the line is broken where an address may break, else at the edge.
    while (column + w > width) {
      size_t cut = BreakWithin(g, i, end, width - column);
      for (; i < cut; ++i) {
        w -= g[i].kind == TextUnit::kChar;
        lines.back().push_back(std::move(g[i]));
      }
      newLine();
    }
    for (; i < end; ++i) {
      column += g[i].kind == TextUnit::kChar;
      lines.back().push_back(std::move(g[i]));
    }
  }
  return lines;
}

std::string EmitMarkup(const TextUnits& line) {
  std::string out;
  uint8_t open = 0;
  for (const TextUnit& c : line) {
    if (c.kind == TextUnit::kRaw) {
      out += c.text;
      continue;
    }
    SwitchStyle(c.style, &open, &out);
    if (c.text == "{" || c.text == "}") out += c.text;
    out += c.text;
  }
  SwitchStyle(0, &open, &out);
  return out;
}

std::string HeadingSlug(std::string_view text) {
  std::string slug;
  size_t i = 0;
  while (i < text.size()) {
    char32_t u;
    if (!DecodeUtf8(text, &i, &u)) continue;
    u = ToLower(u);
    if (u == ' ') {
      slug += '-';
    } else if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_' ||
               IsLetter(u)) {
      AppendUtf8(u, &slug);
    }
  }
  return slug;
}

}  // namespace folio
