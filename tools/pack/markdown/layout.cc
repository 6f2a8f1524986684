// The two passes over the parts of a Markdown document.
#include "markdown/layout.h"

#include <algorithm>
#include <memory>

#include "markdown/html_nodes.h"

namespace folio {
namespace {

constexpr int kPickLines = 99;  // the picks are the first links in lines 1..99

bool Before(SourcePos a, SourcePos b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}

// Whether the last block is a paragraph of nothing but HTML anchors, which go on to the
// paragraph or heading after it (a paragraph whose HTML left nothing at all goes too).
bool EndsInAnchors(cmark_node* root) {
  cmark_node* last = cmark_node_last_child(root);
  if (!last || cmark_node_get_type(last) != CMARK_NODE_PARAGRAPH) return false;
  for (cmark_node* c = cmark_node_first_child(last); c; c = cmark_node_next(c)) {
    cmark_node_type type = cmark_node_get_type(c);
    bool blank = type == CMARK_NODE_TEXT && IsBlank(cmark_node_get_literal(c));
    if (type != CMARK_NODE_CUSTOM_INLINE && type != CMARK_NODE_SOFTBREAK && !blank) return false;
  }
  return true;
}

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
  if (part.tags > 0 && (all->tags == 0 || Before(part.first, all->first))) all->first = part.first;
  all->tags += part.tags;
}

// The alerts, badges and the footnotes' heading (kept in the first part of footnotes only,
// returned); `headings` counts the top-level headings so far.
cmark_node* Prepare(cmark_node* root, const PartPlan& part, bool firstNotes, int level,
                    int* headings) {
  cmark_node* notes = PrepareTree(root, level, headings);
  if (notes && part.IsNotes() && !firstNotes) {
    cmark_node_free(notes);
    return nullptr;
  }
  return notes;
}

ContentsEntry Entry(cmark_node* heading, size_t part, int top) {
  return {cmark_node_get_heading_level(heading),
          "",
          InlineText(heading, true),
          NodePos(heading),
          part,
          top};
}

// Reads the chunk *last and, while the last block read goes on into the next chunk (HTML,
// anchors, badges), the chunks after it: *last is the last one read, and the chunk read
// alone is returned with its HTML converted (into *html) when it is the only one.
std::unique_ptr<ParsedPart> ReadJoined(const MarkdownParts& parts, int headings, size_t* last,
                                       HtmlDropped* html) {
  const std::vector<MarkdownChunk>& in = parts.split.chunks;
  std::unique_ptr<ParsedPart> p;
  bool goesOn = false;  // a chunk without blocks keeps the one before it going
  for (;; ++*last) {
    p.reset();
    *html = {};
    p = std::make_unique<ParsedPart>(parts, PartPlan{in[*last], {}, *last, *last});
    bool endsInHtml = p->endsInHtml, empty = !cmark_node_first_child(p->root());
    ConvertHtml(p->root(), html);
    if (!empty)
      goesOn = endsInHtml || EndsInAnchors(p->root()) || EndsInBadges(p->root(), headings);
    if (*last + 1 == in.size() || !goesOn) return p;
    headings += TopHeadings(p->root());
  }
}

// The footnotes referred to, numbered in the order of their first references as the parser
// numbers them in the whole document, in parts of about `partBytes` to follow the last
// part of the source.
std::vector<PartPlan> NoteParts(const MarkdownParts& parts,
                                const std::map<size_t, SourcePos>& firstReference, size_t partBytes,
                                DocumentPlan* plan) {
  std::vector<size_t> order;
  for (const auto& [d, pos] : firstReference) order.push_back(d);
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return Before(firstReference.at(a), firstReference.at(b)); });
  plan->noteNumbers.assign(parts.split.footnotes.size(), 0);
  std::vector<PartPlan> notes;
  size_t bytes = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const MarkdownFootnote& f = parts.split.footnotes[order[k]];
    plan->noteNumbers[order[k]] = static_cast<int>(k) + 1;
    if (notes.empty() || bytes >= partBytes) {
      notes.emplace_back();
      bytes = 0;
    }
    notes.back().notes.push_back(order[k]);
    bytes += f.end - f.begin;
  }
  return notes;
}

