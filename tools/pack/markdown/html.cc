// The HTML tokenizer and the character references of HTML text.
#include "markdown/html.h"

#include <cmark-gfm.h>

#include <cctype>
#include <cstdlib>

#include "document/cp437.h"

namespace folio {
namespace {

// Splits HTML into a flat run of tokens and decodes the character references in it. TokenizeHtml
// looks for each '<', has ReadTag fill in a token with raw attributes, and decodes those and the
// text between tags through HtmlReferences. Numeric references are worked out here, while named
// ones come from a table that must be filled first: Collect over the HTML, then Resolve, then
// decoding. A name not resolved by then stays as written.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAlpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool IsAlnum(char c) { return IsAlpha(c) || (c >= '0' && c <= '9'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The end (past the ';') of the reference at `amp`, as CommonMark spells one: &#1234567;
// &#x10FFFF; or &name; of up to 32 letters and digits. 0 when none starts there.
size_t ReferenceEnd(std::string_view s, size_t amp) {
  // `most` also bounds the scan, so a long run of letters after an '&' costs at most 32 steps.
  size_t i = amp + 1, digits = 0, most = 32;
  bool (*ok)(char) = IsAlnum;
  if (i < s.size() && s[i] == '#') {
    ++i;
    bool hex = i < s.size() && (s[i] | 0x20) == 'x';
    i += hex;
    most = hex ? 6 : 7;
    ok = hex ? +[](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
             : +[](char c) { return c >= '0' && c <= '9'; };
  } else if (i >= s.size() || !IsAlpha(s[i])) {
    return 0;
  }
  while (i < s.size() && ok(s[i]) && digits < most) ++i, ++digits;
  return digits > 0 && i < s.size() && s[i] == ';' ? i + 1 : 0;
}

// "&#1234;" or "&#x4D2;": the character, or U+FFFD for 0, a surrogate or past U+10FFFF.
std::string Numeric(std::string_view ref) {
  bool hex = (ref[2] | 0x20) == 'x';
  // Cuts off the "&#" or "&#x" and the ';': "&#x4D2;" has 7 characters, so 3 are taken from index
  // 3, "4D2".
  std::string digits(ref.substr(hex ? 3 : 2, ref.size() - (hex ? 4 : 3)));
  // Cannot overflow: ReferenceEnd lets through at most 7 decimal or 6 hex digits.
  unsigned long u = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
  if (u == 0 || (u >= 0xD800 && u < 0xE000) || u > 0x10FFFF) u = 0xFFFD;
  std::string text;
  AppendUtf8(static_cast<char32_t>(u), &text);
  return text;
}

// Case-blind: does `s` hold `word` at `at`?
bool HasAt(std::string_view s, size_t at, std::string_view word) {
  // Only `s` is lowered, so `word` must be in lower case already.
  if (at + word.size() > s.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (Lower(s[at + k]) != word[k]) return false;
  }
  return true;
}

// Reads the tag at `s[lt] == '<'` into `t`; the end of it, or 0 when no tag starts there.
size_t ReadTag(std::string_view s, size_t lt, HtmlToken* t) {
  size_t i = lt + 1;
  // Searches from the current `i`, so a comment's "-->" is looked for after its "!--".
  auto rest = [&](std::string_view closer) {
    size_t end = s.find(closer, i);
    return end == std::string_view::npos ? s.size() : end + closer.size();
  };
  if (HasAt(s, i, "!--")) {
    i += 3;
    return t->kind = HtmlToken::kOther, rest("-->");
  }
  if (i < s.size() && (s[i] == '!' || s[i] == '?')) return t->kind = HtmlToken::kOther, rest(">");
  t->kind = HtmlToken::kStart;
  if (i < s.size() && s[i] == '/') {
    t->kind = HtmlToken::kEnd;
    ++i;
  }
  // A '<' with no letter after it, as in "a < b", is no tag and is left to the text.
  if (i >= s.size() || !IsAlpha(s[i])) return 0;
  while (i < s.size() && (IsAlnum(s[i]) || s[i] == '-')) t->name += Lower(s[i++]);
  for (;;) {  // attributes, up to the '>'
    while (i < s.size() && (IsSpace(s[i]) || s[i] == '/')) ++i;
    if (i >= s.size()) return s.size();
    if (s[i] == '>') return i + 1;
    std::string name, value;
    while (i < s.size() && !IsSpace(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=') {
      name += Lower(s[i++]);
    }
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i < s.size() && s[i] == '=') {
      ++i;
      while (i < s.size() && IsSpace(s[i])) ++i;
      // A quoted value is taken whole, so a '>' inside it does not end the tag; an unquoted one
      // ends at a blank or '>' but keeps its '/', as in href=a/b.
      if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        size_t close = s.find(s[i], i + 1);
        if (close == std::string_view::npos) return s.size();
        value = s.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        while (i < s.size() && !IsSpace(s[i]) && s[i] != '>') value += s[i++];
      }
    }
    if (name.empty()) ++i;  // a stray '=' or quote
    t->attributes.emplace_back(std::move(name), std::move(value));
  }
}

}  // namespace

// The first of duplicate attributes wins, and an empty value looks the same as a missing
// attribute.
std::string HtmlToken::Attribute(std::string_view attribute) const {
  for (const auto& [key, value] : attributes) {
    if (key == attribute) return value;
  }
  return "";
}

void HtmlReferences::Collect(std::string_view html) {
  for (size_t amp = html.find('&'); amp != std::string_view::npos; amp = html.find('&', amp + 1)) {
    size_t end = ReferenceEnd(html, amp);
    if (end == 0 || html[amp + 1] == '#') continue;
    // A name already in the map is not queued again, even after an earlier Resolve, so the parser
    // reads each name once.
    auto [at, added] = names_.emplace(std::string(html.substr(amp, end - amp)), "");
    if (added) pending_.push_back(at->first);
  }
}

void HtmlReferences::Resolve() {
  if (pending_.empty()) return;
  std::string doc;
  // The empty line makes each name a paragraph of its own, so the document's children can be
  // matched to `pending_` by order alone.
  for (const std::string& name : pending_) doc += name + "\n\n";
  cmark_node* root = cmark_parse_document(doc.data(), doc.size(), CMARK_OPT_DEFAULT);
  auto name = pending_.begin();
  for (cmark_node* p = cmark_node_first_child(root); p && name != pending_.end();
       p = cmark_node_next(p), ++name) {
    cmark_node* text = cmark_node_first_child(p);
    const char* literal = text ? cmark_node_get_literal(text) : nullptr;
    // A literal equal to the name means the parser did not know it; its entry stays "", which
    // Decode takes as unknown.
    if (literal && *name != literal) names_[*name] = literal;
  }
  cmark_node_free(root);
  pending_.clear();
}

std::string HtmlReferences::Decode(std::string_view text) const {
  std::string out;
  size_t from = 0;
  for (size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
    size_t end = ReferenceEnd(text, amp);
    if (end == 0) continue;
    std::string_view ref = text.substr(amp, end - amp);
    std::string decoded;
    if (ref[1] == '#') {
      decoded = Numeric(ref);
    } else if (auto it = names_.find(ref); it != names_.end() && !it->second.empty()) {
      decoded = it->second;
    } else {
      // `from` does not move, so the unknown reference is copied as written with the text that
      // follows.
      continue;
    }
    out.append(text.substr(from, amp - from)).append(decoded);
    from = end;
    // The search goes on after the reference and never over decoded text: "&amp;lt;" gives "&lt;",
    // not "<".
    amp = end - 1;
  }
  return out.append(text.substr(from));
}

void TokenizeHtml(std::string_view s, const HtmlReferences& refs,
                  const std::function<void(const HtmlToken&)>& take) {
  size_t text = 0;  // where the text not yet given out starts
  size_t i = s.find('<');
  while (i != std::string_view::npos) {
    // A fresh token each time, since ReadTag appends to the name and attributes.
    HtmlToken t;
    size_t end = ReadTag(s, i, &t);
    if (end == 0) {
      i = s.find('<', i + 1);
      continue;
    }
    // Text goes out before the tag that ends it, which keeps offsets rising; Places in
    // html_tree.cc only counts forward and relies on that.
    if (i > text) take({HtmlToken::kText, "", refs.Decode(s.substr(text, i - text)), {}, text});
    t.offset = i;
    for (auto& attribute : t.attributes) attribute.second = refs.Decode(attribute.second);
    // Script and style contents are no text: skip to their end tag.
    if (t.kind == HtmlToken::kStart && (t.name == "script" || t.name == "style")) {
      size_t close = end;
      while ((close = s.find('<', close)) != std::string_view::npos &&
             !(HasAt(s, close + 1, "/") && HasAt(s, close + 2, t.name))) {
        ++close;
      }
      // Stops at the end tag's '<', so the next turn reads that tag as usual: in
      // "<script>x</script>" `end` moves from 8 to 9. Without an end tag the rest of the input is
      // dropped.
      end = close == std::string_view::npos ? s.size() : close;
    }
    take(t);
    text = end;
    i = s.find('<', end);
  }
  if (text < s.size()) take({HtmlToken::kText, "", refs.Decode(s.substr(text)), {}, text});
}

}  // namespace folio
