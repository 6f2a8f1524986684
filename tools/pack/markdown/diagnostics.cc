// The checks of a Markdown source and the places of the characters its references make.
#include "markdown/diagnostics.h"

#include <cmark-gfm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "document/codes.h"
#include "document/cp437.h"

namespace folio {
namespace {

using Kind = Diagnostic::Kind;

// Control characters beyond this many are summed up in one line, as conversion errors are.
constexpr int kMaxControlErrors = 50;

bool IsMarkupCode(uint8_t b) { return IsStyleCode(b) || b == kLinkMarker; }

std::string Hex(unsigned u) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", u);
  return buf;
}

// Reports each markup code of `text`; `at(i)` is the position of byte i.
template <typename At>
void CheckControls(std::string_view text, At at, std::vector<Diagnostic>* diags) {
  int found = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<uint8_t>(text[i]);
    if (!IsMarkupCode(b)) continue;
    if (++found <= kMaxControlErrors) {
      diags->push_back({Diagnostic::Severity::kError, at(i),
                        "control character " + Hex(b) + " has no meaning in Markdown",
                        Kind::kControl, b});
    } else if (found == kMaxControlErrors + 1) {
      diags->push_back({Diagnostic::Severity::kError, at(i),
                        "too many control characters; the rest are not reported"});
    }
  }
}

// The character references of a source: where each stands, by the text it stands for.
// Numeric ones are decoded here as the parser decodes them; named ones are read by the
// parser, every distinct name once, in one document, so that finding them costs one pass.
class References {
 public:
  explicit References(std::string_view s) : s_(s) {
    lineStarts_.push_back(0);
    std::map<std::string, std::vector<size_t>> named;
    int column = 1;
    for (size_t i = 0; i < s.size(); ++i) {
      int here = column;
      column = s[i] == '\n' ? 1 : column + ((s[i] & 0xC0) != 0x80);
      if (s[i] == '\n') lineStarts_.push_back(i + 1);
      if (s[i] != '&') continue;
      size_t end = ReferenceEnd(i);
      if (end == 0) continue;
      columns_.emplace_back(i, here);
      if (s[i + 1] == '#') {
        byText_[Numeric(s.substr(i + 2, end - i - 3))].push_back(i);
      } else {
        named[std::string(s.substr(i, end - i))].push_back(i);
      }
    }
    ReadNames(named);
  }

  // The position of the first reference to `text` from line `line` on and past `*from`,
  // which then moves past it; false when there is none.
  bool Find(const std::string& text, int line, size_t* from, SourcePos* pos) const {
    auto it = byText_.find(text);
    if (it == byText_.end() || line < 1 || static_cast<size_t>(line) > lineStarts_.size())
      return false;
    // The text may show a character twice (a heading in the contents too): past the
    // references found, the first one from the line is taken again.
    size_t lineStart = lineStarts_[static_cast<size_t>(line) - 1];
    auto at = std::lower_bound(it->second.begin(), it->second.end(), std::max(lineStart, *from));
    if (at == it->second.end())
      at = std::lower_bound(it->second.begin(), it->second.end(), lineStart);
    if (at == it->second.end()) return false;
    *from = *at + 1;
    auto next = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), *at);
    pos->line = static_cast<int>(next - lineStarts_.begin());
    pos->column =
        std::lower_bound(columns_.begin(), columns_.end(), std::make_pair(*at, 0))->second;
    return true;
  }

 private:
  static bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  }

  // The end (past the ';') of the reference at `amp`, as CommonMark spells one: &#1234567;
  // &#x10FFFF; or &name; of up to 32 letters and digits. 0 when none starts there.
  size_t ReferenceEnd(size_t amp) const {
    size_t i = amp + 1;
    size_t digits = 0, most = 32;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    bool (*ok)(char) = IsAlnum;
    if (i < s_.size() && s_[i] == '#') {
      ++i;
      bool hex = i < s_.size() && (s_[i] | 0x20) == 'x';
      i += hex;
      most = hex ? 6 : 7;
      ok = hex ? +[](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
               : +[](char c) { return c >= '0' && c <= '9'; };
    } else if (i >= s_.size() || isDigit(s_[i])) {
      return 0;
    }
    while (i < s_.size() && ok(s_[i]) && digits < most) ++i, ++digits;
    return digits > 0 && i < s_.size() && s_[i] == ';' ? i + 1 : 0;
  }

  // "1234" or "x4D2": the character, or U+FFFD for 0, a surrogate or past U+10FFFF.
  static std::string Numeric(std::string_view digits) {
    bool hex = (digits[0] | 0x20) == 'x';
    unsigned long u = std::strtoul(std::string(digits.substr(hex)).c_str(), nullptr, hex ? 16 : 10);
    if (u == 0 || (u >= 0xD800 && u < 0xE000) || u > 0x10FFFF) u = 0xFFFD;
    std::string text;
    AppendUtf8(static_cast<char32_t>(u), &text);
    return text;
  }

  void ReadNames(const std::map<std::string, std::vector<size_t>>& named) {
    if (named.empty()) return;
    std::string doc;
    for (const auto& [name, at] : named) doc += name + "\n\n";
    cmark_node* root = cmark_parse_document(doc.data(), doc.size(), CMARK_OPT_DEFAULT);
    auto it = named.begin();
    for (cmark_node* p = cmark_node_first_child(root); p && it != named.end();
         p = cmark_node_next(p), ++it) {
      cmark_node* text = cmark_node_first_child(p);
      const char* literal = text ? cmark_node_get_literal(text) : nullptr;
      if (literal && it->first != literal) {
        std::vector<size_t>& to = byText_[literal];
        to.insert(to.end(), it->second.begin(), it->second.end());
        std::sort(to.begin(), to.end());
      }
    }
    cmark_node_free(root);
  }

  std::string_view s_;
  std::vector<size_t> lineStarts_;
  std::vector<std::pair<size_t, int>> columns_;  // each reference's offset and column, in order
  std::map<std::string, std::vector<size_t>> byText_;  // offsets of the '&', in order
};

}  // namespace

