// Expansion of the readable markup into style codes and links, with anchors resolved.
#include "encode/markup.h"

#include <algorithm>
#include <map>
#include <string>

#include "document/cp437.h"

namespace folio {
namespace {

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

bool IsAllDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsName(std::string_view s) {
  for (char c : s) {
    if (!IsNameChar(c)) return false;
  }
  return !s.empty() && !IsAllDigits(s);
}

// The style tags in pairs, the opening one first: bold, underline, italic.
struct StyleTag {
  std::string_view tag;
  uint8_t code;
};
constexpr StyleTag kStyles[] = {{"b", kBoldOn},        {"/b", kBoldOff}, {"u", kUnderlineOn},
                                {"/u", kUnderlineOff}, {"i", kItalicOn}, {"/i", kItalicOff}};

// The code each style tag stands for; 0 when `tag` is not a style tag.
uint8_t StyleCode(std::string_view tag) {
  for (auto& s : kStyles) {
    if (s.tag == tag) return s.code;
  }
  return 0;
}

// Which of bold, underline and italic a style code belongs to (its pair in kStyles), and
// whether it opens it.
struct StyleKind {
  int kind;
  bool opens;
};
StyleKind KindOf(uint8_t code) {
  int i = 0;
  while (kStyles[i].code != code) ++i;
  return {i / 2, i % 2 == 0};
}

// Warns about style tags that do not pair up on their line: a tag left open colours the
// rows after it, and a closing tag with nothing to close is a typo.
struct StyleBalance {
  static std::string Shown(int kind, bool opens) {
    return "'{" + std::string(kStyles[kind * 2 + (opens ? 0 : 1)].tag) + "}'";
  }
  bool open[3] = {};
  SourcePos openedAt[3];

  void Tag(uint8_t code, SourcePos pos, std::vector<Diagnostic>* diags) {
    StyleKind k = KindOf(code);
    if (k.opens) {
      if (!open[k.kind]) openedAt[k.kind] = pos;
      open[k.kind] = true;
    } else if (open[k.kind]) {
      open[k.kind] = false;
    } else {
      diags->push_back(
          {Diagnostic::Severity::kWarning, pos,
           Shown(k.kind, false) + " closes no " + Shown(k.kind, true) + " on its line"});
    }
  }
  void EndOfLine(std::vector<Diagnostic>* diags) {
    for (int k = 0; k < 3; ++k) {
      if (!open[k]) continue;
      diags->push_back({Diagnostic::Severity::kWarning, openedAt[k],
                        Shown(k, true) + " is not closed on its line: the highlight runs on " +
                            "into the rows after it"});
      open[k] = false;
    }
  }
};

std::string Where(SourcePos p) { return std::to_string(p.line) + ":" + std::to_string(p.column); }

// Lays out the markup into a MarkupLayout: the characters, and each tag as what it makes.
struct MarkupLayer {
  MarkupLayout* out;
  std::vector<Diagnostic>* diags;
  std::map<std::string, SourcePos, std::less<>> defined;  // the anchors so far
  struct LinkEnd {
    size_t at;  // index in the laid-out text just after the link's digits (or its marker)
    SourcePos pos;
    std::string shown;
  };
  std::vector<LinkEnd> linkEnds;
  StyleBalance styles;

  void Error(SourcePos pos, std::string message) {
    diags->push_back({Diagnostic::Severity::kError, pos, std::move(message)});
  }

  // The tag between braces, `tag`, found at `pos`.
  void Tag(std::string_view tag, SourcePos pos, bool inTitle) {
    SourcedText& laid = out->text;
    std::string shown = "'{" + Cp437ToUtf8(tag) + "}'";
    if (tag == "tab") {  // a TAB byte as the block means it: 8 blanks, no tab stop
      laid.Append(kTab, pos);
      return;
    }
    if (inTitle) {
      Error(pos, shown + " on the title line: the title carries no markup");
      return;
    }
    if (uint8_t code = StyleCode(tag)) {
      laid.Append(code, pos);
      styles.Tag(code, pos, diags);
    } else if (tag.substr(0, 1) == "#") {
      Anchor(tag.substr(1), pos, shown);
    } else if (tag.substr(0, 5) == "link " || tag == "link") {
      std::string_view target = tag.substr(4);
      while (!target.empty() && target.front() == ' ') target.remove_prefix(1);
      while (!target.empty() && target.back() == ' ') target.remove_suffix(1);
      if (IsAllDigits(target)) {
        laid.Append(kLinkMarker, pos);
        for (char d : target) laid.Append(static_cast<uint8_t>(d), pos);
        linkEnds.push_back({laid.bytes.size(), pos, shown});
      } else if (IsName(target)) {
        out->named.push_back({laid.bytes.size(), std::string(target), pos});
        laid.Append(kLinkMarker, pos);
        linkEnds.push_back({laid.bytes.size(), pos, shown});
      } else {
        Error(pos, shown +
                       ": a link needs a line number or an anchor name, as in "
                       "{link 120} or {link usage}");
      }
    } else {
      Error(pos, "unknown markup " + shown + ": write '{{' for a brace");
    }
  }

