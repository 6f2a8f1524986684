// Nodes made for the parsed tree, and the GitHub forms turned into ordinary nodes.
#include "markdown/tree.h"

#include <cmark-gfm-core-extensions.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "markdown/blocks.h"

namespace folio {
namespace {

// The parser's allocations fail as C++ ones do, through the new handler (folio-pack's ends
// with a message), instead of the library's own abort.
template <typename Allocate>
void* Retried(Allocate allocate) {
  for (;;) {
    if (void* p = allocate()) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) std::abort();
    handler();
  }
}
void* Calloc(size_t n, size_t size) {
  return Retried([&] { return std::calloc(n, size); });
}
void* Realloc(void* p, size_t size) {
  return Retried([&] { return std::realloc(p, size); });
}
cmark_mem kAllocator = {Calloc, Realloc, std::free};

// The segments of the part being parsed (see LineShift): one part is parsed at a time.
const std::vector<std::pair<int, int>>* lineSegments = nullptr;

int SourceLine(int line) {
  if (!lineSegments || lineSegments->empty()) return line;
  auto after =
      std::upper_bound(lineSegments->begin(), lineSegments->end(), std::make_pair(line, INT_MAX));
  const auto& [first, source] = after == lineSegments->begin() ? *after : *std::prev(after);
  return line - first + source;
}

void FreePos(cmark_mem*, void* pos) { delete static_cast<SourcePos*>(pos); }

struct Alert {
  const char* marker;
  const char* word;
};
constexpr Alert kAlerts[] = {{"[!NOTE]", "Note"},
                             {"[!TIP]", "Tip"},
                             {"[!IMPORTANT]", "Important"},
                             {"[!WARNING]", "Warning"},
                             {"[!CAUTION]", "Caution"}};

// The word of an alert whose marker stands alone on the first line of `quote`.
const char* AlertWord(cmark_node* quote) {
  cmark_node* para = cmark_node_first_child(quote);
  if (!para || cmark_node_get_type(para) != CMARK_NODE_PARAGRAPH) return nullptr;
  cmark_node* text = cmark_node_first_child(para);
  if (!text || cmark_node_get_type(text) != CMARK_NODE_TEXT) return nullptr;
  cmark_node* next = cmark_node_next(text);
  if (next && cmark_node_get_type(next) != CMARK_NODE_SOFTBREAK &&
      cmark_node_get_type(next) != CMARK_NODE_LINEBREAK) {
    return nullptr;
  }
  const char* literal = cmark_node_get_literal(text);
  for (const Alert& a : kAlerts) {
    if (literal && strcasecmp(literal, a.marker) == 0) return a.word;
  }
  return nullptr;
}

// "[!NOTE]" becomes "Note" in bold, on a line of its own.
void HeadAlert(cmark_node* quote, const char* word) {
  cmark_node* text = cmark_node_first_child(cmark_node_first_child(quote));
  SourcePos pos = NodePos(text);
  cmark_node* strong = NewNode(CMARK_NODE_STRONG, pos);
  cmark_node_append_child(strong, NewText(word, pos));
  cmark_node_replace(text, strong);
  cmark_node_free(text);
  if (cmark_node* next = cmark_node_next(strong)) {
    cmark_node_replace(next, NewNode(CMARK_NODE_LINEBREAK, pos));
    cmark_node_free(next);
  }
}

bool IsBlankInline(cmark_node* n) {
  cmark_node_type type = cmark_node_get_type(n);
  const char* literal = cmark_node_get_literal(n);
  return type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK ||
         (type == CMARK_NODE_TEXT && literal &&
          std::string_view(literal).find_first_not_of(" \t") == std::string_view::npos);
}

// The images of a badge paragraph: nothing but images, each on its own or as the whole
// text of a link. 0 for any other block.
int Badges(cmark_node* para, std::vector<std::string>* alts) {
  if (cmark_node_get_type(para) != CMARK_NODE_PARAGRAPH) return 0;
  std::vector<std::string> found;
  for (cmark_node* n = cmark_node_first_child(para); n; n = cmark_node_next(n)) {
    if (IsBlankInline(n)) continue;
    cmark_node* image = n;
    if (cmark_node_get_type(n) == CMARK_NODE_LINK) {
      image = nullptr;
      for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
        if (IsBlankInline(c)) continue;
        if (image || cmark_node_get_type(c) != CMARK_NODE_IMAGE) return 0;
        image = c;
      }
    }
    if (!image || cmark_node_get_type(image) != CMARK_NODE_IMAGE) return 0;
    found.push_back(InlineText(image, true));
  }
  for (std::string& alt : found) {  // a logo in light and dark forms is named once
    if (!alt.empty() && std::find(alts->begin(), alts->end(), alt) == alts->end())
      alts->push_back(std::move(alt));
  }
  return static_cast<int>(found.size());
}

