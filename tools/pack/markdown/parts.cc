// Composing and parsing the parts of a Markdown document.
#include "markdown/parts.h"

#include <algorithm>
#include <set>

namespace folio {
namespace {

// The footnotes that `text` may refer to: each "[^label]" whose label is one of `keys`.
void Referred(std::string_view text, const std::map<std::string, size_t>& keys,
              std::set<size_t>* found) {
  for (size_t at = text.find("[^"); at != std::string_view::npos; at = text.find("[^", at + 2)) {
    size_t end = text.find(']', at + 2);
    if (end == std::string_view::npos) return;
    if (auto it = keys.find(FootnoteKey(text.substr(at + 2, end - at - 2))); it != keys.end())
      found->insert(it->second);
  }
}

// Whether the parser put `n` in the lines before the part's text (a node it makes itself,
// as the table extension does for a paragraph before a table, has no line).
bool InPrelude(cmark_node* n, int preludeLines) {
  int line = cmark_node_get_start_line(n);
  return line > 0 && line <= preludeLines;
}

// The lines of `s` as the parser counts them: each ends with LF, CR LF or CR, or with the
// end of `s`.
int Lines(std::string_view s) {
  int lines = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    lines += s[i] == '\n' || s[i] == '\r' || i + 1 == s.size();
  }
  return lines;
}

}  // namespace

std::string FootnoteKey(std::string_view label) {
  std::string key;
  bool blank = false;
  for (char c : label) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      blank = !key.empty();
      continue;
    }
    if (blank) key += ' ';
    blank = false;
    key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

ParsedPart::Composition ParsedPart::Compose(const MarkdownParts& parts, const PartPlan& plan) {
  Composition c;
  if (parts.whole) {
    c.segments = {{1, plan.chunk.firstLine}};
    return c;
  }
  const std::vector<MarkdownFootnote>& notes = parts.split.footnotes;
  struct Range {
    size_t begin, end;
    int firstLine;
    bool open = false;  // a footnote that ends in code or HTML: no blank line after it
  };
  std::vector<Range> texts;
  std::vector<size_t> own;
  const bool duplicate = plan.duplicate != SIZE_MAX;
  if (plan.IsNotes()) {
    own = plan.notes;
    for (size_t d : own)
      texts.push_back({notes[d].begin, notes[d].end, notes[d].firstLine, notes[d].open});
  } else if (duplicate) {
    // Read as the first definition of its label, whose references are its references.
    const MarkdownFootnote& f = parts.split.duplicates[plan.duplicate];
    texts.push_back({f.begin, f.end, f.firstLine});
    own.push_back(parts.keys.at(FootnoteKey(f.key)));
  } else {
    texts.push_back({plan.chunk.begin, plan.chunk.end, plan.chunk.firstLine});
    for (size_t d = 0; d < notes.size(); ++d) {
      if (notes[d].begin >= plan.chunk.begin && notes[d].begin < plan.chunk.end) own.push_back(d);
    }
  }
  std::set<size_t> referred;
  for (const Range& t : texts)
    Referred(parts.markdown.substr(t.begin, t.end - t.begin), parts.keys, &referred);
  // A label beyond ASCII may be written in another case than its definition's.
  for (size_t d = 0; d < notes.size(); ++d) {
    const std::string& key = notes[d].key;
    if (std::any_of(key.begin(), key.end(), [](char ch) { return ch & 0x80; })) referred.insert(d);
  }
  for (size_t d : own) referred.erase(d);
  // The link reference definitions that the text may use.
  if (plan.IsNotes() || duplicate) {
    std::vector<std::pair<size_t, size_t>> ranges;
    for (const Range& t : texts) ranges.emplace_back(t.begin, t.end);
    c.text = NamedDefinitions(parts.markdown, parts.split, ranges) + "\n";
  } else {
    for (size_t k = plan.firstChunk; k <= plan.lastChunk; ++k) {
      int lines = 0;
      c.text += ChunkPrefix(parts.markdown, parts.split, k, &lines, false);
    }
  }
  // A stand-in for a footnote defined elsewhere holds its index, by which its number is found.
  for (size_t d : referred) c.text += "[^" + notes[d].key + "]: " + std::to_string(d) + "\n\n";
  if (!own.empty()) {
    for (size_t d : own) c.text += "[^" + notes[d].key + "] ";
    c.text += "\n\n";
  }
  c.preludeLines = Lines(c.text);
  int line = c.preludeLines + 1;
  for (const Range& t : texts) {
    std::string_view s = parts.markdown.substr(t.begin, t.end - t.begin);
    c.segments.push_back({line, t.firstLine});
    c.text += s;
    // A last line without its end gets "\n" (after CR, the two are one line end).
    line += std::max(Lines(s), 1);
    if (s.empty() || s.back() != '\n') c.text += '\n';
    if (plan.IsNotes() && !t.open) c.text += '\n', ++line;
  }
  for (size_t d : own) c.own[notes[d].firstLine] = d;
  if (duplicate) c.own = {{texts[0].firstLine, own[0]}};
  return c;
}

ParsedPart::ParsedPart(const MarkdownParts& parts, const PartPlan& plan, Composition c)
    : shift_(std::move(c.segments)),
      tree_(ParseMarkdown(
          parts.whole ? parts.markdown.substr(plan.chunk.begin, plan.chunk.end - plan.chunk.begin)
                      : std::string_view(c.text))) {
  std::string().swap(c.text);
  if (!parts.whole) Take(c, plan.IsNotes());
  cmark_node* last = cmark_node_last_child(tree_.get());
  endsInHtml = last && cmark_node_get_type(last) == CMARK_NODE_HTML_BLOCK;
}

// Learns the footnotes' numbers and references, and keeps the part's own blocks: those of
// its text (a part of the source) or its footnotes (a part of footnotes).
void ParsedPart::Take(const Composition& c, bool notes) {
  cmark_node* root = tree_.get();
  localNotes.push_back(SIZE_MAX);  // the parser numbers from 1
  std::vector<cmark_node*> gone;
  for (cmark_node* n = cmark_node_first_child(root); n; n = cmark_node_next(n)) {
    bool prelude = InPrelude(n, c.preludeLines);
    if (cmark_node_get_type(n) != CMARK_NODE_FOOTNOTE_DEFINITION) {
      if (prelude || notes) gone.push_back(n);
      continue;
    }
    // The parser has put the footnotes referred to at the end, in the order of its numbers.
    size_t d = SIZE_MAX;
    if (prelude) {
      cmark_node* text = cmark_node_first_child(cmark_node_first_child(n));
      d = std::stoul(cmark_node_get_literal(text));
    } else if (auto it = c.own.find(NodePos(n).line); it != c.own.end()) {
      d = it->second;
    }
    localNotes.push_back(d);
    if (!notes || prelude) gone.push_back(n);
  }
  for (cmark_node* top = cmark_node_first_child(root); top && !notes; top = cmark_node_next(top)) {
    if (InPrelude(top, c.preludeLines)) continue;
    cmark_iter* it = cmark_iter_new(top);
    cmark_event_type ev;
    while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
      cmark_node* n = cmark_iter_get_node(it);
      if (ev != CMARK_EVENT_ENTER || cmark_node_get_type(n) != CMARK_NODE_FOOTNOTE_REFERENCE)
        continue;
      size_t local = std::stoul(cmark_node_get_literal(n));
      references.push_back({NodePos(n), localNotes[local]});
    }
    cmark_iter_free(it);
  }
  for (cmark_node* n : gone) cmark_node_free(n);
}

}  // namespace folio
