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
#include "markdown/contents.h"
#include "markdown/diagnostics.h"
#include "markdown/front_matter.h"
#include "markdown/guard.h"

namespace folio {
namespace {

constexpr int kPickLines = 99;  // the picks are the first links in lines 1..99

struct TreeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
using Tree = std::unique_ptr<cmark_node, TreeDeleter>;

Tree Parse(std::string_view markdown) {
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser =
      cmark_parser_new_with_mem(CMARK_OPT_SOURCEPOS | CMARK_OPT_FOOTNOTES, MarkdownMemory());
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

std::vector<cmark_node*> TopLevel(cmark_node* root) {
  std::vector<cmark_node*> top;
  for (cmark_node* n = cmark_node_first_child(root); n; n = cmark_node_next(n)) top.push_back(n);
  return top;
}

// Gives every heading an anchor and a unique slug, as GitHub numbers repeated ones; an HTML
// anchor is reached by its name (on the title line, the first line).
void NameHeadings(cmark_node* root, BlockRenderer* r) {
  std::map<std::string, int> seen;
  int count = 0, htmlAnchors = 0;
  cmark_iter* it = cmark_iter_new(root);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* n = cmark_iter_get_node(it);
    if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(n) == CMARK_NODE_CUSTOM_INLINE) {
      bool inTitle = false;
      for (cmark_node* p = n; p && !inTitle; p = cmark_node_parent(p))
        inTitle = p == r->titleHeading;
      std::string target = inTitle ? "1" : "a" + std::to_string(++htmlAnchors);
      if (!inTitle) r->anchors[n] = target;
      r->targets.emplace(HeadingSlug(cmark_node_get_on_enter(n)), target);
    }
    if (ev != CMARK_EVENT_ENTER || cmark_node_get_type(n) != CMARK_NODE_HEADING) continue;
    std::string slug = HeadingSlug(InlineText(n));
    if (int repeat = seen[slug]++; repeat > 0) slug += "-" + std::to_string(repeat);
    std::string target = n == r->titleHeading ? "1" : "h" + std::to_string(++count);
    if (n != r->titleHeading) r->anchors[n] = target;
    if (!slug.empty()) r->targets.emplace(slug, target);
  }
  cmark_iter_free(it);
}

// Moves the lines [begin, end) of `from` to the end of `to`, with one empty line between
// them (`from` keeps as many lines, emptied).
void Join(MarkdownLines* to, MarkdownLines& from, size_t begin, size_t end) {
  if (begin == end) return;
  if (!to->text.empty() && !to->blank.back() && !from.blank[begin]) {
    to->text.emplace_back();
    to->sources.push_back(from.sources[begin]);
    to->blank.push_back(true);
  }
  auto text = from.text.begin();
  to->text.insert(to->text.end(),
                  std::make_move_iterator(text + static_cast<std::ptrdiff_t>(begin)),
                  std::make_move_iterator(text + static_cast<std::ptrdiff_t>(end)));
  to->sources.insert(to->sources.end(), from.sources.begin() + begin, from.sources.begin() + end);
  to->blank.insert(to->blank.end(), from.blank.begin() + begin, from.blank.begin() + end);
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
  if (Width(g) <= kColumns) return PlainText(g);
  diags->push_back({Diagnostic::Severity::kWarning, pos,
                    "the title is " + std::to_string(Width(g)) + " columns wide: cut at 80"});
  g.resize(kColumns);
  return PlainText(g);
}

// The title: --title's text, else the front matter's, else the first level-1 heading's,
// which then leaves the body.
void TakeTitle(const std::vector<cmark_node*>& top, const MarkdownOptions& options,
               const FrontMatter& front, BlockRenderer* r, MarkdownRendering* result) {
  if (!options.title.empty()) {
    // The --title text is the user's own: too wide, it is the pipeline's error.
    TextUnits title;
    AppendFixed(options.title, 0, &title);
    result->titleSource = {0, 0};
    result->title = PlainText(title);
    return;
  }
  // Several level-1 headings are chapters: none of them is the title. A badge or logo
  // beside the name stays out of the title; a logo alone gives its alt text.
  auto isTitle = [](cmark_node* n) { return IsHeading(n, 1); };
  auto first = std::find_if(top.begin(), top.end(), isTitle);
  bool single = first != top.end() && std::count_if(top.begin(), top.end(), isTitle) == 1;
  auto trimmed = [](std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  std::string title = single ? trimmed(InlineText(*first)) : "";
  if (single && title.empty()) title = trimmed(InlineText(*first, true));
  // The front matter's title, unless the heading says the same: then that is the title.
  if (!front.title.empty() && title != front.title) {
    result->titleSource = front.titlePos;
    result->title = FitTitle(front.title, front.titlePos, &result->diagnostics);
    return;
  }
  if (!single) return;
  r->titleHeading = *first;
  result->titleSource = NodePos(*first);
  result->title = FitTitle(title, result->titleSource, &result->diagnostics);
}

// Lays out the blocks of `top` with the contents pages for `sections`. The contents page
// follows the introduction, unless the introduction would push it out of the lines that
// hold the picks or has heading links of its own that would take them; each later contents
// page comes before the first section it lists. `picks` gets the entries that are the menu
// picks while there are fewer than nine (by target, their digits).
MarkdownLines LayOut(const std::vector<cmark_node*>& top, const std::vector<cmark_node*>& sections,
                     int sectionLevel, BlockRenderer* r, std::map<std::string, int>* picks) {
  size_t introEnd = 0;
  int introLinks = 0;
  std::map<cmark_node*, size_t> starts;  // where each block's lines start
  for (cmark_node* n : top) {
    starts[n] = r->out.text.size();
    if (!sections.empty() && n == sections.front()) {
      introEnd = r->out.text.size();
      introLinks = r->headingLinks;
    }
    r->Render(n);
  }
  MarkdownLines lines;
  if (sections.empty()) {
    Join(&lines, r->out, 0, r->out.text.size());
    return lines;
  }
  std::vector<MarkdownLines> pages = ContentsPages(sections, sectionLevel, r);
  MarkdownLines& contents = pages.front();
  bool introFirst = introLinks == 0 && introEnd + 1 + contents.text.size() <= kPickLines;
  if (introFirst) Join(&lines, r->out, 0, introEnd);
  Join(&lines, contents, 0, contents.text.size());
  if (!introFirst) Join(&lines, r->out, 0, introEnd);
  size_t from = introEnd;
  for (size_t k = 1; k < pages.size(); ++k) {
    auto start = starts.find(sections[k * (kEntriesPerPage - 1)]);
    size_t at = start == starts.end() ? r->out.text.size() : std::max(from, start->second);
    Join(&lines, r->out, from, at);
    Join(&lines, pages[k], 0, pages[k].text.size());
    from = at;
  }
  Join(&lines, r->out, from, r->out.text.size());
  if (sections.size() < kEntriesPerPage) {
    for (size_t i = 0; i < sections.size(); ++i)
      (*picks)[r->anchors[sections[i]]] = static_cast<int>(i) + 1;
  }
  return lines;
}

// A rendering with more lines than a reader holds is refused with one error, not sent
// through the markup pipeline: there every link to a line past the limit would name it
// with six digits, each with its own warning, and every anchor past a cut would be missing.
bool TooLongForAReader(const MarkdownRendering& rendering, std::vector<Diagnostic>* diags) {
  auto lines = static_cast<size_t>(std::count(rendering.body.begin(), rendering.body.end(), '\n'));
  if (lines <= kMaxExtendedLines) return false;
  bool cut = std::any_of(diags->begin(), diags->end(), [](const Diagnostic& d) {
    return d.severity == Diagnostic::Severity::kError;
  });
  if (!cut) {
    diags->push_back({Diagnostic::Severity::kError, rendering.lineSources[kMaxExtendedLines],
                      "the rendering has " + std::to_string(lines) +
                          " lines after the title line; at most " +
                          std::to_string(kMaxExtendedLines) + " fit, so it is " +
                          std::to_string(lines - kMaxExtendedLines) +
                          " over (the first line past the limit comes from here)"});
  }
  return true;
}

// In the order of their places in the Markdown; a character shown twice (a heading and its
// contents entry) is reported once.
void SortDiagnostics(std::vector<Diagnostic>* diags) {
  std::stable_sort(diags->begin(), diags->end(), [](const Diagnostic& a, const Diagnostic& b) {
    return a.pos.line != b.pos.line ? a.pos.line < b.pos.line : a.pos.column < b.pos.column;
  });
  auto same = [](const Diagnostic& a, const Diagnostic& b) {
    return a.pos.line == b.pos.line && a.pos.column == b.pos.column && a.message == b.message;
  };
  diags->erase(std::unique(diags->begin(), diags->end(), same), diags->end());
}

}  // namespace

MarkdownRendering RenderMarkdown(std::string_view markdown, const MarkdownOptions& options) {
  MarkdownRendering result;
  // Front matter is no Markdown (its "---" lines would make a rule and a heading): the
  // parser gets empty lines in its place, so that the lines after it keep their numbers.
  FrontMatter front = ReadFrontMatter(markdown);
  std::string rest;
  if (front.end > 0) {
    rest = std::string(static_cast<size_t>(front.lines), '\n');
    rest += markdown.substr(front.end);
    int dropped = front.otherLines + (options.title.empty() || front.title.empty() ? 0 : 1);
    if (dropped > 0) {
      result.diagnostics.push_back(
          {Diagnostic::Severity::kWarning,
           {1, 1},
           "the YAML front matter is not shown: " + std::to_string(dropped) +
               (dropped == 1 ? " line" : " lines") + " dropped" +
               (front.title.empty() || !options.title.empty() ? "" : ", its title kept")});
    }
    markdown = rest;
  }
  Tree tree = Parse(markdown);
  cmark_node* root = tree.get();
  BlockRenderer r;
  r.diagnostics = &result.diagnostics;

  HtmlDropped html;
  ConvertHtml(root, &html);
  std::vector<cmark_node*> top = TopLevel(root);
  auto levelOnes =
      std::count_if(top.begin(), top.end(), [](cmark_node* n) { return IsHeading(n, 1); });
  int sectionLevel = levelOnes > 1 ? 1 : 2;
  PrepareTree(root, sectionLevel);
  top = TopLevel(root);
  TakeTitle(top, options, front, &r, &result);
  NameHeadings(root, &r);

  // The contents entries: the level-2 headings, or the chapters with theirs below them.
  std::vector<cmark_node*> sections;
  for (cmark_node* n : top) {
    bool entry = IsHeading(n, sectionLevel) || (sectionLevel == 1 && IsHeading(n, 2));
    if (entry && n != r.titleHeading) sections.push_back(n);
  }
  // While fewer than nine entries are the picks, no other link may stand in the picks'
  // lines: a link there shows a pointer instead ("[Alt-2]", "[in Alt-2]"), which the
  // layout then needs to know from the start (its width differs).
  BlockRenderer fresh = r;
  std::vector<Diagnostic> firstTry;
  r.diagnostics = &firstTry;
  std::map<std::string, int> picks;
  MarkdownLines lines = LayOut(top, sections, sectionLevel, &r, &picks);
  std::map<int, std::string> pointers = PickLinePointers(lines.text, picks);
  if (!pointers.empty()) {
    r = fresh;
    r.pointers = std::move(pointers);
    lines = LayOut(top, sections, sectionLevel, &r, &picks);
  } else {
    result.diagnostics.insert(result.diagnostics.end(), firstTry.begin(), firstTry.end());
  }
  r.diagnostics = &result.diagnostics;
  tree.reset();  // what follows reads the lines only
  AssignLabels(&lines.text);
  if (html.tags > 0) {
    r.Warn(html.first, "HTML tags are not shown (their text is): " + std::to_string(html.tags) +
                           (html.tags == 1 ? " tag" : " tags") + " dropped, the first here");
  }
  size_t bytes = 0;
  for (const std::string& line : lines.text) bytes += line.size() + 1;
  result.body.reserve(bytes);
  for (std::string& line : lines.text) {
    result.body += line;
    result.body += '\n';
    std::string().swap(line);
  }
  result.lineSources = std::move(lines.sources);
  result.counts = {static_cast<int>(sections.size()), r.outsideLinks, html.tags};
  return result;
}

EncodeResult EncodeMarkdown(std::string_view markdown, const EncodeOptions& options,
                            MarkdownCounts* counts) {
  EncodeResult result;
  TextChanges changes;
  *counts = {};
  // What no reader could hold is refused before anything is built from it.
  if (!GuardMarkdown(markdown, &result.diagnostics)) return result;
  CheckMarkdownSource(markdown, &result.diagnostics, &changes, options.classic);
  if (!result.ok()) return result;

  MarkdownRendering rendering = RenderMarkdown(markdown, {.title = options.title});
  *counts = rendering.counts;
  if (TooLongForAReader(rendering, &rendering.diagnostics)) {
    result.diagnostics.insert(result.diagnostics.end(), rendering.diagnostics.begin(),
                              rendering.diagnostics.end());
    SortDiagnostics(&result.diagnostics);
    return result;
  }
  if (rendering.body.empty()) rendering.body = "\n";
  EncodeOptions markup;
  markup.markup = true;
  markup.classic = options.classic;
  std::string marker(1, AllowMarker(options.allow.value_or(Allow::kFile)));
  // The pipeline names lines of the rendering: name the Markdown's instead, and leave out
  // what the check of the source has said already.
  auto source = [&](int line) {
    if (line <= 1 || rendering.lineSources.empty()) return rendering.titleSource;
    size_t k = static_cast<size_t>(line - 2);
    return rendering.lineSources[std::min(k, rendering.lineSources.size() - 1)];
  };
  CheckRenderedControls(rendering.title, rendering.titleSource, &rendering.diagnostics);
  int line = 2;
  for (size_t at = 0; at < rendering.body.size(); ++line) {
    size_t end = std::min(rendering.body.find('\n', at), rendering.body.size());
    CheckRenderedControls(std::string_view(rendering.body).substr(at, end - at), source(line),
                          &rendering.diagnostics);
    at = end + 1;
  }
  // The document is built in place of the body, which is not needed again.
  std::string document = marker + EscapeBraces(rendering.title) + "\n";
  document.reserve(document.size() + rendering.body.size());
  document += rendering.body;
  std::string().swap(rendering.body);
  EncodeResult encoded = EncodeDocument(document, markup);
  std::string().swap(document);
  std::set<std::string> said;
  for (const Diagnostic& d : result.diagnostics) said.insert(d.message);
  for (Diagnostic& d : encoded.diagnostics) {
    if (said.count(d.message)) continue;
    d.pos = source(d.pos.line);
    ForMarkdown(&d);  // the glyphs from references, which the rendering resolved
    rendering.diagnostics.push_back(std::move(d));
  }
  PlaceReferences(markdown, &rendering.diagnostics);
  result.diagnostics.insert(result.diagnostics.end(), rendering.diagnostics.begin(),
                            rendering.diagnostics.end());
  SortDiagnostics(&result.diagnostics);
  result.text = std::move(encoded.text);
  result.summary = encoded.summary;
  result.summary.changes = changes;
  result.allow = encoded.allow;
  result.page = std::move(encoded.page);  // an extended document's characters
  return result;
}

bool IsMarkdownName(std::string_view path) {
  if (path.size() > 3 && path.substr(path.size() - 3) == ".gz") path.remove_suffix(3);
  auto ends = [&](std::string_view suffix) {
    if (path.size() <= suffix.size()) return false;
    std::string_view tail = path.substr(path.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(),
                      [](char a, char b) { return (a | 0x20) == b; });
  };
  return ends(".md") || ends(".markdown");
}

}  // namespace folio
