// The pieces of a Markdown source and the definitions they share.
//
// The parser itself says where a piece may end: its block pass (without the inline pass,
// which costs most) reads a window of the source with a probe, a syntax extension that the
// parser asks about every line where no block of its own starts. A blank line it asks
// about at the document's level has closed every block, so the parser starts afresh on
// the next line, as it would at the start of a document. The block tree of the window
// then shows the link reference definitions: the parser takes them out of the paragraphs
// that start with them, and drops a paragraph that was nothing else.
#include "markdown/chunks.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <set>

#include "markdown/tree.h"

namespace folio {
namespace {

constexpr size_t kLeastWindow = 4 << 10;  // the least the parser reads at a time
constexpr int kMaxQuotes = 32;            // quotes within quotes read for definitions

// What the probe saw of the lines of one parse, by the parser's line numbers.
struct Probe {
  cmark_node* root = nullptr;
  std::vector<int> fresh;   // blank lines after which no block is open
  std::vector<int> starts;  // other lines where a top-level paragraph may start
};

// The parser asks at the document's level, or in a top-level list when the line goes on
// no item of it (a list goes on over any line; its items decide).
cmark_node* OnLine(cmark_syntax_extension* ext, int, cmark_parser* parser, cmark_node* parent,
                   unsigned char*, int) {
  auto* probe = static_cast<Probe*>(cmark_syntax_extension_get_private(ext));
  int line = cmark_parser_get_line_number(parser);
  bool blank = cmark_parser_is_blank(parser);
  if (cmark_node_get_type(parent) == CMARK_NODE_DOCUMENT) {
    probe->root = parent;
    (blank ? probe->fresh : probe->starts).push_back(line);
  } else if (cmark_node_get_type(parent) == CMARK_NODE_LIST && !blank &&
             cmark_node_get_type(cmark_node_parent(parent)) == CMARK_NODE_DOCUMENT) {
    probe->starts.push_back(line);
  }
  return nullptr;
}

// The parser's block pass over `text`, after one blank line (so that the probe sees the
// document) and with a blank line after it (so that a last paragraph gives up its
// definitions): line n of `text` is the parser's line n + 1.
class BlockPass {
 public:
  explicit BlockPass(std::string_view text) {
    cmark_gfm_core_extensions_ensure_registered();
    probe_ext_ = cmark_syntax_extension_new("folio-probe");
    cmark_syntax_extension_set_open_block_func(probe_ext_, OnLine);
    cmark_syntax_extension_set_private(probe_ext_, &probe, nullptr);
    parser_ =
        cmark_parser_new_with_mem(CMARK_OPT_SOURCEPOS | CMARK_OPT_FOOTNOTES, MarkdownMemory());
    // Only the table extension makes blocks; the others work within lines.
    if (cmark_syntax_extension* table = cmark_find_syntax_extension("table"))
      cmark_parser_attach_syntax_extension(parser_, table);
    cmark_parser_attach_syntax_extension(parser_, probe_ext_);
    cmark_parser_feed(parser_, "\n", 1);
    cmark_parser_feed(parser_, text.data(), text.size());
    bool ended = !text.empty() && (text.back() == '\n' || text.back() == '\r');
    cmark_parser_feed(parser_, "\n\n", ended ? 1 : 2);
  }
  ~BlockPass() {
    cmark_parser_free(parser_);
    cmark_syntax_extension_free(MarkdownMemory(), probe_ext_);
  }
  BlockPass(const BlockPass&) = delete;
  BlockPass& operator=(const BlockPass&) = delete;

  Probe probe;

