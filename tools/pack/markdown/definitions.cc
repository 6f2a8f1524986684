// The definitions of a Markdown source, read from the parser's block tree of each window:
// the parser takes link reference definitions out of the paragraphs that start with them,
// and drops a paragraph that was nothing else; the lines it took are the definitions.
#include "markdown/definitions.h"

#include <algorithm>
#include <cstdint>
#include <map>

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

// Whether `s` holds a letter whose case folds into ASCII letters: ß, ſ, ẞ, the Kelvin sign
// and the ligatures ﬀ to ﬆ (the only ones in Unicode).
bool FoldsIntoAscii(std::string_view s) {
  for (std::string_view letter : {"\xC3\x9F", "\xC5\xBF", "\xE1\xBA\x9E", "\xE2\x84\xAA"}) {
    if (s.find(letter) != std::string_view::npos) return true;
  }
  for (size_t at = s.find("\xEF\xAC"); at != std::string_view::npos;
       at = s.find("\xEF\xAC", at + 1)) {
    if (at + 2 < s.size() && static_cast<unsigned char>(s[at + 2]) <= 0x86) return true;
  }
  return false;
}

// Adds to `keys` the labels that the brackets of `text` may stand for, as the parser
// compares labels: the text within each pair of brackets without brackets inside, its
// spaces and line ends run together, in lower case (and with a table's "\\|" as "|").
// False for a text whose brackets may stand for labels that keys do not name: one with
// characters beyond ASCII (their case folds further), or one across a line that a quote
// continues (its marks are no part of the label). With `naming` (a text that refers to
// labels), brackets beyond ASCII are passed over instead where no letter in them folds
// into ASCII: they can name only labels beyond ASCII, whose definitions every piece gets.
bool BracketKeys(std::string_view text, std::set<std::string>* keys, bool naming = false) {
  size_t open = std::string_view::npos;
  bool escaped = false;
  for (size_t at = 0; at < text.size(); ++at) {
    char c = text[at];
    if (c == '[' && !escaped) open = at;
    if (c == ']' && !escaped && open != std::string_view::npos) {
      std::string key, bare;
      bool space = false, lineEnd = false;
      std::string_view inside = text.substr(open + 1, at - open - 1);
      bool beyond = std::any_of(inside.begin(), inside.end(), [](char l) { return l & 0x80; });
      if (beyond && (!naming || FoldsIntoAscii(inside))) return false;
      for (char l : inside) {
        if (l == ' ' || l == '\t' || l == '\n' || l == '\r') {
          space = !key.empty();
          lineEnd = lineEnd || l == '\n' || l == '\r';
          continue;
        }
        if (lineEnd && l == '>') return false;
        if (space) key += ' ';
        space = lineEnd = false;
        key += l >= 'A' && l <= 'Z' ? static_cast<char>(l - 'A' + 'a') : l;
      }
      for (size_t p = 0; p < key.size(); ++p) {
        if (key.compare(p, 2, "\\|") != 0) bare += key[p];
      }
      // A footnote's label starts after the caret and its spaces.
      if (!beyond && key.compare(0, 2, "^ ") == 0) keys->insert("^" + key.substr(2));
      if (!beyond) keys->insert(bare);
      if (!beyond) keys->insert(std::move(key));
      open = std::string_view::npos;
    }
    escaped = c == '\\' && !escaped;
  }
  return true;
}

