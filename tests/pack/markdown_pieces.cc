#include "pack/markdown_pieces.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "markdown/chunks.h"

namespace folio {
namespace {

// The whole parse folio-pack makes.
cmark_node* Parse(std::string_view prefix, std::string_view text) {
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_SOURCEPOS | CMARK_OPT_FOOTNOTES);
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  cmark_parser_feed(parser, prefix.data(), prefix.size());
  cmark_parser_feed(parser, text.data(), text.size());
  cmark_node* root = cmark_parser_finish(parser);
  cmark_parser_free(parser);
  return root;
}

// Blanks the titles of the links and images in `block`. folio-pack never shows them, and
// the parser keeps a title it gave up on where text follows it on its line
// ("[x]: /x\n't'a" gives "t"), which a piece's prefix, holding only the definition's
// line, does not.
void DropTitles(cmark_node* block) {
  cmark_iter* it = cmark_iter_new(block);
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    cmark_node* n = cmark_iter_get_node(it);
    cmark_node_type t = cmark_node_get_type(n);
    if (ev == CMARK_EVENT_ENTER && (t == CMARK_NODE_LINK || t == CMARK_NODE_IMAGE))
      cmark_node_set_title(n, "");
  }
  cmark_iter_free(it);
}

// A block's tree (as XML) and, with `places`, the place of each node in it, line numbers
// moved by `shift`. Where the parser gives a node no place (a table's paragraph above it),
// those within it are its own guesses, left out.
std::string Tree(cmark_node* block, int shift, bool places = true) {
  DropTitles(block);
  char* xml = cmark_render_xml(block, CMARK_OPT_DEFAULT);
  std::string out(xml);
  free(xml);
  cmark_iter* it = cmark_iter_new(block);
  cmark_node* unplaced = nullptr;
  for (cmark_event_type ev; places && (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    cmark_node* n = cmark_iter_get_node(it);
    if (ev == CMARK_EVENT_EXIT) {
      if (n == unplaced) unplaced = nullptr;
      continue;
    }
    if (unplaced) continue;
    int l1 = cmark_node_get_start_line(n), l2 = cmark_node_get_end_line(n);
    int c1 = cmark_node_get_start_column(n), c2 = cmark_node_get_end_column(n);
    if (l1 == 0 && cmark_node_first_child(n)) unplaced = n;
    // An HTML block that ends on its first line has no end of its own: the parser gives
    // it none, or the line before the one that closed it.
    if (l2 < l1) l2 = c2 = 0;
    out += std::to_string(l1 ? l1 + shift : 0) + ":" + std::to_string(c1) + "-" +
           std::to_string(l2 ? l2 + shift : 0) + ":" + std::to_string(c2) + " ";
  }
  cmark_iter_free(it);
  return out;
}

// The strings a top-level block is compared by: a list's attributes and start ("tight=1"
// last), then each of its items, then its end; any other block as a whole. A list that a
// piece continues then goes on with the items of the next piece.
void Blocks(cmark_node* block, int shift, std::vector<std::string>* out) {
  if (cmark_node_get_type(block) != CMARK_NODE_LIST) {
    out->push_back(Tree(block, shift));
    return;
  }
  auto place = [&](int line, int column) {
    return std::to_string(line ? line + shift : 0) + ":" + std::to_string(column);
  };
  out->push_back("list " + std::to_string(cmark_node_get_list_type(block)) + " delim " +
                 std::to_string(cmark_node_get_list_delim(block)) + " start " +
                 std::to_string(cmark_node_get_list_start(block)) + " at " +
                 place(cmark_node_get_start_line(block), cmark_node_get_start_column(block)) +
                 " tight=" + (cmark_node_get_list_tight(block) ? "1" : "0"));
  for (cmark_node* item = cmark_node_first_child(block); item; item = cmark_node_next(item))
    out->push_back(Tree(item, shift));
  out->push_back("end of list at " +
                 place(cmark_node_get_end_line(block), cmark_node_get_end_column(block)));
}

// Appends the items of `list` (the blocks of a list as Blocks gives them) to the list that
// `parts` ends with, whose attributes are at `head`; false when it does not end with one.
bool GoOn(const std::vector<std::string>& list, size_t head, bool loose,
          std::vector<std::string>* parts) {
  if (list.empty() || list[0].compare(0, 5, "list ") != 0 || head >= parts->size() ||
      parts->back().compare(0, 12, "end of list ") != 0)
    return false;
  parts->pop_back();
  if (loose || list[0].back() == '0') (*parts)[head].back() = '0';
  parts->insert(parts->end(), list.begin() + 1, list.end());
  return true;
}

bool IsFootnote(cmark_node* n) { return cmark_node_get_type(n) == CMARK_NODE_FOOTNOTE_DEFINITION; }

int Lines(std::string_view s) {
  int lines = 0;
  for (size_t i = 0; i < s.size(); ++i)
    lines += s[i] == '\n' || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'));
  return lines;
}

}  // namespace