 private:
  cmark_syntax_extension* probe_ext_;
  cmark_parser* parser_;
};

// Whether the parser takes all of `text` as link reference definitions.
bool OnlyDefinitions(std::string_view text) {
  BlockPass pass(text);
  return pass.probe.root != nullptr && cmark_node_first_child(pass.probe.root) == nullptr;
}

// The end of the line that holds `at`, its line end included.
size_t LineEnd(std::string_view s, size_t at) {
  while (at < s.size() && s[at] != '\n' && s[at] != '\r') ++at;
  if (at < s.size()) at += s[at] == '\r' && at + 1 < s.size() && s[at + 1] == '\n' ? 2 : 1;
  return at;
}

int CountLines(std::string_view s) {
  int lines = 0;
  for (size_t at = 0; at < s.size(); at = LineEnd(s, at)) ++lines;
  return lines;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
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

// One window of the source, from a place where the parser starts afresh.
class Window {
 public:
  Window(std::string_view markdown, size_t begin, size_t size, int firstLine)
      : src_(markdown), first_(firstLine) {
    size_t end = begin;
    while (end < markdown.size() && end - begin < size) end = LineEnd(markdown, end);
    for (size_t at = begin; at < end; at = LineEnd(markdown, at)) starts_.push_back(at);
    starts_.push_back(end);
    last_ = end == markdown.size();
    pass_.emplace(markdown.substr(begin, end - begin));
  }

  bool Last() const { return last_; }
  int Lines() const { return static_cast<int>(starts_.size()) - 1; }
  // Line n of the window (from 1), by the parser's numbers (from 2).
  size_t Begin(int p) const { return starts_[static_cast<size_t>(p - 2)]; }
  std::string_view Line(int p) const { return src_.substr(Begin(p), Begin(p + 1) - Begin(p)); }
  std::string_view Text(int from, int to) const {
    return src_.substr(Begin(from), Begin(to) - Begin(from));
  }
  int SourceLine(int p) const { return first_ + p - 2; }
  const Probe& probe() const { return pass_->probe; }

 private:
  std::string_view src_;
  int first_;
  std::vector<size_t> starts_;
  bool last_ = false;
  std::optional<BlockPass> pass_;
};

// Appends `text` (whole lines, the last perhaps without its line end) with "\n" ending
// each line, and a blank line.
void AppendBlock(std::string* out, std::string_view text) {
  for (size_t at = 0, end; at < text.size(); at = end) {
    end = LineEnd(text, at);
    *out += text.substr(at, text.find_first_of("\r\n", at) - at);
    *out += '\n';
  }
  *out += '\n';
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
  return end == std::string_view::npos || IsBlank(line.substr(end));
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

// Cuts the source window by window; false where it cannot vouch for the pieces (a link
// reference definition inside a container, or a block the parser makes that it does not
// expect).
class Splitter {
 public:
  Splitter(std::string_view markdown, size_t target, int depth = 0)
      : src_(markdown), target_(target), depth_(depth) {}

  bool Run(MarkdownSplit* split) {
    split_ = split;
    // The parser drops a byte order mark at the start of its input.
    size_t begin = src_.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    split->chunks.push_back({begin, src_.size(), 1});
    // A window of two pieces: the parser holds the blocks of one at a time, and reads again
    // little of what follows its last blank line.
    const size_t window = std::max(kLeastWindow, target_ > SIZE_MAX / 2 ? SIZE_MAX : 2 * target_);
    size_t size = window;
    int line = 1;
    while (true) {
      Window w(src_, begin, size, line);
      const std::vector<int>& fresh = w.probe().fresh;
      // The last place in the window where the parser starts afresh: a blank line of the
      // window (the parser's lines 2 to Lines() + 1), and the line after it.
      auto real = std::upper_bound(fresh.begin(), fresh.end(), w.Lines() + 1);
      int restart = real == fresh.begin() || *(real - 1) < 2 ? 0 : *(real - 1) + 1;
      if (!w.Last() && restart == 0) {
        size *= 2;
        continue;
      }
      int stop = w.Last() ? w.Lines() + 2 : restart;
      if (!Collect(w, stop)) return false;
      for (auto f = fresh.begin(); f != real; ++f) {
        if (*f >= 2 && *f + 1 <= stop) Cut(w.Begin(*f + 1), w.SourceLine(*f + 1));
      }
      if (w.Last()) return true;
      begin = w.Begin(stop);
      line = w.SourceLine(stop);
      size = window;
    }
  }

 private:
  // A piece ends before `at` when the one it ends is long enough, and the next line starts
  // in column 1 (an indented one would continue a footnote put before it) and without a
  // byte order mark (which the parser drops at the start of its input).
  void Cut(size_t at, int line) {
    MarkdownChunk& last = split_->chunks.back();
    if (at >= src_.size() || at - last.begin < target_ || src_[at] == ' ' || src_[at] == '\t' ||
        src_.substr(at, 3) == "\xEF\xBB\xBF")
      return;
    last.end = at;
    split_->chunks.push_back({at, src_.size(), line});
  }

  // Reads the definitions from the window's top-level blocks that start before the
  // parser's line `stop`; false where a container may hold one.
  bool Collect(const Window& w, int stop) {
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
        if (IsBlank(w.Line(*s - 1))) return *s;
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
  bool Block(const Window& w, cmark_node* n, int start, int end) {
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
        while (end > start + 1 && IsBlank(w.Line(end - 1))) --end;
        if (std::string key = Key(label); keys_.insert(key).second) {
          size_t b = w.Begin(start);
          split_->footnotes.push_back({key, b, w.Begin(end), w.SourceLine(start)});
        }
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
  bool Leading(const Window& w, cmark_node* n, int start, int end, int lines) {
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
  bool Quoted(const Window& w, int start, int end) {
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
    if (depth_ == kMaxQuotes || !Splitter(inner, SIZE_MAX, depth_ + 1).Run(&quote) ||
        !quote.footnotes.empty())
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
  static bool NoDefinitions(const Window& w, int start, int end) {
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
  static bool OpensFootnote(const Window& w, int start, int end) {
    for (int line = start; line < end; ++line) {
      std::string_view text = w.Line(line);
      if (!FootnoteLabel(text.substr(ContentStart(text, false))).empty()) return true;
    }
    return false;
  }

  // Where the text of a container's line starts: after the quote marks, list markers and
  // (with `notes`) footnote labels that open it, and the spaces around them.
  static size_t ContentStart(std::string_view line, bool notes = true) {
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

  std::string_view src_;
  size_t target_;
  int depth_;  // of the quote whose text this is
  MarkdownSplit* split_ = nullptr;
  std::set<std::string> keys_;  // of the footnotes so far
  // The definitions of a window by their places, and those read out of its quotes.
  std::vector<std::pair<const char*, std::string_view>> found_;
  std::list<std::string> quoted_;
};

}  // namespace

MarkdownSplit SplitMarkdown(std::string_view markdown, size_t target) {
  MarkdownSplit split;
  bool ok = Splitter(markdown, target).Run(&split);
  // A first line indented would continue a footnote put before it.
  size_t first = markdown.find_first_not_of(" \t\r\n");
  bool indented = first != std::string_view::npos && first > 0 &&
                  (markdown[first - 1] == ' ' || markdown[first - 1] == '\t');
  if (!ok || (indented && !split.footnotes.empty())) {
    MarkdownChunk whole = split.chunks.front();
    split = {};
    split.chunks.push_back({whole.begin, markdown.size(), 1});
  }
  return split;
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
    while (end < defs.size() && !IsBlank(defs.substr(end, LineEnd(defs, end) - end)))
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