  void Anchor(std::string_view name, SourcePos pos, const std::string& shown) {
    if (!IsName(name)) {
      Error(pos, "bad anchor " + shown +
                     ": a name is letters, digits, '-', '_' and '.', and not only digits");
    } else if (auto it = defined.find(name); it != defined.end()) {
      Error(pos, "anchor '" + std::string(name) + "' is already defined at " + Where(it->second));
    } else {
      defined.emplace(std::string(name), pos);
      out->anchors.push_back({std::string(name), out->text.bytes.size()});
    }
  }

  // The reader takes every digit after a link marker as the line number, so a digit right
  // after a link (anchors take no room) would join it.
  void CheckLinkEnds() {
    const std::string& laid = out->text.bytes;
    for (const LinkEnd& end : linkEnds) {
      if (end.at < laid.size() && IsDigit(static_cast<uint8_t>(laid[end.at]))) {
        Error(end.pos, end.shown +
                           " is followed directly by a digit, which would join its line number: "
                           "put a space or a style tag between them");
      }
    }
  }
};

}  // namespace

std::string_view StyleTagName(uint8_t code) {
  for (auto& s : kStyles) {
    if (s.code == code) return s.tag;
  }
  return {};
}

void LayOutMarkup(const SourcedText& in, MarkupLayout* out, std::vector<Diagnostic>* diags) {
  const std::string& s = in.bytes;
  bool hasTitle = !s.empty() && IsTitleMarker(static_cast<uint8_t>(s[0]));
  int crs = 0;  // line ends passed so far
  MarkupLayer layer{out, diags};
  SourcedText& laid = out->text;
  // No tag lays out longer than it is written, so the text never outgrows its input: one
  // buffer of that size, in place of a doubling one and a copy to shrink it.
  laid.bytes.reserve(s.size());

  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    SourcePos pos = in.source[i];
    if (c == '}') {
      if (i + 1 < s.size() && s[i + 1] == '}') {
        laid.Append('}', pos);
        i += 2;
      } else {
        layer.Error(pos, "a lone '}': write '}}' for a brace");
        ++i;
      }
      continue;
    }
    if (c != '{') {
      if (c == static_cast<char>(kCR)) {
        ++crs;
        layer.styles.EndOfLine(diags);
      }
      laid.Append(static_cast<uint8_t>(c), pos);
      ++i;
      continue;
    }
    if (i + 1 < s.size() && s[i + 1] == '{') {
      laid.Append('{', pos);
      i += 2;
      continue;
    }
    size_t close = i + 1;
    while (close < s.size() && s[close] != '}' && s[close] != '{' &&
           s[close] != static_cast<char>(kCR)) {
      ++close;
    }
    if (close >= s.size() || s[close] != '}') {
      layer.Error(pos, "'{' without its '}' on the same line: write '{{' for a brace");
      ++i;
      continue;
    }
    layer.Tag(std::string_view(s.data() + i + 1, close - i - 1), pos, hasTitle && crs == 0);
    i = close + 1;
  }

  // Markup that takes no room before a title marker would make that line the title line
  // unseen.
  if (!hasTitle && !laid.bytes.empty() && IsTitleMarker(static_cast<uint8_t>(laid.bytes[0]))) {
    layer.Error(in.source[0], "markup before the title marker: '" + laid.bytes.substr(0, 1) +
                                  "' must be the first character of the text");
  }
  layer.CheckLinkEnds();
}

std::vector<size_t*> MarkupLayout::Places() {
  std::vector<size_t*> places;
  places.reserve(anchors.size() + named.size());
  for (Anchor& a : anchors) places.push_back(&a.at);
  for (NamedLink& link : named) places.push_back(&link.at);
  std::stable_sort(places.begin(), places.end(), [](size_t* a, size_t* b) { return *a < *b; });
  return places;
}

void ResolveLinks(const MarkupLayout& layout, SourcedText* out, std::vector<Diagnostic>* diags) {
  const SourcedText& laid = layout.text;
  const std::string& s = laid.bytes;
  // The line the reader gives the text at each anchor: line ends before it, the title's not.
  bool hasTitle = !s.empty() && IsTitleMarker(static_cast<uint8_t>(s[0]));
  std::map<std::string_view, int> lines;
  size_t counted = 0;
  int crs = 0;
  for (const MarkupLayout::Anchor& a : layout.anchors) {  // in text order
    for (; counted < a.at && counted < s.size(); ++counted)
      crs += s[counted] == static_cast<char>(kCR);
    lines.emplace(a.name, crs + (hasTitle ? 0 : 1));
  }

  // Put the line numbers of the anchors behind the markers of the named links.
  out->ReserveLike(laid);
  size_t from = 0;
  for (const MarkupLayout::NamedLink& link : layout.named) {
    for (; from <= link.at; ++from) out->Append(s[from], laid.source[from]);
    auto it = lines.find(link.name);
    if (it == lines.end()) {
      diags->push_back({Diagnostic::Severity::kError, link.pos,
                        "link to the unknown anchor '" + link.name + "'"});
      out->bytes.pop_back();  // the marker: a link that cannot be resolved is left out
      out->source.pop_back();
      continue;
    }
    for (char d : std::to_string(it->second)) out->Append(static_cast<uint8_t>(d), link.pos);
  }
  for (; from < s.size(); ++from) out->Append(s[from], laid.source[from]);
}

}  // namespace folio
