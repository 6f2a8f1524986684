// What each piece of a Markdown source is given of the definitions that reach across the
// pieces: the labels that brackets may stand for, the index of the definitions by their
// labels, and the prefix a piece is parsed after.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "markdown/chunks.h"
#include "markdown/definitions.h"
#include "markdown/window.h"

namespace folio {
namespace {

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