// Notes what one part holds: its top-level level-1 headings, the first of the document's,
// its headings and anchors in order, its top-level headings of levels 1 and 2.
void SurveyPart(cmark_node* root, cmark_node* notes, DocumentPlan* plan) {
  size_t index = plan->parts.size() - 1;
  bool firstHere = plan->levelOnes == 0;
  for (cmark_node* n = cmark_node_first_child(root); n; n = cmark_node_next(n))
    plan->levelOnes += n != notes && IsHeading(n, 1);
  firstHere = firstHere && plan->levelOnes > 0;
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

// A top-level list cut into pieces between its items, while the parts go on with it.
struct OpenList {
  size_t first = 0;  // its first piece in plan->lists
  bool tight = true;
  int start = 1, items = 0;
};

// Notes the pieces of cut lists in the part just surveyed, the chunks `first` to `last`:
// the list it starts with that goes on from the part before, the list it ends with that
// goes on into the next. When a list ends, its pieces learn what the whole list is.
void NoteListPieces(cmark_node* root, const std::vector<MarkdownChunk>& in, size_t first,
                    size_t last, DocumentPlan* plan, OpenList* open) {
  auto add = [&](cmark_node* list, int top, bool continues) {
    if (!list || cmark_node_get_type(list) != CMARK_NODE_LIST) return;
    if (!continues) *open = {plan->lists.size(), true, cmark_node_get_list_start(list), 0};
    plan->lists.push_back(
        {plan->parts.size() - 1, top, continues, true, open->start - 1 + open->items, 0});
    for (cmark_node* item = cmark_node_first_child(list); item; item = cmark_node_next(item))
      ++open->items;
    open->tight = open->tight && cmark_node_get_list_tight(list);
  };
  cmark_node* head = cmark_node_first_child(root);
  cmark_node* tail = cmark_node_last_child(root);
  bool continues = first > 0 && in[first].continuesList;
  bool goesOn = last + 1 < in.size() && in[last + 1].continuesList;
  if (continues) {
    open->tight = open->tight && !in[first].looseJoin;
    add(head, 0, true);
  }
  if (continues && (!goesOn || tail != head)) {
    for (size_t k = open->first; k < plan->lists.size(); ++k) {
      plan->lists[k].tight = open->tight;
      plan->lists[k].last = open->start - 1 + open->items;
    }
  }
  if (goesOn && (!continues || tail != head)) {
    int top = -1;
    for (cmark_node* n = head; n; n = cmark_node_next(n)) ++top;
    add(tail, top, false);
  }
}

// Lays out the block `n`, the `top`-th of its part, as the piece of a cut list that
// `*piece` is when it is (and moves *piece past it).
void SetListPiece(cmark_node* n, size_t part, int top, const std::vector<ListPiece>& lists,
                  size_t* piece, BlockRenderer* r) {
  if (*piece >= lists.size() || lists[*piece].part != part || lists[*piece].top != top) return;
  const ListPiece& p = lists[(*piece)++];
  cmark_node_set_list_tight(n, p.tight);
  if (cmark_node_get_list_type(n) == CMARK_ORDERED_LIST) r->numbering[n] = {p.before, p.last};
  if (p.continues) r->continuedList = n;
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

// Copies the lines [begin, end) of `from` to the end of `to`, with one empty line between
// them.
void Join(MarkdownLines* to, const MarkdownLines& from, size_t begin, size_t end) {
  if (begin == end) return;
  if (!to->empty() && !to->blank.back() && !from.blank[begin])
    to->Add("", from.sources[begin], true);
  size_t at = to->bytes.size(), first = from.Begin(begin);
  to->bytes.insert(to->bytes.end(), from.bytes.begin() + static_cast<std::ptrdiff_t>(first),
                   from.bytes.begin() + static_cast<std::ptrdiff_t>(from.ends[end - 1]));
  for (size_t i = begin; i < end; ++i)
    to->ends.push_back(static_cast<uint32_t>(at + (from.ends[i] - first)));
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
        starts.introEnd = r->out.size();
        starts.introLinks = r->headingLinks;
      }
      starts.sections.push_back(r->out.size());
    }
  };
  int headings = 0;
  size_t piece = 0;  // of plan.lists
  r->blocksBefore = false;
  for (size_t i = 0; i < plan.parts.size() && !r->full; ++i) {
    const PartPlan& part = plan.parts[i];
    ParsedPart p(parts, part);
    cmark_node* root = p.root();
    HtmlDropped counted;  // by the first pass
    ConvertHtml(root, &counted);
    bool firstNotes = part.IsNotes() && i > 0 && !plan.parts[i - 1].IsNotes();
    Prepare(root, part, firstNotes, sectionLevel, &headings);
    Attach(root, plan, i, r);
    r->noteNumbers.clear();
    for (size_t d : p.localNotes)
      r->noteNumbers.push_back(d < plan.noteNumbers.size() ? plan.noteNumbers[d] : 0);
    int t = 0;
    for (cmark_node* n = cmark_node_first_child(root); n; n = cmark_node_next(n), ++t) {
      if (titleIsFirst && plan.first.part == i && plan.first.top == t) r->titleHeading = n;
      reach(i, t);
      SetListPiece(n, i, t, plan.lists, &piece, r);
      r->Render(n);
    }
    r->blocksBefore = r->blocksBefore || t > 0;
    r->anchors.clear();  // the nodes go with the tree
    r->numbering.clear();
    r->continuedList = nullptr;
    r->titleHeading = nullptr;
  }
  reach(SIZE_MAX, 0);  // past a rendering cut short
  return starts;
}

}  // namespace