// Badges at the top of a README (build, coverage, version), before its second heading:
// each run of two or more images in paragraphs of nothing else becomes one line of their
// names, "[badges: build, npm]". A logo or a screenshot alone stays an image.
void CollapseBadges(cmark_node* root, int* headings) {
  std::vector<cmark_node*> run;
  std::vector<std::string> names;
  int images = 0;
  auto endRun = [&] {
    if (images >= 2) {
      std::string line = "[badges";
      for (size_t i = 0; i < names.size(); ++i) line += (i == 0 ? ": " : ", ") + names[i];
      SourcePos pos = NodePos(run.front());
      cmark_node* para = NewNode(CMARK_NODE_PARAGRAPH, pos);
      cmark_node_append_child(para, NewText(line + "]", pos));
      cmark_node_insert_before(run.front(), para);
      for (cmark_node* n : run) cmark_node_free(n);
    }
    run.clear();
    names.clear();
    images = 0;
  };
  cmark_node* next = nullptr;
  for (cmark_node* n = cmark_node_first_child(root); n; n = next) {
    next = cmark_node_next(n);
    *headings += cmark_node_get_type(n) == CMARK_NODE_HEADING;
    if (*headings >= 2) continue;
    int found = Badges(n, &names);
    if (found == 0) {
      endRun();
      continue;
    }
    run.push_back(n);
    images += found;
  }
  endRun();
}

}  // namespace

Tree ParseMarkdown(std::string_view text) {
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser =
      cmark_parser_new_with_mem(CMARK_OPT_SOURCEPOS | CMARK_OPT_FOOTNOTES, &kAllocator);
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
    if (cmark_syntax_extension* e = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser, e);
    }
  }
  cmark_parser_feed(parser, text.data(), text.size());
  Tree tree(cmark_parser_finish(parser));
  cmark_parser_free(parser);
  return tree;
}

LineShift::LineShift(std::vector<std::pair<int, int>> segments)
    : segments_(std::move(segments)), saved_(lineSegments) {
  lineSegments = &segments_;
}
LineShift::~LineShift() { lineSegments = saved_; }

cmark_mem* MarkdownMemory() { return &kAllocator; }

cmark_node* NewNode(cmark_node_type type, SourcePos pos) {
  cmark_node* n = cmark_node_new_with_mem(type, &kAllocator);
  cmark_node_set_user_data(n, new SourcePos(pos));
  cmark_node_set_user_data_free_func(n, FreePos);
  return n;
}

cmark_node* NewText(std::string_view text, SourcePos pos) {
  cmark_node* n = NewNode(CMARK_NODE_TEXT, pos);
  cmark_node_set_literal(n, std::string(text).c_str());
  return n;
}

namespace {

// The paragraph that the table extension makes of the lines above a table's header, when
// `node` is in one: it has no place of its own, the table has the place where those lines
// start, and the nodes within count their lines and columns from there.
cmark_node* AboveTable(cmark_node* node) {
  for (; node; node = cmark_node_parent(node)) {
    if (cmark_node_get_type(node) != CMARK_NODE_PARAGRAPH) continue;
    cmark_node* next = cmark_node_next(node);
    bool above = cmark_node_get_start_line(node) == 0 && next && IsType(next, "table") &&
                 cmark_node_get_start_line(next) > 0;
    return above ? node : nullptr;
  }
  return nullptr;
}

}  // namespace

SourcePos NodePos(cmark_node* node) {
  cmark_node* above = cmark_node_get_user_data(node) ? nullptr : AboveTable(node);
  if (above) {
    int line = cmark_node_get_start_line(cmark_node_next(above));
    if (node == above) return {SourceLine(line), 1};
    return {SourceLine(line + cmark_node_get_start_line(node)),
            cmark_node_get_start_column(node) + 1};
  }
  for (; node; node = cmark_node_parent(node)) {
    if (auto* placed = static_cast<SourcePos*>(cmark_node_get_user_data(node))) return *placed;
    int line = cmark_node_get_start_line(node);
    if (line > 0) return {SourceLine(line), std::max(1, cmark_node_get_start_column(node))};
  }
  return {};
}

cmark_node* PrepareTree(cmark_node* root, int notesLevel, int* headings) {
  std::vector<cmark_node*> quotes;
  cmark_iter* it = cmark_iter_new(root);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* n = cmark_iter_get_node(it);
    if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(n) == CMARK_NODE_BLOCK_QUOTE) {
      quotes.push_back(n);
    }
  }
  cmark_iter_free(it);
  for (cmark_node* quote : quotes) {
    if (const char* word = AlertWord(quote)) HeadAlert(quote, word);
  }
  CollapseBadges(root, headings);
  for (cmark_node* n = cmark_node_first_child(root); n; n = cmark_node_next(n)) {
    if (cmark_node_get_type(n) != CMARK_NODE_FOOTNOTE_DEFINITION) continue;
    cmark_node* heading = NewNode(CMARK_NODE_HEADING, NodePos(n));
    cmark_node_set_heading_level(heading, notesLevel);
    cmark_node_append_child(heading, NewText("Notes", NodePos(n)));
    cmark_node_insert_before(n, heading);
    return heading;
  }
  return nullptr;
}

bool EndsInBadges(cmark_node* root, int headings) {
  cmark_node* last = cmark_node_last_child(root);
  if (!last) return false;
  for (cmark_node* n = cmark_node_first_child(root); n; n = cmark_node_next(n))
    headings += cmark_node_get_type(n) == CMARK_NODE_HEADING;
  std::vector<std::string> alts;
  return headings < 2 && Badges(last, &alts) > 0;
}

}  // namespace folio
