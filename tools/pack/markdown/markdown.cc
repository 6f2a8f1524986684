// Markdown into the reader's markup: the title, the contents page and its picks, the
// blocks in order; and the checks and diagnostics around the markup pipeline.
#include "markdown/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <set>

#include "markdown/blocks.h"

namespace folio {
namespace {

constexpr int kPickLines = 99;  // the picks are the first links in lines 1..99

struct TreeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
using Tree = std::unique_ptr<cmark_node, TreeDeleter>;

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

Tree Parse(std::string_view markdown) {
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new_with_mem(CMARK_OPT_SOURCEPOS, &kAllocator);
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
    if (cmark_syntax_extension* e = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser, e);
    }
  }
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  Tree tree(cmark_parser_finish(parser));
  cmark_parser_free(parser);
  return tree;
}

bool IsHeading(cmark_node* n, int level) {
  return cmark_node_get_type(n) == CMARK_NODE_HEADING && cmark_node_get_heading_level(n) == level;
}

// Gives every heading an anchor and a unique slug, as GitHub numbers repeated ones.
void NameHeadings(cmark_node* root, BlockRenderer* r) {
  std::map<std::string, int> seen;
  int count = 0;
  cmark_iter* it = cmark_iter_new(root);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* n = cmark_iter_get_node(it);
    if (ev != CMARK_EVENT_ENTER || cmark_node_get_type(n) != CMARK_NODE_HEADING) continue;
    std::string slug = HeadingSlug(InlineText(n));
    if (int repeat = seen[slug]++; repeat > 0) slug += "-" + std::to_string(repeat);
    std::string target = n == r->titleHeading ? "1" : "h" + std::to_string(++count);
    if (n != r->titleHeading) r->anchors[n] = target;
    if (!slug.empty()) r->targets.emplace(slug, target);
  }
  cmark_iter_free(it);
}

// Appends `from` to `to` with one empty line between them.
void Join(MarkdownLines* to, const MarkdownLines& from, size_t begin, size_t end) {
  if (begin == end) return;
  if (!to->text.empty() && !to->blank.back() && !from.blank[begin]) {
    to->text.emplace_back();
    to->sources.push_back(from.sources[begin]);
    to->blank.push_back(true);
  }
  to->text.insert(to->text.end(), from.text.begin() + begin, from.text.begin() + end);
  to->sources.insert(to->sources.end(), from.sources.begin() + begin, from.sources.begin() + end);
  to->blank.insert(to->blank.end(), from.blank.begin() + begin, from.blank.begin() + end);
}

// The contents page: a line on how to use it, then an entry with a digit label for each
// section, like the main menu of the built-in guide.
MarkdownLines Contents(const std::vector<cmark_node*>& sections, BlockRenderer* body) {
  BlockRenderer c;
  c.diagnostics = body->diagnostics;
  SourcePos pos = NodePos(sections.front());
  TextUnits head;
  AppendText("Contents", kStrong, &head);
  AppendText(": press the digit of a section, or Alt and the digit from anywhere.", 0, &head);
  c.Wrapped(head, pos);
  c.Blank(pos);
  TextUnits hanging;
  AppendFixed("       ", 0, &hanging);
  for (size_t i = 0; i < sections.size(); ++i) {
    // Only nine digits can be pressed: a later entry is listed without a label that a
    // digit key would not follow (it is reached by paging on).
    TextUnits label;
    if (i < 9) {
      AppendFixed("  [" + std::to_string(i + 1), 0, &label);
      AppendRaw("{link " + body->anchors[sections[i]] + "}", &label);
      AppendFixed("]  ", 0, &label);
    } else {
      AppendFixed("       ", 0, &label);
    }
    c.Push(label, hanging);
    TextUnits text;
    AppendText(InlineText(sections[i], true), 0, &text);
    c.Wrapped(text, NodePos(sections[i]));
    c.prefixes.pop_back();
  }
  return c.out;
}

std::string EscapeBraces(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '{' || c == '}') out += c;
    out += c;
  }
  return out;
}

// The title line holds 80 columns: a longer heading is cut, with a warning.
std::string FitTitle(std::string_view title, SourcePos pos, std::vector<Diagnostic>* diags) {
  TextUnits g;
  AppendFixed(title, 0, &g);
  if (Width(g) <= kLineColumns) return PlainText(g);
  diags->push_back({Diagnostic::Severity::kWarning, pos,
                    "the title is " + std::to_string(Width(g)) + " columns wide: cut at 80"});
  g.resize(kLineColumns);
  return PlainText(g);
}

// The title: --title's text, or the first level-1 heading's, which then leaves the body.
void TakeTitle(const std::vector<cmark_node*>& top, const MarkdownOptions& options,
               BlockRenderer* r, MarkdownRendering* result) {
  if (!options.title.empty()) {
    // The --title text is the user's own: too wide, it is the pipeline's error.
    TextUnits title;
    AppendFixed(options.title, 0, &title);
    result->titleSource = {0, 0};
    result->title = PlainText(title);
    return;
  }
  auto first = std::find_if(top.begin(), top.end(), [](cmark_node* n) { return IsHeading(n, 1); });
  if (first == top.end()) return;
  r->titleHeading = *first;
  result->titleSource = NodePos(*first);
  result->title = FitTitle(InlineText(*first, true), result->titleSource, &result->diagnostics);
}

