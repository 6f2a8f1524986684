// Unicode through utf8proc: normalisation, widths, categories, case and fallbacks.
#include "encode/unicode.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "document/cp437.h"
#include "encode/typography.h"

namespace folio {
namespace {

constexpr char32_t kJoiner = 0x200D;
constexpr char32_t kReplacement = '?';

bool IsSelector(char32_t u) {
  return (u >= 0xFE00 && u <= 0xFE0F) || (u >= 0xE0100 && u <= 0xE01EF);
}

// Skin tones and the tag characters of subdivision flags: part of the emoji before them.
bool IsEmojiPart(char32_t u) {
  return (u >= 0x1F3FB && u <= 0x1F3FF) || (u >= 0xE0020 && u <= 0xE007F);
}

// The Brahmic scripts of South and South-East Asia, Tibetan and Mongolian: their letters
// join into clusters that one cell per character cannot show.
bool NeedsShaping(char32_t u) {
  return (u >= 0x0900 && u <= 0x0DFF) || (u >= 0x0F00 && u <= 0x0FFF) ||
         (u >= 0x1000 && u <= 0x109F) || (u >= 0x1780 && u <= 0x18AF) ||
         (u >= 0xA8E0 && u <= 0xA8FF);
}

const char* Rule(Unshowable k) {
  switch (k) {
    case Unshowable::kCombining:
      return "combining marks without a precomposed form dropped";
    case Unshowable::kJoined:
      return "joined emoji shown by their first one (the rest dropped)";
    case Unshowable::kSelector:
      return "variation selectors dropped";
    case Unshowable::kZeroWidth:
      return "zero-width characters dropped";
    case Unshowable::kRightToLeft:
      return "right-to-left characters shown as '?' (a terminal cell cannot show them)";
    case Unshowable::kShaping:
      return "characters of scripts that need shaping shown as '?'";
    case Unshowable::kUnassigned:
      return "unassigned code points shown as '?'";
  }
  return "";
}

// What becomes of `u` (not ASCII): 0 for a character shown as it is, else its kind.
int Classify(char32_t u, int* width) {
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(u));
  *width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(u));
  if (IsSelector(u)) return 1 + static_cast<int>(Unshowable::kSelector);
  if (IsEmojiPart(u)) return 1 + static_cast<int>(Unshowable::kJoined);
  if (p->category == UTF8PROC_CATEGORY_CC) return 0;  // the encoder reports controls
  if (p->category == UTF8PROC_CATEGORY_CN) return 1 + static_cast<int>(Unshowable::kUnassigned);
  if (p->bidi_class == UTF8PROC_BIDI_CLASS_R || p->bidi_class == UTF8PROC_BIDI_CLASS_AL)
    return 1 + static_cast<int>(Unshowable::kRightToLeft);
  if (NeedsShaping(u) || p->category == UTF8PROC_CATEGORY_MC)
    return 1 + static_cast<int>(Unshowable::kShaping);
  if (p->category == UTF8PROC_CATEGORY_MN || p->category == UTF8PROC_CATEGORY_ME)
    return 1 + static_cast<int>(Unshowable::kCombining);
  if (*width == 0) return 1 + static_cast<int>(Unshowable::kZeroWidth);
  return 0;
}

// Letters whose plain form is no decomposition of theirs.
char PlainLetter(char32_t u) {
  static constexpr std::pair<char32_t, char> kLetters[] = {
      {U'ø', 'o'}, {U'Ø', 'O'}, {U'ł', 'l'}, {U'Ł', 'L'}, {U'đ', 'd'}, {U'Đ', 'D'}, {U'ß', 's'},
      {U'æ', 'a'}, {U'Æ', 'A'}, {U'œ', 'o'}, {U'Œ', 'O'}, {U'þ', 't'}, {U'Þ', 'T'}, {U'ð', 'd'},
      {U'ı', 'i'}, {U'ħ', 'h'}, {U'Ħ', 'H'}, {U'ŧ', 't'}, {U'ŋ', 'n'}, {U'Ŋ', 'N'}, {U'←', '<'},
      {U'→', '>'}, {U'↑', '^'}, {U'↓', 'v'}, {U'✓', 'v'}, {U'✔', 'v'}, {U'✗', 'x'}, {U'✘', 'x'}};
  for (const auto& [letter, plain] : kLetters)
    if (letter == u) return plain;
  return 0;
}

