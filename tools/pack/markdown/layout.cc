// The two passes over the parts of a Markdown document.
#include "markdown/layout.h"

#include <algorithm>
#include <memory>

namespace folio {
namespace {

constexpr int kPickLines = 99;  // the picks are the first links in lines 1..99

// A part parsed and its HTML converted; NodePos names the lines of the whole Markdown while
// it lives.
struct ParsedPart {
  ParsedPart(const MarkdownParts& parts, const MarkdownPart& part, HtmlDropped* html)
      : shift(part.firstLine - 1 - parts.preludeLines),
        tree(ParseMarkdown(parts.prelude,
                           parts.markdown.substr(part.begin, part.end - part.begin))) {
    cmark_node* last = cmark_node_last_child(tree.get());
    endsInHtml = last && cmark_node_get_type(last) == CMARK_NODE_HTML_BLOCK;
    ConvertHtml(tree.get(), html);
  }
  LineShift shift;
  Tree tree;
  bool endsInHtml = false;  // before the conversion: its anchors would go on to the next block
};

bool IsHeading(cmark_node* n, int level) {
  return cmark_node_get_type(n) == CMARK_NODE_HEADING && cmark_node_get_heading_level(n) == level;
}

int TopHeadings(cmark_node* root) {
  int count = 0;
  for (cmark_node* n = cmark_node_first_child(root); n; n = cmark_node_next(n))
    count += cmark_node_get_type(n) == CMARK_NODE_HEADING;
  return count;
}

void AddDropped(const HtmlDropped& part, HtmlDropped* all) {
  if (all->tags == 0) all->first = part.first;
  all->tags += part.tags;
}

ContentsEntry Entry(cmark_node* heading, size_t part, int top) {
  return {cmark_node_get_heading_level(heading),
          "",
          InlineText(heading, true),
          NodePos(heading),
          part,
          top};
}

// Notes what one part holds: its top-level level-1 headings, the first of the document's,
// its headings and anchors in order, its top-level headings of levels 1 and 2.
void SurveyPart(cmark_node* root, DocumentPlan* plan, int* headings) {
  size_t index = plan->parts.size();
  bool firstHere = plan->levelOnes == 0;
  for (cmark_node* n = cmark_node_first_child(root); n; n = cmark_node_next(n))
    plan->levelOnes += IsHeading(n, 1);
  firstHere = firstHere && plan->levelOnes > 0;
  cmark_node* notes = PrepareTree(root, 2, headings);  // the level is the sections' (later)
  std::map<cmark_node*, int> tops;
  cmark_node* first = nullptr;
  int t = 0;
  for (cmark_node* n = cmark_node_first_child(root); n; n = cmark_node_next(n)) {
    if (firstHere && !first && IsHeading(n, 1)) {
      first = n;
      plan->first = Entry(n, index, t);
      plan->firstText = InlineText(n);
    }
    tops[n] = t++;
  }
  plan->namedStart.push_back(plan->named.size());
  cmark_iter* it = cmark_iter_new(root);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* n = cmark_iter_get_node(it);
    if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(n) == CMARK_NODE_CUSTOM_INLINE) {
      bool inFirst = false;
      for (cmark_node* p = n; p && first && !inFirst; p = cmark_node_parent(p))
        inFirst = p == first;
      plan->named.push_back({false, inFirst, HeadingSlug(cmark_node_get_on_enter(n)), ""});
    }
    if (ev != CMARK_EVENT_ENTER || cmark_node_get_type(n) != CMARK_NODE_HEADING) continue;
    bool top = cmark_node_parent(n) == root;
    if (top && (IsHeading(n, 1) || IsHeading(n, 2) || n == notes)) {
      plan->headings.push_back(Entry(n, index, tops[n]));
      plan->headings.back().named = plan->named.size();
      plan->headings.back().notes = n == notes;
    }
    plan->named.push_back({true, n == first, HeadingSlug(InlineText(n)), ""});
  }
  cmark_iter_free(it);
}

