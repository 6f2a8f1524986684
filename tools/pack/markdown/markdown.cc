// Markdown into the reader's markup: the title, the contents page and its picks, the
// blocks in order; and the checks and diagnostics around the markup pipeline.
#include "markdown/markdown.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "markdown/blocks.h"
#include "markdown/contents.h"
#include "markdown/diagnostics.h"
#include "markdown/front_matter.h"
#include "markdown/guard.h"
#include "markdown/layout.h"
#include "markdown/parts.h"

namespace folio {
namespace {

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
// which then leaves the body (true).
bool TakeTitle(const DocumentPlan& plan, const MarkdownOptions& options, const FrontMatter& front,
               MarkdownRendering* result) {
  if (!options.title.empty()) {
    // The --title text is the user's own: too wide, it is the pipeline's error.
    TextUnits title;
    AppendFixed(options.title, 0, &title);
    result->titleSource = {0, 0};
    result->title = PlainText(title);
    return false;
  }
  // Several level-1 headings are chapters: none of them is the title. A badge or logo
  // beside the name stays out of the title; a logo alone gives its alt text.
  bool single = plan.levelOnes == 1;
  auto trimmed = [](std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  std::string title = single ? trimmed(plan.firstText) : "";
  if (single && title.empty()) title = trimmed(plan.first.text);
  // The front matter's title, unless the heading says the same: then that is the title.
  if (!front.title.empty() && title != front.title) {
    result->titleSource = front.titlePos;
    result->title = FitTitle(front.title, front.titlePos, &result->diagnostics);
    return false;
  }
  if (!single) return false;
  result->titleSource = plan.first.pos;
  result->title = FitTitle(title, result->titleSource, &result->diagnostics);
  return true;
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

// The contents entries: the level-2 headings, or the chapters with theirs below them.
std::vector<ContentsEntry> Sections(DocumentPlan* plan, int sectionLevel, bool titleIsFirst) {
  std::vector<ContentsEntry> sections;
  for (ContentsEntry& h : plan->headings) {
    if (h.notes) h.level = sectionLevel;
    bool entry = h.level == sectionLevel || (sectionLevel == 1 && h.level == 2);
    bool title = titleIsFirst && h.part == plan->first.part && h.top == plan->first.top;
    if (entry && !title) sections.push_back(h);
  }
  std::vector<ContentsEntry>().swap(plan->headings);
  return sections;
}

// The parts the Markdown from byte `begin` on (line `line`) is parsed in: one, the whole
// document, when it is small.
MarkdownParts SplitParts(std::string_view markdown, size_t begin, int line, size_t partBytes) {
  MarkdownParts parts;
  parts.markdown = markdown;
  parts.split = SplitMarkdown(markdown.substr(begin), partBytes);
  for (MarkdownChunk& c : parts.split.chunks) {
    c.begin += begin, c.end += begin;
    c.firstLine += line - 1;
  }
  for (auto* notes : {&parts.split.footnotes, &parts.split.duplicates}) {
    for (MarkdownFootnote& f : *notes) {
      f.begin += begin, f.end += begin;
      f.firstLine += line - 1;
    }
  }
  for (size_t& place : parts.split.index.places) place += begin;
  parts.whole = parts.split.chunks.size() <= 1;
  for (size_t d = 0; d < parts.split.footnotes.size(); ++d)
    parts.keys.emplace(FootnoteKey(parts.split.footnotes[d].key), d);
  return parts;
}

}  // namespace

MarkdownRendering RenderMarkdown(std::string_view markdown, const MarkdownOptions& options) {
  MarkdownRendering result;
  // Front matter is no Markdown (its "---" lines would make a rule and a heading): the
  // parser reads what follows it, on the lines it has.
  FrontMatter front = ReadFrontMatter(markdown);
  if (front.end > 0) {
    int dropped = front.otherLines + (options.title.empty() || front.title.empty() ? 0 : 1);
    if (dropped > 0) {
      result.diagnostics.push_back(
          {Diagnostic::Severity::kWarning,
           {1, 1},
           "the YAML front matter is not shown: " + std::to_string(dropped) +
               (dropped == 1 ? " line" : " lines") + " dropped" +
               (front.title.empty() || !options.title.empty() ? "" : ", its title kept")});
    }
  }
  MarkdownParts parts = SplitParts(markdown, front.end, front.lines + 1, options.partBytes);
  DocumentPlan plan = SurveyMarkdown(parts, options.partBytes);
  int sectionLevel = plan.levelOnes > 1 ? 1 : 2;
  bool titleIsFirst = TakeTitle(plan, options, front, &result);
  BlockRenderer r;
  r.diagnostics = &result.diagnostics;
  NameTargets(titleIsFirst, &plan, &r.targets);

  std::vector<ContentsEntry> sections = Sections(&plan, sectionLevel, titleIsFirst);
  // While fewer than nine entries are the picks, no other link may stand in the picks'
  // lines: a link there shows a pointer instead ("[Alt-2]", "[in Alt-2]"), which the
  // layout then needs to know from the start (its width differs).
  BlockRenderer fresh = r;
  std::vector<Diagnostic> firstTry;
  r.diagnostics = &firstTry;
  std::map<std::string, int> picks;
  MarkdownLines lines = LayOut(parts, plan, titleIsFirst, sections, sectionLevel, &r, &picks);
  std::map<int, std::string> pointers = PickLinePointers(lines, picks);
  if (!pointers.empty()) {
    lines.Free();
    r = fresh;
    r.pointers = std::move(pointers);
    lines = LayOut(parts, plan, titleIsFirst, sections, sectionLevel, &r, &picks);
  } else {
    result.diagnostics.insert(result.diagnostics.end(), firstTry.begin(), firstTry.end());
  }
  r.diagnostics = &result.diagnostics;
  const HtmlDropped& html = plan.html;
  if (html.tags > 0) {
    r.Warn(html.first, "HTML tags are not shown (their text is): " + std::to_string(html.tags) +
                           (html.tags == 1 ? " tag" : " tags") + " dropped, the first here");
  }
  result.body = AssignLabels(lines);
  result.lineSources = std::move(lines.sources);
  lines.Free();
  result.counts = {static_cast<int>(sections.size()), r.outsideLinks, html.tags};
  return result;
}

EncodeResult EncodeMarkdown(std::string_view markdown, const EncodeOptions& options,
                            MarkdownCounts* counts, size_t partBytes) {
  EncodeResult result;
  TextChanges changes;
  *counts = {};
  // What no reader could hold is refused before anything is built from it.
  if (!GuardMarkdown(markdown, &result.diagnostics)) return result;
  CheckMarkdownSource(markdown, &result.diagnostics, &changes, options.classic);
  if (!result.ok()) return result;

  MarkdownRendering rendering =
      RenderMarkdown(markdown, {.title = options.title, .partBytes = partBytes});
#ifdef __GLIBC__
  // The parts' trees and the rendered lines are gone: their pages go back before the
  // pipeline builds the reader's text, rather than stay scattered in the heap.
  malloc_trim(0);
#endif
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
  EncodeResult encoded = EncodeDocument(document, markup, &document);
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