// The one ASCII character that best stands for `u` in a single column.
char NarrowFallback(char32_t u) {
  utf8proc_int32_t parts[18];
  int boundclass = 0;
  const utf8proc_ssize_t n = utf8proc_decompose_char(
      static_cast<utf8proc_int32_t>(u), parts, 18,
      static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT), &boundclass);
  if (n > 0 && parts[0] >= 32 && parts[0] < 127) return static_cast<char>(parts[0]);
  if (char plain = PlainLetter(u)) return plain;
  if (const Transliteration* t = Transliterate(u)) {
    if (!t->text.empty() && t->text[0] >= 32 && t->text[0] < 127) return t->text[0];
  }
  if (u >= 0x2500 && u <= 0x257F) {  // box drawing: its direction
    const bool across = u <= 0x2501 || u == 0x2504 || u == 0x2505 || u == 0x2508 || u == 0x2509 ||
                        u == 0x254C || u == 0x254D || u == 0x2550;
    const bool down = u == 0x2502 || u == 0x2503 || u == 0x2506 || u == 0x2507 || u == 0x250A ||
                      u == 0x250B || u == 0x254E || u == 0x254F || u == 0x2551;
    return across ? '-' : down ? '|' : '+';
  }
  if (u >= 0x2580 && u <= 0x259F) return '#';  // block elements
  return static_cast<char>(kReplacement);
}

}  // namespace

std::string NormalizeNfc(std::string_view in) {
  // A line end is a character that nothing composes with nor reorders across, so the text
  // is normalised a piece at a time, each ending with one: utf8proc takes four bytes for
  // each character of what it is given. A piece of ASCII stays as it is.
  constexpr size_t kPiece = size_t{1} << 16;
  std::string s;
  s.reserve(in.size());
  for (size_t at = 0; at < in.size();) {
    size_t end = in.size() - at <= kPiece ? in.size() : in.find('\n', at + kPiece);
    end = end == std::string_view::npos ? in.size() : end + 1;
    const std::string_view piece = in.substr(at, end - at);
    at = end;
    if (std::all_of(piece.begin(), piece.end(), [](char c) { return (c & 0x80) == 0; })) {
      s.append(piece);
      continue;
    }
    utf8proc_uint8_t* out = nullptr;
    const utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(piece.data()),
                     static_cast<utf8proc_ssize_t>(piece.size()), &out,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (n < 0) return std::string(in);
    s.append(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
    std::free(out);
  }
  return s;
}

void PrepareCellText(std::string_view in, int firstLine, CellText* out,
                     std::vector<Diagnostic>* diags) {
  struct Use {
    int count = 0;
    int line = 0;
  };
  std::array<Use, kUnshowableKinds> uses{};
  int line = firstLine;
  bool joinNext = false;
  out->text.reserve(out->text.size() + in.size());
  for (size_t i = 0; i < in.size();) {
    const size_t start = i;
    char32_t u;
    if (!DecodeUtf8(in, &i, &u) || u < 0x80) {
      out->text.append(in.substr(start, i - start));  // faults are the encoder's to report
      if (u == '\n' || (u == '\r' && (i == in.size() || in[i] != '\n'))) ++line;
      joinNext = false;
      continue;
    }
    int width = 1;
    int kind = Classify(u, &width);
    if (u == kJoiner || joinNext) kind = 1 + static_cast<int>(Unshowable::kJoined);
    joinNext = u == kJoiner;
    if (kind == 0) {
      out->text.append(in.substr(start, i - start));
      if (UnicodeToCp437(u) < 0) ++out->outside437;
      if (utf8proc_category(static_cast<utf8proc_int32_t>(u)) != UTF8PROC_CATEGORY_CC)
        out->characters[u] = width == 2 ? 2 : 1;
      continue;
    }
    const auto k = static_cast<Unshowable>(kind - 1);
    Use& use = uses[kind - 1];
    if (use.count++ == 0) use.line = line;
    ++out->outside437;
    if (k >= Unshowable::kRightToLeft) out->text += static_cast<char>(kReplacement);
  }
  for (int k = 0; k < kUnshowableKinds; ++k) {
    const Use& use = uses[k];
    if (use.count == 0) continue;
    Diagnostic d;
    d.severity = Diagnostic::Severity::kWarning;
    d.pos = {use.line, 1};
    d.message = std::string(Rule(static_cast<Unshowable>(k))) + " (" + std::to_string(use.count) +
                (use.count == 1 ? " in all)" : " in all, the first on this line)");
    diags->push_back(std::move(d));
  }
}

PageChar DescribeChar(char32_t u, int width) {
  PageChar c;
  c.u = u;
  c.width = width;
  const char plain = NarrowFallback(u);
  c.fallback = width == 2 ? (plain == kReplacement ? std::string("??") : std::string{plain, ' '})
                          : std::string(1, plain);
  const auto upper = static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(u)));
  const auto lower = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(u)));
  c.other = upper != u ? upper : lower != u ? lower : 0;
  return c;
}

}  // namespace folio
