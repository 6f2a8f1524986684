// The definitions of a Markdown source, read from the parser's block tree of each window:
// the parser takes link reference definitions out of the paragraphs that start with them,
// and drops a paragraph that was nothing else; the lines it took are the definitions.
#include "markdown/definitions.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace folio {
namespace {

constexpr int kMaxQuotes = 32;  // quotes within quotes read for definitions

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

// A setext heading's underline.
bool IsUnderline(std::string_view line) {
  size_t at = line.find_first_not_of(' ');
  if (at > 3 || (line[at] != '=' && line[at] != '-')) return false;
  size_t end = line.find_first_not_of(line[at], at);
  return end == std::string_view::npos || IsBlankLine(line.substr(end));
}

// Adds to `keys` the labels that the brackets of `text` may stand for, as the parser
// compares labels: the text within each pair of brackets without brackets inside, its
// spaces and line ends run together, in lower case (and with a table's "\\|" as "|").
// False for a text whose brackets may stand for labels that keys do not name: one with
// characters beyond ASCII (their case folds further), or one across a line that a quote
// continues (its marks are no part of the label).
bool BracketKeys(std::string_view text, std::set<std::string>* keys) {
  size_t open = std::string_view::npos;
  bool escaped = false;
  for (size_t at = 0; at < text.size(); ++at) {
    char c = text[at];
    if (c == '[' && !escaped) open = at;
    if (c == ']' && !escaped && open != std::string_view::npos) {
      std::string key, bare;
      bool space = false, lineEnd = false;
      for (char l : text.substr(open + 1, at - open - 1)) {
        if (l == ' ' || l == '\t' || l == '\n' || l == '\r') {
          space = !key.empty();
          lineEnd = lineEnd || l == '\n' || l == '\r';
          continue;
        }
        if ((lineEnd && l == '>') || (l & 0x80)) return false;
        if (space) key += ' ';
        space = lineEnd = false;
        key += l >= 'A' && l <= 'Z' ? static_cast<char>(l - 'A' + 'a') : l;
      }
      for (size_t p = 0; p < key.size(); ++p) {
        if (key.compare(p, 2, "\\|") != 0) bare += key[p];
      }
      keys->insert(bare);
      keys->insert(std::move(key));
      open = std::string_view::npos;
    }
    escaped = c == '\\' && !escaped;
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
    std::string_view run = w.Text(line, extentEnd(line));
    found_.emplace_back(run.data(), run);
  }
  // In the source's order, the first of a label first; each paragraph of them checked
  // by the parser (apart from the others by a blank line).
  std::sort(found_.begin(), found_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string definitions;
  for (auto [at, text] : found_) AppendBlock(&definitions, text);
  if (!OnlyDefinitions(definitions)) return false;
  split_->definitions += definitions;
  return true;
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
      if (label.empty() || EndsInCode(n) || !NoDefinitions(w, start, end)) return false;
      while (end > start + 1 && IsBlankLine(w.Line(end - 1))) --end;
      std::string key = Key(label);
      bool first = keys_.insert(key).second;
      (first ? split_->footnotes : split_->duplicates)
          .push_back({key, w.Begin(start), w.Begin(end), w.SourceLine(start)});
      return true;
    }
    case CMARK_NODE_BLOCK_QUOTE:
      return !OpensFootnote(w, start, end) &&
             (NoDefinitions(w, start, end) || Quoted(w, start, end));
    case CMARK_NODE_LIST:
      return !OpensFootnote(w, start, end) && NoDefinitions(w, start, end);
    default:
      return true;
  }
}

// The definitions that open a paragraph or a heading of `lines` lines (underline apart):
// those the parser did not keep as its text.
bool DefinitionReader::Leading(const Window& w, cmark_node* n, int start, int end, int lines) {
  int taken = lines - ContentLines(n);
  if (taken == 0) return true;
  if (taken < 0 || start + taken > end) return false;
  std::string_view text = w.Text(start, start + taken);
  found_.emplace_back(text.data(), text);
  return true;
}

// The definitions of a quote: the parser reads what its marks hold as a document of its
// own, when every line has its mark (no line continues it lazily) and no tab stands
// before its text (a tab's columns would change). Its footnotes are not taken.
bool DefinitionReader::Quoted(const Window& w, int start, int end) {
  std::string inner;
  for (int line = start; line < end; ++line) {
    std::string_view text = w.Line(line);
    size_t at = text.find_first_not_of(' ');
    if (at > 3 || text[at] != '>') return false;
    text.remove_prefix(at + 1);
    if (!text.empty() && text[0] == ' ') text.remove_prefix(1);
    size_t lead = text.find_first_not_of(' ');
    if (lead != std::string_view::npos && text[lead] == '\t') return false;
    inner += text;
  }
  MarkdownSplit quote;
  if (depth_ == kMaxQuotes || !SplitQuoteText(inner, depth_ + 1, &quote) ||
      !quote.footnotes.empty() || !quote.duplicates.empty())
    return false;
  if (quote.definitions.empty()) return true;
  quote.definitions.pop_back();  // the blank line that AppendBlock gives again
  quoted_.push_back(std::move(quote.definitions));
  found_.emplace_back(w.Line(start).data(), quoted_.back());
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

std::string ChunkPrefix(std::string_view markdown, const MarkdownSplit& split, size_t k,
                        int* lines) {
  const MarkdownChunk& chunk = split.chunks[k];
  const std::vector<MarkdownFootnote>& notes = split.footnotes;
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
    if (!BracketKeys(markdown.substr(begin, end - begin), &found) && !all) {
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
  std::string prefix;
  for (size_t i = 0; i < notes.size(); ++i) {
    if (taken[i])
      AppendBlock(&prefix, markdown.substr(notes[i].begin, notes[i].end - notes[i].begin));
  }
  // The definitions, a paragraph of them at a time (each ends with a blank line).
  std::string_view defs = split.definitions;
  for (size_t at = 0, end; at < defs.size(); at = end) {
    end = at;
    while (end < defs.size() && !IsBlankLine(defs.substr(end, LineEnd(defs, end) - end)))
      end = LineEnd(defs, end);
    end = LineEnd(defs, end);
    std::set<std::string> labels;
    bool any = !BracketKeys(defs.substr(at, end - at), &labels);
    for (auto l = labels.begin(); l != labels.end() && !any; ++l) any = keys.count(*l) > 0;
    if (all || any) prefix += defs.substr(at, end - at);
  }
  *lines = CountLines(prefix);
  return prefix;
}

}  // namespace folio