// What an entity stands for, as the parser reads it ("&euro;" is "€").
std::string EntityText(std::string_view entity) {
  Tree tree = Parse(entity);
  cmark_node* para = cmark_node_first_child(tree.get());
  cmark_node* text = para ? cmark_node_first_child(para) : nullptr;
  const char* literal = text ? cmark_node_get_literal(text) : nullptr;
  return literal ? literal : "";
}

// Moves `pos` past one byte of UTF-8 text: a line end starts the next line, and only the
// first byte of a character takes a column.
void Advance(SourcePos* pos, unsigned char b) {
  if (b == '\n') {
    ++pos->line;
    pos->column = 1;
  } else if ((b & 0xC0) != 0x80) {
    ++pos->column;
  }
}

SourcePos PositionOf(std::string_view s, size_t offset) {
  SourcePos pos;
  for (size_t i = 0; i < offset; ++i) Advance(&pos, static_cast<unsigned char>(s[i]));
  return pos;
}

// A character of the rendering that came from an entity is reported at the start of its
// block, since the parser keeps no place for inlines: find the entity from there and name
// its line and column. `from` holds, per character, where the last one was found.
void PlaceEntity(std::string_view markdown, Diagnostic* d, std::map<std::string, size_t>* from) {
  size_t close = d->message.find("' (U+");
  if (d->pos.line < 1 || d->message.empty() || d->message[0] != '\'' ||
      close == std::string::npos) {
    return;  // --title's text, or no character named
  }
  std::string ch = d->message.substr(1, close - 1);
  size_t start = 0;
  for (int line = 1; line < d->pos.line && start != std::string_view::npos; ++line) {
    start = markdown.find('\n', start);
    if (start != std::string_view::npos) ++start;
  }
  if (start == std::string_view::npos) return;
  start = std::max(start, (*from)[ch]);
  constexpr size_t kLongestEntity = 40;
  for (size_t amp = markdown.find('&', start); amp != std::string_view::npos;
       amp = markdown.find('&', amp + 1)) {
    size_t semi = markdown.find(';', amp);
    if (semi == std::string_view::npos) return;
    if (semi - amp > kLongestEntity || EntityText(markdown.substr(amp, semi - amp + 1)) != ch) {
      continue;
    }
    d->pos = PositionOf(markdown, amp);
    (*from)[ch] = semi + 1;
    return;
  }
}

// The plain-text advice for a byte that is no UTF-8 offers --cp437, which would read the
// file as text rather than Markdown: a Markdown file can only be converted.
void AdviseUtf8Only(std::vector<Diagnostic>* diags) {
  constexpr std::string_view kCp437Advice = ", or give --cp437 for code page 437 text";
  for (Diagnostic& d : *diags) {
    size_t at = d.message.find(kCp437Advice);
    if (at != std::string::npos)
      d.message.replace(at, kCp437Advice.size(), ": Markdown is read as UTF-8");
  }
}

// A glyph whose code page 437 byte is a style code or the link marker would act as markup
// in the reader: an underline that runs on, a bogus link or menu pick. Plain text keeps
// such bytes on purpose; in Markdown, where emphasis and links come from the syntax, they
// are errors.
void RefuseMarkupGlyphs(std::vector<Diagnostic>* diags) {
  constexpr std::string_view kActsAsMarkup =
      ": in the text it acts as markup and shows no glyph (further ones not reported)";
  for (Diagnostic& d : *diags) {
    size_t at = d.message.find(kActsAsMarkup);
    if (at == std::string::npos) continue;
    d.severity = Diagnostic::Severity::kError;
    d.message.replace(at, kActsAsMarkup.size(),
                      ": a reader would take it as markup, so it cannot be shown (further ones not "
                      "reported)");
  }
}

// Markup codes written as control characters mean nothing in Markdown.
void CheckControls(std::string_view s, std::vector<Diagnostic>* diags) {
  SourcePos pos;
  for (char ch : s) {
    auto b = static_cast<unsigned char>(ch);
    if (b == 3 || b == 4 || b == 5 || b == 6 || b == 15 || b == 16 || b == 17) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "U+%04X", b);
      diags->push_back({Diagnostic::Severity::kError, pos,
                        std::string("control character ") + hex + " has no meaning in Markdown"});
    }
    Advance(&pos, b);
  }
}

}  // namespace