// Gives the headings and anchors of the part `index` the anchors named for them.
void Attach(cmark_node* root, const DocumentPlan& plan, size_t index, BlockRenderer* r) {
  size_t k = plan.namedStart[index];
  cmark_iter* it = cmark_iter_new(root);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* n = cmark_iter_get_node(it);
    cmark_node_type type = cmark_node_get_type(n);
    if (ev != CMARK_EVENT_ENTER || (type != CMARK_NODE_CUSTOM_INLINE && type != CMARK_NODE_HEADING))
      continue;
    if (const std::string& anchor = plan.named[k++].anchor; !anchor.empty()) r->anchors[n] = anchor;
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

// Where the lines of the blocks start: the introduction's end and the sections' starts.
struct Starts {
  size_t introEnd = 0;
  int introLinks = 0;
  std::vector<size_t> sections;
};

// Lays out the parts' blocks into r->out, noting where each section starts.
Starts LayOutParts(const MarkdownParts& parts, const DocumentPlan& plan, bool titleIsFirst,
                   const std::vector<ContentsEntry>& sections, int sectionLevel, BlockRenderer* r) {
  Starts starts;
  auto reach = [&](size_t part, int top) {  // the sections that start here, or all left
    while (starts.sections.size() < sections.size()) {
      const ContentsEntry& s = sections[starts.sections.size()];
      if (part != SIZE_MAX && (s.part != part || s.top != top)) return;
      if (starts.sections.empty()) {
        starts.introEnd = r->out.text.size();
        starts.introLinks = r->headingLinks;
      }
      starts.sections.push_back(r->out.text.size());
    }
  };
  int headings = 0;
  r->blocksBefore = false;
  for (size_t i = 0; i < plan.parts.size() && !r->full; ++i) {
    HtmlDropped counted;  // by the first pass
    ParsedPart p(parts, plan.parts[i], &counted);
    cmark_node* root = p.tree.get();
    PrepareTree(root, sectionLevel, &headings);
    Attach(root, plan, i, r);
    int t = 0;
    for (cmark_node* n = cmark_node_first_child(root); n; n = cmark_node_next(n), ++t) {
      if (titleIsFirst && plan.first.part == i && plan.first.top == t) r->titleHeading = n;
      reach(i, t);
      r->Render(n);
    }
    r->blocksBefore = r->blocksBefore || t > 0;
    r->anchors.clear();  // the nodes go with the tree
    r->numbering.clear();
    r->titleHeading = nullptr;
  }
  reach(SIZE_MAX, 0);  // past a rendering cut short
  return starts;
}

}  // namespace

DocumentPlan SurveyMarkdown(const MarkdownParts& parts) {
  DocumentPlan plan;
  int headings = 0;  // the top-level headings of the parts before
  const std::vector<MarkdownPart>& in = parts.parts;
  for (size_t i = 0; i < in.size();) {
    // A part whose last block goes on joins the next: each is read alone first to know, and
    // parts joined are read again together.
    std::unique_ptr<ParsedPart> p;
    HtmlDropped html;
    size_t j = i;
    for (int before = headings;; ++j) {
      p.reset();
      html = {};
      p = std::make_unique<ParsedPart>(parts, in[j], &html);
      bool joins = p->endsInHtml || EndsInBadges(p->tree.get(), before);
      if (j + 1 == in.size() || !joins) break;
      before += TopHeadings(p->tree.get());
    }
    MarkdownPart part = {in[i].begin, in[j].end, in[i].firstLine};
    if (j > i) {
      p.reset();
      html = {};
      p = std::make_unique<ParsedPart>(parts, part, &html);
    }
    AddDropped(html, &plan.html);
    SurveyPart(p->tree.get(), &plan, &headings);
    plan.parts.push_back(part);
    i = j + 1;
  }
  return plan;
}

void NameTargets(bool titleIsFirst, DocumentPlan* plan,
                 std::map<std::string, std::string>* targets) {
  std::map<std::string, int> seen;
  int count = 0, htmlAnchors = 0;
  for (DocumentPlan::Named& n : plan->named) {
    bool inTitle = titleIsFirst && n.inFirst;
    if (!n.heading) {
      std::string target = inTitle ? "1" : "a" + std::to_string(++htmlAnchors);
      if (!inTitle) n.anchor = target;
      targets->emplace(n.slug, target);
      continue;
    }
    std::string slug = n.slug;
    if (int repeat = seen[slug]++; repeat > 0) slug += "-" + std::to_string(repeat);
    std::string target = inTitle ? "1" : "h" + std::to_string(++count);
    if (!inTitle) n.anchor = target;
    if (!slug.empty()) targets->emplace(slug, target);
  }
  for (ContentsEntry& h : plan->headings) h.anchor = plan->named[h.named].anchor;
}

MarkdownLines LayOut(const MarkdownParts& parts, const DocumentPlan& plan, bool titleIsFirst,
                     const std::vector<ContentsEntry>& sections, int sectionLevel, BlockRenderer* r,
                     std::map<std::string, int>* picks) {
  Starts starts = LayOutParts(parts, plan, titleIsFirst, sections, sectionLevel, r);
  MarkdownLines lines;
  if (sections.empty()) {
    Join(&lines, r->out, 0, r->out.text.size());
    return lines;
  }
  size_t introEnd = starts.introEnd;
  std::vector<MarkdownLines> pages = ContentsPages(sections, sectionLevel, r);
  MarkdownLines& contents = pages.front();
  bool introFirst = starts.introLinks == 0 && introEnd + 1 + contents.text.size() <= kPickLines;
  if (introFirst) Join(&lines, r->out, 0, introEnd);
  Join(&lines, contents, 0, contents.text.size());
  if (!introFirst) Join(&lines, r->out, 0, introEnd);
  size_t from = introEnd;
  for (size_t k = 1; k < pages.size(); ++k) {
    size_t at = std::max(from, starts.sections[k * (kEntriesPerPage - 1)]);
    Join(&lines, r->out, from, at);
    Join(&lines, pages[k], 0, pages[k].text.size());
    from = at;
  }
  Join(&lines, r->out, from, r->out.text.size());
  if (sections.size() < kEntriesPerPage) {
    for (size_t i = 0; i < sections.size(); ++i)
      (*picks)[sections[i].anchor] = static_cast<int>(i) + 1;
  }
  return lines;
}

}  // namespace folio