DocumentPlan SurveyMarkdown(const MarkdownParts& parts, size_t partBytes) {
  DocumentPlan plan;
  int headings = 0;                            // the top-level headings of the parts before
  std::map<size_t, SourcePos> firstReference;  // by footnote
  auto refer = [&](const ParsedPart& p) {
    for (const auto& [pos, d] : p.references) {
      auto [at, added] = firstReference.emplace(d, pos);
      if (Before(pos, at->second)) at->second = pos;
    }
  };
  auto take = [&](ParsedPart& p, HtmlDropped html, bool firstNotes) {
    const PartPlan& part = plan.parts.back();
    cmark_node* notes = Prepare(p.root(), part, firstNotes, 2, &headings);  // the level: later
    AddDropped(html, &plan.html);
    SurveyPart(p.root(), notes, &plan);
    refer(p);
  };
  const std::vector<MarkdownChunk>& in = parts.split.chunks;
  OpenList open;
  for (size_t i = 0; i < in.size();) {
    HtmlDropped html;
    size_t j = i;
    std::unique_ptr<ParsedPart> p = ReadJoined(parts, headings, &j, &html);
    plan.parts.push_back({{in[i].begin, in[j].end, in[i].firstLine}, {}, i, j});
    if (j > i) {
      p.reset();
      html = {};
      p = std::make_unique<ParsedPart>(parts, plan.parts.back());
      ConvertHtml(p->root(), &html);
    }
    take(*p, html, false);
    NoteListPieces(p->root(), in, i, j, &plan, &open);
    i = j + 1;
  }
  // A label's later definitions are not shown, but the parser numbers the footnotes they
  // refer to where they stand.
  for (size_t k = 0; k < parts.split.duplicates.size() && !parts.whole; ++k) {
    PartPlan duplicate;
    duplicate.duplicate = k;
    refer(ParsedPart(parts, duplicate));
  }
  std::vector<PartPlan> notes = NoteParts(parts, firstReference, partBytes, &plan);
  for (size_t k = 0; k < notes.size(); ++k) {
    plan.parts.push_back(std::move(notes[k]));
    ParsedPart p(parts, plan.parts.back());
    HtmlDropped html;
    ConvertHtml(p.root(), &html);
    take(p, html, k == 0);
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
  if (sections.empty()) return std::move(r->out);
  std::vector<MarkdownLines> pages = ContentsPages(sections, sectionLevel, r);
  MarkdownLines lines;
  size_t bytes = r->out.bytes.size(), count = r->out.size() + 2 * pages.size();
  for (const MarkdownLines& page : pages) bytes += page.bytes.size(), count += page.size();
  lines.bytes.reserve(bytes);
  lines.ends.reserve(count);
  lines.sources.reserve(count);
  size_t introEnd = starts.introEnd;
  MarkdownLines& contents = pages.front();
  bool introFirst = starts.introLinks == 0 && introEnd + 1 + contents.size() <= kPickLines;
  if (introFirst) Join(&lines, r->out, 0, introEnd);
  Join(&lines, contents, 0, contents.size());
  if (!introFirst) Join(&lines, r->out, 0, introEnd);
  size_t from = introEnd;
  for (size_t k = 1; k < pages.size(); ++k) {
    size_t at = std::max(from, starts.sections[k * (kEntriesPerPage - 1)]);
    Join(&lines, r->out, from, at);
    Join(&lines, pages[k], 0, pages[k].size());
    from = at;
  }
  Join(&lines, r->out, from, r->out.size());
  if (sections.size() < kEntriesPerPage) {
    for (size_t i = 0; i < sections.size(); ++i)
      (*picks)[sections[i].anchor] = static_cast<int>(i) + 1;
  }
  r->out.Free();
  return lines;
}

}  // namespace folio
