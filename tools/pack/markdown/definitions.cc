// The definitions of a Markdown source, read from the parser's block tree of each window:
// the parser takes link reference definitions out of the paragraphs that start with them,
// and drops a paragraph that was nothing else; the lines it took are the definitions.
#include "markdown/definitions.h"

#include <algorithm>
#include <cstdint>

namespace folio {
namespace {

constexpr int kMaxDepth = 32;  // containers within containers read for definitions

// Whether the parser takes all of `text` as link reference definitions.
bool OnlyDefinitions(std::string_view text) {
  BlockPass pass(text);
  return pass.probe.root != nullptr && cmark_node_first_child(pass.probe.root) == nullptr;
}

// A footnote definition's label, when `line` opens one; else empty.
std::string_view FootnoteLabel(std::string_view line) {
  size_t at = line.find_first_not_of(' ');
  if (at > 3 || line.substr(at, 2) != "[^") return {};
  size_t end = line.find_first_of("] \t\r\n", at + 2);
  if (end == std::string_view::npos || end == at + 2 || line.substr(end, 2) != "]:") return {};
  return line.substr(at + 2, end - at - 2);
}

std::string Key(std::string_view label) {
  std::string key(label);
  for (char& c : key) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return key;
}

int ContentLines(cmark_node* n) {
  const char* content = cmark_node_get_string_content(n);
  return content ? CountLines(content) : 0;
}

// Whether the last block within `n` is code or HTML: a blank line put after a footnote
// that ends so would go on that block, where in the source the footnote's end ends it.
bool EndsInCode(cmark_node* n) {
  while (cmark_node_last_child(n)) n = cmark_node_last_child(n);
  cmark_node_type t = cmark_node_get_type(n);
  return t == CMARK_NODE_CODE_BLOCK || t == CMARK_NODE_HTML_BLOCK;
}

bool IsContainer(cmark_node* n) {
  cmark_node_type t = cmark_node_get_type(n);
  return t == CMARK_NODE_BLOCK_QUOTE || t == CMARK_NODE_LIST || t == CMARK_NODE_FOOTNOTE_DEFINITION;
}

// Whether a line may start with a link reference definition: "[" after up to 3 spaces.
bool OpensBracket(std::string_view line) {
  size_t at = line.find_first_not_of(' ');
  return at <= 3 && line[at] == '[';
}

// Appends the definitions `text` as AppendBlock does, and `apart`, with a blank line
// before each line that may open one.
void AppendDefinitions(std::string* out, std::string_view text, bool apart) {
  for (size_t at = 0, end; at < text.size(); at = end) {
    end = LineEnd(text, at);
    std::string_view line = text.substr(at, end - at);
    if (apart && at > 0 && OpensBracket(line) && !IsBlankLine(line)) *out += '\n';
    AppendBlock(out, line);
    out->pop_back();
  }
  *out += '\n';
}

// The end of the paragraph of definitions at `at` and the blank line after it.
size_t ParagraphEnd(std::string_view defs, size_t at) {
  while (at < defs.size() && !IsBlankLine(defs.substr(at, LineEnd(defs, at) - at)))
    at = LineEnd(defs, at);
  return LineEnd(defs, at);
}

// A setext heading's underline.
bool IsUnderline(std::string_view line) {
  size_t at = line.find_first_not_of(' ');
  if (at > 3 || (line[at] != '=' && line[at] != '-')) return false;
  size_t end = line.find_first_not_of(line[at], at);
  return end == std::string_view::npos || IsBlankLine(line.substr(end));
}

// Where the spaces and tabs of `line` from byte `at` end, `*column` moved on past them (a
// tab reaches the next multiple of four).
size_t SkipBlanks(std::string_view line, size_t at, int* column) {
  for (; at < line.size() && (line[at] == ' ' || line[at] == '\t'); ++at)
    *column = line[at] == '\t' ? *column + 4 - *column % 4 : *column + 1;
  return at;
}

// Appends what `line` holds from byte `at` (in column `column`) as a container's text
// whose first column is `origin`: the spaces and tabs before the text as the spaces past
// `origin` that they span (a tab reaches the next multiple of four), then the rest. False
// where the text starts before `origin` (the line goes on lazily); a blank line gives its
// line end.
bool AppendInner(std::string* inner, std::string_view line, size_t at, int column, int origin) {
  at = SkipBlanks(line, at, &column);
  if (at == line.size() || line[at] == '\n' || line[at] == '\r') {
    *inner += line.substr(at);
    return true;
  }
  if (column < origin) return false;
  inner->append(static_cast<size_t>(column - origin), ' ');
  *inner += line.substr(at);
  return true;
}

// The text of a quote's lines [start, end) without their marks (and the space or a
// column of the tab after each): false where a line has none (it goes on lazily).
bool QuoteText(const Window& w, int start, int end, std::string* inner) {
  for (int line = start; line < end; ++line) {
    std::string_view text = w.Line(line);
    size_t at = text.find_first_not_of(' ');
    if (at > 3 || text[at] != '>') return false;
    int column = static_cast<int>(at) + 1;
    bool space = at + 1 < text.size() && (text[at + 1] == ' ' || text[at + 1] == '\t');
    if (!AppendInner(inner, text, at + 1, column, column + space)) return false;
  }
  return true;
}

// The text of a list item's lines [start, end) without its marker and indentation: false
// where a line has less (it goes on lazily).
bool ItemText(const Window& w, int start, int end, std::string* inner) {
  std::string_view first = w.Line(start);
  size_t at = first.find_first_not_of(' ');
  if (at > 3) return false;
  if (first[at] >= '0' && first[at] <= '9') {
    at = first.find_first_not_of("0123456789", at);
    if (first[at] != '.' && first[at] != ')') return false;
  } else if (first[at] != '-' && first[at] != '+' && first[at] != '*') {
    return false;
  }
  const int marker = static_cast<int>(++at);  // the column after the marker
  // The text starts after the spaces that follow the marker, unless they span more than
  // four columns (one of them is then the marker's, the others the text's) or no text
  // follows at all.
  std::string probe;
  AppendInner(&probe, first, at, marker, marker);
  size_t spaces = probe.find_first_not_of(' ');
  bool blank = IsBlankLine(probe);
  int indent = blank || spaces > 4 ? marker + 1 : marker + static_cast<int>(spaces);
  if (!AppendInner(inner, first, at, marker, blank ? marker : indent)) return false;
  for (int line = start + 1; line < end; ++line) {
    if (!AppendInner(inner, w.Line(line), 0, 0, indent)) return false;
  }
  return true;
}

// The text of a footnote's lines [start, end) without its label and indentation (the four
// columns of every line after the first): false where a line has less indentation (it
// goes on lazily).
bool NoteText(const Window& w, int start, int end, std::string* inner) {
  std::string_view first = w.Line(start);
  size_t at = first.find_first_not_of(" \t", first.find("]:") + 2);
  *inner += first.substr(std::min(at, first.size()));
  for (int line = start + 1; line < end; ++line) {
    if (!AppendInner(inner, w.Line(line), 0, 0, 4)) return false;
  }
  return true;
}

}  // namespace

bool DefinitionReader::Collect(const Window& w, int stop) {
  const Probe& probe = w.probe();
  std::vector<std::pair<int, cmark_node*>> top;
  for (cmark_node* n = cmark_node_first_child(probe.root); n; n = cmark_node_next(n)) {
    int start = cmark_node_get_start_line(n);
    if (start >= stop) break;
    if (start >= 2) top.emplace_back(start, n);  // a table's paragraph above it has none
  }
  // A block's lines: up to the next block, the next blank line after which nothing is
  // open, or the next paragraph that starts after a blank line (so not lazily within a
  // container); what lies between is blank or definitions.
  auto extentEnd = [&](int line) {
    auto next = std::upper_bound(top.begin(), top.end(), std::make_pair(line, nullptr),
                                 [](auto& a, auto& b) { return a.first < b.first; });
    auto fresh = std::upper_bound(probe.fresh.begin(), probe.fresh.end(), line);
    int end = std::min(stop, w.Lines() + 2);
    if (next != top.end()) end = std::min(end, next->first);
    if (fresh != probe.fresh.end()) end = std::min(end, *fresh);
    for (auto s = std::upper_bound(probe.starts.begin(), probe.starts.end(), line);
         s != probe.starts.end() && *s < end; ++s) {
      if (IsBlankLine(w.Line(*s - 1))) return *s;
    }
    return end;  // the line after
  };
  found_.clear();
  quoted_.clear();
  std::vector<int> ends;
  for (auto [start, n] : top) {
    ends.push_back(extentEnd(start));
    if (!Block(w, n, start, ends.back())) return false;
  }
  // The lines where a paragraph started that the parser dropped: its definitions,
  // unless it continues a container.
  size_t k = 0;
  for (int line : probe.starts) {
    if (line < 2 || line >= stop) continue;
    while (k < top.size() && top[k].first <= line) ++k;
    if (k > 0 && top[k - 1].first == line) continue;
    if (k > 0 && IsContainer(top[k - 1].second) && line < ends[k - 1]) continue;
    found_.emplace_back(w.Begin(line), w.Text(line, extentEnd(line)));
  }
  // In the source's order, the first of a label first; each paragraph of them checked
  // by the parser (apart from the others by a blank line), a definition a paragraph where
  // the parser takes them so (a piece is given only those it may use).
  std::sort(found_.begin(), found_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (bool apart : {true, false}) {
    std::string definitions;
    std::vector<std::pair<size_t, size_t>> from;  // where each text starts, its place
    for (auto [place, text] : found_) {
      from.emplace_back(definitions.size(), place);
      AppendDefinitions(&definitions, text, apart);
    }
    if (!OnlyDefinitions(definitions)) continue;
    DefinitionIndex& index = split_->index;
    size_t e = 0;
    for (size_t at = 0; at < definitions.size(); at = ParagraphEnd(definitions, at)) {
      while (e + 1 < from.size() && from[e + 1].first <= at) ++e;
      index.starts.push_back(split_->definitions.size() + at);
      index.places.push_back(from[e].second);
    }
    split_->definitions += definitions;
    return true;
  }
  return false;
}

// One top-level block, its lines [start, end).
bool DefinitionReader::Block(const Window& w, cmark_node* n, int start, int end) {
  switch (cmark_node_get_type(n)) {
    case CMARK_NODE_PARAGRAPH:
      return !OpensBracket(w.Line(start)) || Leading(w, n, start, end, end - start);
    case CMARK_NODE_HEADING: {
      if (!OpensBracket(w.Line(start))) return true;
      int underline = start + 1;
      while (underline < end && !IsUnderline(w.Line(underline))) ++underline;
      return underline < end && Leading(w, n, start, end, underline - start);
    }
    case CMARK_NODE_FOOTNOTE_DEFINITION: {
      std::string_view label = FootnoteLabel(w.Line(start));
      if (label.empty() || OpensFootnote(w, start + 1, end)) return false;
      bool open = EndsInCode(n);
      if (open) {
        end = std::min(end, cmark_node_get_end_line(n) + 1);
        // Where its code or HTML runs on to the end of the document, the parser ends the
        // footnote on its first line: a line indented as its text after that end is still
        // its own.
        int next = end;
        while (next < w.Lines() + 2 && IsBlankLine(w.Line(next))) ++next;
        int indent = 0;
        if (next < w.Lines() + 2) SkipBlanks(w.Line(next), 0, &indent);
        if (indent >= 4) return false;
      } else {
        while (end > start + 1 && IsBlankLine(w.Line(end - 1))) --end;
      }
      std::string inner;
      if (!NoDefinitions(w, start, end) &&
          (!NoteText(w, start, end, &inner) || !Within(w, start, inner)))
        return false;
      std::string key = Key(label);
      bool first = keys_.insert(key).second;
      (first ? split_->footnotes : split_->duplicates)
          .push_back({key, w.Begin(start), w.Begin(end), w.SourceLine(start), open});
      return true;
    }
    case CMARK_NODE_BLOCK_QUOTE: {
      std::string inner;
      return !OpensFootnote(w, start, end) &&
             (NoDefinitions(w, start, end) ||
              (QuoteText(w, start, end, &inner) && Within(w, start, inner)));
    }
    case CMARK_NODE_LIST:
      return !OpensFootnote(w, start, end) && Items(w, n, start, end);
    default:
      return true;
  }
}

// The definitions that open a paragraph or a heading of `lines` lines (underline apart):
// those the parser did not keep as its text. False where the first line it kept opens
// with a title's quote or parenthesis: the parser may have given that title to the last
// definition although it kept the line.
bool DefinitionReader::Leading(const Window& w, cmark_node* n, int start, int end, int lines) {
  int taken = lines - ContentLines(n);
  if (taken == 0) return true;
  if (taken < 0 || start + taken >= end) return false;
  std::string_view kept = w.Line(start + taken);
  size_t text = kept.find_first_not_of(" \t");
  if (text != std::string_view::npos &&
      (kept[text] == '"' || kept[text] == '\'' || kept[text] == '('))
    return false;
  found_.emplace_back(w.Begin(start), w.Text(start, start + taken));
  return true;
}

// The definitions within a container whose text, without its marks or indentation, is
// `inner` (`start` its first line): the parser reads that text as a document of its own.
// Footnotes within a container are not taken.
bool DefinitionReader::Within(const Window& w, int start, const std::string& inner) {
  MarkdownSplit within;
  if (depth_ == kMaxDepth || !SplitContainerText(inner, depth_ + 1, &within) ||
      !within.footnotes.empty() || !within.duplicates.empty())
    return false;
  if (within.definitions.empty()) return true;
  within.definitions.pop_back();  // the blank line that AppendBlock gives again
  quoted_.push_back(std::move(within.definitions));
  found_.emplace_back(w.Begin(start), quoted_.back());
  return true;
}

// The definitions of a list's items that start before `end` (the list may go on in the
// next window), each read on its own where it may hold one.
bool DefinitionReader::Items(const Window& w, cmark_node* list, int start, int end) {
  for (cmark_node* item = cmark_node_first_child(list); item; item = cmark_node_next(item)) {
    cmark_node* next = cmark_node_next(item);
    int from = cmark_node_get_start_line(item);
    if (from >= end) break;
    int to = next ? std::min(cmark_node_get_start_line(next), end) : end;
    if (from < start || from >= to) return false;
    std::string inner;
    if (!NoDefinitions(w, from, to) && (!ItemText(w, from, to, &inner) || !Within(w, from, inner)))
      return false;
  }
  return true;
}

// No line of a container could hold a definition: where a line has "]:", the last "["
// before it on the line is escaped or absent (a label from the line before), or opens
// what the line holds after the container's marks.
bool DefinitionReader::NoDefinitions(const Window& w, int start, int end) {
  for (int line = start; line < end; ++line) {
    std::string_view text = w.Line(line);
    size_t content = ContentStart(text), open = std::string_view::npos;
    bool escaped = false;
    for (size_t at = 0; at + 1 < text.size(); ++at) {
      if (text[at] == '[' && !escaped) open = at;
      if (text[at] == ']' && text[at + 1] == ':' &&
          (open == std::string_view::npos || open == content))
        return false;
      escaped = text[at] == '\\' && !escaped;
    }
  }
  return true;
}

// Whether a line of a quote, list or footnote opens a footnote after its marks (or
// indentation): a footnote there is the whole document's, which the pieces are not
// given, so the source is not cut.
bool DefinitionReader::OpensFootnote(const Window& w, int start, int end) {
  for (int line = start; line < end; ++line) {
    std::string_view text = w.Line(line);
    if (!FootnoteLabel(text.substr(ContentStart(text, false))).empty()) return true;
  }
  return false;
}

// Where the text of a container's line starts: after the quote marks, list markers and
// (with `notes`) footnote labels that open it, and the spaces around them.
size_t DefinitionReader::ContentStart(std::string_view line, bool notes) {
  size_t at = 0;
  while (at < line.size()) {
    char c = line[at];
    size_t next = at + 1;
    if (c == '-' || c == '+' || c == '*' || (c >= '0' && c <= '9')) {
      while (c >= '0' && c <= '9' && next < line.size() && line[next] >= '0' && line[next] <= '9')
        ++next;
      if (c >= '0' && c <= '9' && next < line.size() && (line[next] == '.' || line[next] == ')'))
        ++next;
      if (next < line.size() && line[next] != ' ' && line[next] != '\t') return at;
    } else if (notes && c == '[' && !FootnoteLabel(line.substr(at)).empty()) {
      next = line.find("]:", at) + 2;
    } else if (c != ' ' && c != '\t' && c != '>') {
      return at;
    }
    at = next;
  }
  return at;
}

}  // namespace folio