std::string PieceDifferences(std::string_view markdown, size_t target, size_t* pieces) {
  MarkdownSplit split = SplitMarkdown(markdown, target);
  *pieces = split.chunks.size();
  std::vector<std::string> whole, parts;
  std::vector<std::pair<std::string, std::string>> notes;  // with their places and without
  std::set<std::string> partNotes, prefixNotes;
  size_t head = SIZE_MAX;  // in `parts`: the attributes of the last list
  // The parser drops a byte order mark at the start (it counts its bytes in the first
  // line's columns, though): the pieces start after it.
  size_t at = split.chunks.empty() ? 0 : split.chunks[0].begin;
  cmark_node* root = Parse({}, markdown.substr(at));
  for (cmark_node* n = cmark_node_first_child(root); n; n = cmark_node_next(n)) {
    if (IsFootnote(n)) {
      notes.emplace_back(Tree(n, 0), Tree(n, 0, false));
    } else {
      Blocks(n, 0, &whole);
    }
  }
  cmark_node_free(root);

  if (markdown.substr(0, at) != std::string_view("\xEF\xBB\xBF").substr(0, at))
    return "the first piece starts at " + std::to_string(at);
  for (size_t k = 0; k < split.chunks.size(); ++k) {
    const MarkdownChunk& c = split.chunks[k];
    bool empty = c.end <= c.begin && !markdown.empty();
    if (c.begin != at || empty || c.firstLine != Lines(markdown.substr(0, at)) + 1)
      return "piece " + std::to_string(k) + " does not follow the one before";
    at = c.end;
    int lines = 0;
    std::string prefix = ChunkPrefix(markdown, split, k, &lines);
    if (lines != Lines(prefix)) return "the prefix of piece " + std::to_string(k) + " miscounted";
    root = Parse(prefix, markdown.substr(c.begin, c.end - c.begin));
    int shift = c.firstLine - 1 - lines;
    bool first = true;  // the piece's first block is yet to come
    for (cmark_node* n = cmark_node_first_child(root); n; n = cmark_node_next(n)) {
      bool inPrefix = cmark_node_get_start_line(n) <= lines && cmark_node_get_start_line(n) > 0;
      if (inPrefix && IsFootnote(n)) {
        prefixNotes.insert(Tree(n, 0, false));
      } else if (inPrefix) {
        cmark_node_free(root);
        return "the prefix of piece " + std::to_string(k) + " makes a block: " + Tree(n, 0);
      } else if (IsFootnote(n)) {
        partNotes.insert(Tree(n, shift));
      } else if (first && c.continuesList) {
        std::vector<std::string> list;
        Blocks(n, shift, &list);
        if (!GoOn(list, head, c.looseJoin, &parts)) {
          cmark_node_free(root);
          return "piece " + std::to_string(k) + " continues no list";
        }
      } else {
        if (cmark_node_get_type(n) == CMARK_NODE_LIST) head = parts.size();
        Blocks(n, shift, &parts);
      }
      first = first && inPrefix;
    }
    if (first && c.continuesList) return "piece " + std::to_string(k) + " continues no list";
    cmark_node_free(root);
  }
  if (at != markdown.size()) return "the pieces end before the source";
  for (size_t i = 0; i < std::max(whole.size(), parts.size()); ++i) {
    std::string w = i < whole.size() ? whole[i] : "(none)";
    std::string p = i < parts.size() ? parts[i] : "(none)";
    if (w != p) return "block " + std::to_string(i) + " of the whole:\n" + w + "\nin pieces:\n" + p;
  }
  // Each footnote the whole keeps, in the piece that holds it or before one that refers to
  // it; a piece keeps no other.
  std::set<std::string> kept;
  for (const auto& [placed, bare] : notes) {
    kept.insert(placed);
    if (!partNotes.count(placed) && !prefixNotes.count(bare))
      return "a footnote that no piece keeps:\n" + placed;
  }
  for (const std::string& n : partNotes) {
    if (!kept.count(n)) return "a footnote of a piece that the whole lacks:\n" + n;
  }
  return {};
}

}  // namespace folio