void CheckMarkdownSource(std::string_view markdown, std::vector<Diagnostic>* diags,
                         TextChanges* changes, bool classic) {
  SourcedText checked;
  size_t first = diags->size();
  ConvertInput(markdown, EncodeOptions{}, &checked, diags, changes);
  if (!classic) {
    // Characters without a code page 437 glyph make an extended document, which the
    // encoder decides on: here only the faults of the source itself count.
    diags->erase(std::remove_if(diags->begin() + static_cast<std::ptrdiff_t>(first), diags->end(),
                                [](const Diagnostic& d) {
                                  return d.kind != Kind::kInvalidUtf8 && d.kind != Kind::kControl;
                                }),
                 diags->end());
    changes->transliterated = 0;
  }
  for (size_t i = first; i < diags->size(); ++i) ForMarkdown(&(*diags)[i]);
  // The converter passes the markup codes through: each one's place, counted up to it.
  SourcePos pos;
  size_t counted = 0;
  CheckControls(
      markdown,
      [&](size_t i) {
        for (; counted < i; ++counted) {
          auto b = static_cast<unsigned char>(markdown[counted]);
          if (b == '\n') {
            ++pos.line;
            pos.column = 1;
          } else if ((b & 0xC0) != 0x80) {
            ++pos.column;
          }
        }
        return pos;
      },
      diags);
}

void CheckRenderedControls(std::string_view text, SourcePos pos, std::vector<Diagnostic>* diags) {
  CheckControls(
      text, [&](size_t) { return pos; }, diags);
}

void ForMarkdown(Diagnostic* d) {
  if (d->kind == Kind::kInvalidUtf8) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(d->character));
    d->message = std::string("invalid UTF-8 (byte ") + buf +
                 "); convert the file to UTF-8: Markdown is read as UTF-8";
  } else if (d->kind == Kind::kMarkupGlyph) {
    int byte = UnicodeToCp437(d->character);
    d->severity = Diagnostic::Severity::kError;
    d->message = QuotedCharacter(d->character) + " is byte " + std::to_string(byte) + ", " +
                 MarkupByteName(static_cast<uint8_t>(byte)) +
                 ": a reader would take it as markup, so it cannot be shown (further ones not "
                 "reported)";
  }
}

void PlaceReferences(std::string_view markdown, std::vector<Diagnostic>* diags) {
  auto placed = [](const Diagnostic& d) {
    return d.pos.line >= 1 &&
           (d.kind == Kind::kControl || d.kind == Kind::kNoGlyph || d.kind == Kind::kMarkupGlyph);
  };
  if (std::none_of(diags->begin(), diags->end(), placed)) return;
  References refs(markdown);
  std::map<std::string, size_t> from;  // by character: past the last reference found
  for (Diagnostic& d : *diags) {
    if (!placed(d)) continue;
    std::string text;
    AppendUtf8(d.character, &text);
    refs.Find(text, d.pos.line, &from[text], &d.pos);
  }
}

}  // namespace folio