MarkdownRendering RenderMarkdown(std::string_view markdown, const MarkdownOptions& options) {
  MarkdownRendering result;
  Tree tree = Parse(markdown);
  cmark_node* root = tree.get();
  BlockRenderer r;
  r.diagnostics = &result.diagnostics;

  std::vector<cmark_node*> top;
  for (cmark_node* n = cmark_node_first_child(root); n; n = cmark_node_next(n)) top.push_back(n);
  TakeTitle(top, options, &r, &result);
  NameHeadings(root, &r);

  auto levelOnes =
      std::count_if(top.begin(), top.end(), [](cmark_node* n) { return IsHeading(n, 1); });
  int sectionLevel = levelOnes > 1 ? 1 : 2;
  std::vector<cmark_node*> sections;
  for (cmark_node* n : top) {
    if (IsHeading(n, sectionLevel) && n != r.titleHeading) sections.push_back(n);
  }
  r.nextLabel = static_cast<int>(std::min<size_t>(sections.size(), 9) % 9) + 1;
  size_t introEnd = 0;
  int introLinks = 0;
  for (cmark_node* n : top) {
    if (!sections.empty() && n == sections.front()) {
      introEnd = r.out.text.size();
      introLinks = r.headingLinks;
    }
    r.Render(n);
  }
  if (sections.empty()) introEnd = r.out.text.size();

  // The contents page follows the introduction, unless the introduction would push it out
  // of the lines that hold the picks or has heading links of its own that would take them.
  MarkdownLines lines;
  if (!sections.empty()) {
    MarkdownLines contents = Contents(sections, &r);
    bool introFirst = introLinks == 0 && introEnd + 1 + contents.text.size() <= kPickLines;
    if (introFirst) Join(&lines, r.out, 0, introEnd);
    Join(&lines, contents, 0, contents.text.size());
    if (!introFirst) Join(&lines, r.out, 0, introEnd);
    Join(&lines, r.out, introEnd, r.out.text.size());
  } else {
    Join(&lines, r.out, 0, r.out.text.size());
  }
  if (r.html > 0) {
    std::string pieces = r.html == 1 ? " piece" : " pieces";
    r.Warn(r.firstHtml,
           "HTML is not shown: " + std::to_string(r.html) + pieces + " dropped, the first here");
  }
  for (const std::string& line : lines.text) result.body += line + "\n";
  result.lineSources = std::move(lines.sources);
  result.counts = {static_cast<int>(sections.size()), r.outsideLinks, r.html};
  return result;
}

EncodeResult EncodeMarkdown(std::string_view markdown, const EncodeOptions& options,
                            MarkdownCounts* counts) {
  EncodeResult result;
  SourcedText checked;
  TextChanges changes;
  ConvertInput(markdown, EncodeOptions{}, &checked, &result.diagnostics, &changes);
  AdviseUtf8Only(&result.diagnostics);
  RefuseMarkupGlyphs(&result.diagnostics);
  CheckControls(markdown, &result.diagnostics);
  *counts = {};
  if (!result.ok()) return result;

  MarkdownRendering rendering = RenderMarkdown(markdown, {.title = options.title});
  *counts = rendering.counts;
  if (rendering.body.empty()) rendering.body = "\n";
  EncodeOptions markup;
  markup.markup = true;
  std::string marker(1, AllowMarker(options.allow.value_or(Allow::kFile)));
  EncodeResult encoded =
      EncodeDocument(marker + EscapeBraces(rendering.title) + "\n" + rendering.body, markup);

  // The pipeline names lines of the rendering: name the Markdown's instead, and leave out
  // what the check of the source has said already.
  std::set<std::string> said;
  for (const Diagnostic& d : result.diagnostics) said.insert(d.message);
  std::map<std::string, size_t> entitiesFound;
  for (Diagnostic& d : encoded.diagnostics) {
    if (said.count(d.message)) continue;
    size_t line = static_cast<size_t>(std::max(d.pos.line, 2) - 2);
    if (d.pos.line == 1 || rendering.lineSources.empty()) {
      d.pos = rendering.titleSource;
    } else {
      d.pos = rendering.lineSources[std::min(line, rendering.lineSources.size() - 1)];
    }
    PlaceEntity(markdown, &d, &entitiesFound);
    rendering.diagnostics.push_back(std::move(d));
  }
  result.diagnostics.insert(result.diagnostics.end(), rendering.diagnostics.begin(),
                            rendering.diagnostics.end());
  RefuseMarkupGlyphs(&result.diagnostics);  // from entities, which the rendering resolved
  std::stable_sort(result.diagnostics.begin(), result.diagnostics.end(),
                   [](const Diagnostic& a, const Diagnostic& b) {
                     return a.pos.line != b.pos.line ? a.pos.line < b.pos.line
                                                     : a.pos.column < b.pos.column;
                   });
  result.text = std::move(encoded.text);
  result.summary = encoded.summary;
  result.summary.changes = changes;
  result.allow = encoded.allow;
  return result;
}

bool IsMarkdownName(std::string_view path) {
  auto ends = [&](std::string_view suffix) {
    if (path.size() <= suffix.size()) return false;
    std::string_view tail = path.substr(path.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(),
                      [](char a, char b) { return (a | 0x20) == b; });
  };
  return ends(".md") || ends(".markdown");
}

}  // namespace folio