// Appends what `line` holds from byte `at` (in column `column`) as a container's text
// whose first column is `origin`: the spaces and tabs before the text as the spaces past
// `origin` that they span (a tab reaches the next multiple of four), then the rest. False
// where the text starts before `origin` (the line goes on lazily); a blank line gives its
// line end.
bool AppendInner(std::string* inner, std::string_view line, size_t at, int column, int origin) {
  for (; at < line.size() && (line[at] == ' ' || line[at] == '\t'); ++at)
    column = line[at] == '\t' ? column + 4 - column % 4 : column + 1;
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
      if (label.empty()) return false;
      bool open = EndsInCode(n);
      if (open) {
        end = std::min(end, cmark_node_get_end_line(n) + 1);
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

// Whether a line of a quote or list opens a footnote after its marks: a footnote there
// is the whole document's, which the pieces are not given, so the source is not cut.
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

namespace {

// The paragraphs of definitions that name one of `keys` (or `all`), in order. One from
// `chunk` itself is there already, unless another paragraph may come first with its label.
std::string Named(const MarkdownSplit& split, const std::set<std::string>& keys, bool all,
                  const MarkdownChunk& chunk) {
  const DefinitionIndex& index = split.index;
  std::vector<uint32_t> use = index.unsure;
  for (uint32_t i = 0; all && i < index.alone.size(); ++i) use.push_back(i);
  for (const std::string& key : keys) {
    if (all) break;
    auto at = std::lower_bound(index.labels.begin(), index.labels.end(),
                               std::make_pair(std::hash<std::string>()(key), uint32_t{0}));
    for (; at != index.labels.end() && at->first == std::hash<std::string>()(key); ++at)
      use.push_back(at->second);
  }
  std::sort(use.begin(), use.end());
  use.erase(std::unique(use.begin(), use.end()), use.end());
  std::string named;
  for (uint32_t i : use) {
    size_t place = index.places[i];
    if (index.alone[i] && place >= chunk.begin && place < chunk.end) continue;
    named += std::string_view(split.definitions)
                 .substr(index.starts[i], index.starts[i + 1] - index.starts[i]);
  }
  return named;
}

}  // namespace

std::string NamedDefinitions(std::string_view markdown, const MarkdownSplit& split,
                             const std::vector<std::pair<size_t, size_t>>& texts) {
  std::set<std::string> keys;
  bool all = false;
  for (auto [begin, end] : texts)
    all = !BracketKeys(markdown.substr(begin, end - begin), &keys, true) || all;
  return Named(split, keys, all, {});
}

void IndexDefinitions(MarkdownSplit* split) {
  DefinitionIndex& index = split->index;
  std::string_view defs = split->definitions;
  size_t paragraphs = index.starts.size();
  index.starts.push_back(defs.size());
  for (uint32_t i = 0; i < paragraphs; ++i) {
    std::set<std::string> keys;
    if (!BracketKeys(defs.substr(index.starts[i], index.starts[i + 1] - index.starts[i]), &keys))
      index.unsure.push_back(i);
    for (const std::string& key : keys) index.labels.emplace_back(std::hash<std::string>()(key), i);
  }
  std::sort(index.labels.begin(), index.labels.end());
  index.alone.assign(paragraphs, true);
  for (uint32_t i : index.unsure) index.alone[i] = false;
  for (size_t at = 0, end; at < index.labels.size(); at = end) {
    for (end = at + 1;
         end < index.labels.size() && index.labels[end].first == index.labels[at].first;)
      ++end;
    for (size_t k = at + 1; k < end; ++k) {
      if (index.labels[k].second != index.labels[at].second)
        index.alone[index.labels[k].second] = index.alone[index.labels[at].second] = false;
    }
  }
}

std::string ChunkPrefix(std::string_view markdown, const MarkdownSplit& split, size_t k, int* lines,
                        bool footnotes) {
  const MarkdownChunk& chunk = split.chunks[k];
  static const std::vector<MarkdownFootnote> kNone;
  const std::vector<MarkdownFootnote>& notes = footnotes ? split.footnotes : kNone;
  // The footnotes from elsewhere that the chunk names, and those that these name in turn;
  // a label beyond ASCII may be named in any case, and a text that BracketKeys cannot
  // read names them all.
  std::map<std::string, size_t> byKey;
  for (size_t i = 0; i < notes.size(); ++i) byKey.emplace("^" + notes[i].key, i);
  std::set<std::string> keys;
  std::vector<bool> taken(notes.size());
  std::vector<size_t> todo;
  bool all = false;
  auto take = [&](size_t i) {
    const MarkdownFootnote& f = notes[i];
    if (taken[i] || (f.begin >= chunk.begin && f.begin < chunk.end)) return;
    taken[i] = true;
    todo.push_back(i);
  };
  auto name = [&](size_t begin, size_t end) {
    std::set<std::string> found;
    if (!BracketKeys(markdown.substr(begin, end - begin), &found, true) && !all) {
      all = true;
      for (size_t i = 0; i < notes.size(); ++i) take(i);
    }
    for (const std::string& key : found) {
      auto f = byKey.find(key);
      if (keys.insert(key).second && f != byKey.end()) take(f->second);
    }
  };
  name(chunk.begin, chunk.end);
  for (size_t i = 0; i < notes.size(); ++i) {
    const std::string& key = notes[i].key;
    if (std::any_of(key.begin(), key.end(), [](char c) { return c & 0x80; })) take(i);
  }
  while (!todo.empty()) {
    size_t i = todo.back();
    todo.pop_back();
    name(notes[i].begin, notes[i].end);
  }
  // The paragraphs of definitions whose labels are named, before the footnotes: those a
  // footnote holds may be outweighed by earlier ones of their labels.
  std::string prefix = Named(split, keys, all, chunk);
  for (size_t i = 0; i < notes.size(); ++i) {
    if (taken[i]) {
      AppendBlock(&prefix, markdown.substr(notes[i].begin, notes[i].end - notes[i].begin));
      if (notes[i].open) prefix.pop_back();  // what follows closes it
    }
  }
  *lines = CountLines(prefix);
  return prefix;
}

}  // namespace folio
