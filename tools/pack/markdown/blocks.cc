// Laying out Markdown blocks and their inlines as lines of the reader's markup.
#include "markdown/blocks.h"

#include <cmark-gfm-core-extensions.h>

#include <cstring>

#include "document/block.h"
#include "markdown/contents.h"

namespace folio {
namespace {

constexpr int kMaxIndent = 40;  // deeper quotes and lists keep this indent
constexpr int kTabStop = 8;
constexpr const char* kBullet = "\u2022";  // the code page 437 bullet

bool IsTightItem(cmark_node* node) {
  cmark_node* list = cmark_node_parent(node);
  return cmark_node_get_type(node) == CMARK_NODE_ITEM && list && cmark_node_get_list_tight(list);
}

std::string Literal(cmark_node* node) {
  const char* s = cmark_node_get_literal(node);
  return s ? s : "";
}

// Code keeps its columns: a TAB moves to the next multiple of eight.
std::string ExpandTabs(std::string_view line) {
  std::string out;
  int column = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\t') {
      do {
        out += ' ';
      } while (++column % kTabStop != 0);
      continue;
    }
    out += line[i];
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
  }
  return out;
}

// "caf%C3%A9" as "café": a link's fragment may carry its heading's letters encoded.
std::string PercentDecoded(std::string_view s) {
  std::string out;
  auto hex = [](char c) {
    return c >= '0' && c <= '9'                     ? c - '0'
           : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                    : -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool IsWordByte(char c) {
  auto b = static_cast<unsigned char>(c);
  return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || b >= 0x80;
}

// A code span with a letter or digit right before it (the end of `g`) or right after it.
bool TouchesWord(const TextUnits& g, cmark_node* code) {
  for (auto it = g.rbegin(); it != g.rend(); ++it) {
    if (it->kind == TextUnit::kRaw) continue;
    if (it->kind == TextUnit::kChar && IsWordByte(it->text[0])) return true;
    break;
  }
  cmark_node* next = cmark_node_next(code);
  if (!next) return false;
  std::string after =
      cmark_node_get_type(next) == CMARK_NODE_TEXT ? Literal(next) : InlineText(next);
  return !after.empty() && IsWordByte(after[0]);
}

}  // namespace

bool IsType(cmark_node* node, const char* name) {
  return std::strcmp(cmark_node_get_type_string(node), name) == 0;
}

std::string InlineText(cmark_node* node, bool imageAlt) {
  std::string text;
  cmark_iter* it = cmark_iter_new(node);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* n = cmark_iter_get_node(it);
    cmark_node_type type = cmark_node_get_type(n);
    if (type == CMARK_NODE_IMAGE && ev == CMARK_EVENT_ENTER && !imageAlt) {
      cmark_iter_reset(it, n, CMARK_EVENT_EXIT);
    } else if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE) {
      text += Literal(n);
    } else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) {
      text += ' ';
    }
  }
  cmark_iter_free(it);
  return text;
}

void BlockRenderer::Warn(SourcePos pos, std::string message) {
  diagnostics->push_back({Diagnostic::Severity::kWarning, pos, std::move(message)});
}

// The digit label of a link within the document, " [4]", with the hidden link to `target`
// (its digit is chosen when the lines are laid out). A label that stands where the menu
// picks are found shows its pointer instead, " [Alt-2]".
void BlockRenderer::Label(const std::string& target, TextUnits* g) {
  int ordinal = labels++;
  ++headingLinks;
  if (auto pointer = pointers.find(ordinal); pointer != pointers.end()) {
    AppendFixed(" [" + pointer->second + "]", 0, g);
    return;
  }
  AppendFixed(" [", 0, g);
  AppendLabel(0, target, g, ordinal);
  AppendFixed("]", 0, g);
}

// A footnote reference, "[^2]" as written, whose number is the digit of its label to the
// note (past the ninth note a label follows: "[^12] [3]"); where the menu picks are found
// it points to the notes instead, "[^2 in Alt-4]". The first reference to a note is where
// its link back goes.
void BlockRenderer::NoteReference(cmark_node* ref, TextUnits* g) {
  std::string number = Literal(ref);  // the parser numbers the notes as they are referenced
  if (!noteNumbers.empty()) number = std::to_string(noteNumbers[std::stoul(number)]);
  if (noteRefs.insert(number).second) AppendRaw("{#r" + number + "}", g);
  if (number.size() != 1 || number[0] == '0') {
    AppendFixed("[^" + number + "]", 0, g);
    Label("n" + number, g);
    return;
  }
  int ordinal = labels++;
  ++headingLinks;
  if (auto pointer = pointers.find(ordinal); pointer != pointers.end()) {
    AppendFixed("[^" + number + " " + pointer->second + "]", 0, g);
    return;
  }
  AppendFixed("[^", 0, g);
  AppendLabel(number[0] - '0', "n" + number, g, ordinal);
  AppendFixed("]", 0, g);
}

// A link, when its text has been laid out: a heading link gets its digit label, an outside
// link its address.
void BlockRenderer::InlineLink(cmark_node* link, TextUnits* g) {
  std::string url = cmark_node_get_url(link) ? cmark_node_get_url(link) : "";
  if (!url.empty() && url[0] == '#') {
    // "#" alone is the top of the document.
    auto it = targets.find(HeadingSlug(PercentDecoded(url.substr(1))));
    if (url.size() > 1 && it == targets.end()) {
      Warn(NodePos(link), "link to '" + url + "', but no heading has that name: shown as text");
      return;
    }
    Label(url.size() > 1 ? it->second : std::string("1"), g);
    return;
  }
  // An autolink's text is its address (without "mailto:" or the "http://" of "www."): shown once.
  std::string text = InlineText(link);
  ++outsideLinks;
  if (url.empty() || text == url || "mailto:" + text == url || "http://" + text == url) return;
  g->push_back({TextUnit::kSpace, 0, " "});
  AppendText("<" + url + ">", 0, g);
}

TextUnits BlockRenderer::Inlines(cmark_node* node, uint8_t style) {
  TextUnits g;
  int strong = 0, emphasis = 0;
  auto current = [&] {
    return static_cast<uint8_t>(style | (strong ? kStrong : 0) | (emphasis ? kEmphasis : 0));
  };
  cmark_iter* it = cmark_iter_new(node);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* n = cmark_iter_get_node(it);
    if (n == node) continue;
    bool enter = ev == CMARK_EVENT_ENTER;
    int step = enter ? 1 : -1;
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_TEXT:
        AppendText(Literal(n), current(), &g);
        break;
      case CMARK_NODE_CODE: {
        // Backquotes where the code would run into a word beside it.
        bool quoted = TouchesWord(g, n);
        if (quoted) AppendFixed("`", current(), &g);
        AppendText(Literal(n), current(), &g);
        if (quoted) AppendFixed("`", current(), &g);
        break;
      }
      case CMARK_NODE_FOOTNOTE_REFERENCE:
        if (enter) NoteReference(n, &g);
        break;
      case CMARK_NODE_SOFTBREAK:
        g.push_back({TextUnit::kSpace, current(), " "});
        break;
      case CMARK_NODE_LINEBREAK:
        g.push_back({TextUnit::kBreak, 0, ""});
        break;
      case CMARK_NODE_HTML_INLINE:  // a <br> where the tree takes no line break node
        g.push_back({TextUnit::kBreak, 0, ""});
        break;
      case CMARK_NODE_CUSTOM_INLINE:  // an HTML anchor
        if (auto anchor = anchors.find(n); enter && anchor != anchors.end()) {
          AppendRaw("{#" + anchor->second + "}", &g);
        }
        break;
      case CMARK_NODE_EMPH:
        emphasis += step;
        break;
      case CMARK_NODE_STRONG:
        strong += step;
        break;
      case CMARK_NODE_LINK:
        if (!enter) InlineLink(n, &g);
        break;
      case CMARK_NODE_IMAGE:
        if (enter) {
          AppendText(cmark_node_first_child(n) ? "[image: " : "[image", current(), &g);
        } else {
          AppendFixed("]", current(), &g);
        }
        break;
      default:
        // Struck-out text keeps its tildes, so that it never reads as current text.
        if (IsType(n, "strikethrough")) AppendFixed("~~", current(), &g);
        break;
    }
  }
  cmark_iter_free(it);
  return g;
}

int BlockRenderer::Available() const {
  int w = 0;
  for (const Prefix& p : prefixes) w += Width(p.next);
  return kColumns - w;
}

void BlockRenderer::Push(TextUnits first, TextUnits next) {
  if (kColumns - Available() + Width(next) > kMaxIndent) first = next = {};
  prefixes.push_back({std::move(first), std::move(next), false});
}

void BlockRenderer::Line(const TextUnits& content, SourcePos pos) {
  if (full || (full = out.size() > kMaxExtendedLines)) {
    if (out.size() == kMaxExtendedLines + 1) {
      diagnostics->push_back({Diagnostic::Severity::kError, pos,
                              "the rendering is past " + std::to_string(kMaxExtendedLines) +
                                  " lines here, the most a reader holds: the rest is not laid "
                                  "out"});
      out.Add("", pos, true);  // the line that says the text goes on
    }
    return;
  }
  TextUnits line;
  bool first = false;  // a list item's marker is shown: the line is not empty
  for (Prefix& p : prefixes) {
    first = first || (!p.used && !p.first.empty());
    const TextUnits& part = p.used ? p.next : p.first;
    line.insert(line.end(), part.begin(), part.end());
    p.used = true;
  }
  line.insert(line.end(), content.begin(), content.end());
  std::string text = EmitMarkup(line);
  bool blank = content.empty() && !first;
  while (blank && !text.empty() && text.back() == ' ') text.pop_back();
  out.Add(text, pos, blank);
}

void BlockRenderer::Blank(SourcePos pos) {
  if (out.empty() || out.blank.back()) return;
  std::vector<Prefix> saved = prefixes;
  for (Prefix& p : prefixes) p.used = true;  // a first line's prefix waits for its text
  Line({}, pos);
  for (size_t i = 0; i < prefixes.size(); ++i) prefixes[i].used = saved[i].used;
}

void BlockRenderer::Wrapped(TextUnits g, SourcePos pos) {
  for (const TextUnits& line : Wrap(std::move(g), Available())) Line(line, pos);
}

// A blank line between a block and the one before it, except inside a tight list.
void BlockRenderer::Separate(cmark_node* node) {
  cmark_node* parent = cmark_node_parent(node);
  if (node == continuedList) return;
  bool first = !cmark_node_previous(node) && (!continuedList || parent != continuedList) &&
               !(blocksBefore && parent && cmark_node_get_type(parent) == CMARK_NODE_DOCUMENT);
  if (first) return;
  if (IsTightItem(node) || (parent && IsTightItem(parent))) return;
  Blank(NodePos(node));
}

// Levels 1 to 3 are underlined (with ═, ─ and ·), levels 4 to 6 follow a square, two
// columns further in at each level: no level looks like another or like bold text.
void BlockRenderer::Heading(cmark_node* node) {
  SourcePos pos = NodePos(node);
  Blank(pos);
  int level = cmark_node_get_heading_level(node);
  if (level >= 4) {
    TextUnits square;
    AppendFixed(std::string(static_cast<size_t>(2 * (level - 4)), ' ') + "\u25A0 ", 0, &square);
    TextUnits hanging;
    AppendFixed(std::string(static_cast<size_t>(Width(square)), ' '), 0, &hanging);
    Push(std::move(square), std::move(hanging));
  }
  TextUnits g;
  if (auto it = anchors.find(node); it != anchors.end()) AppendRaw("{#" + it->second + "}", &g);
  TextUnits text = Inlines(node, kStrong);
  g.insert(g.end(), text.begin(), text.end());
  int widest = 0;
  for (const TextUnits& line : Wrap(std::move(g), Available())) {
    widest = std::max(widest, Width(line));
    Line(line, pos);
  }
  if (level >= 4) {
    prefixes.pop_back();
    return;
  }
  TextUnits underline;
  const char* stroke = level == 1 ? "\u2550" : level == 2 ? "\u2500" : "\u00B7";
  for (int i = 0; i < widest; ++i) AppendFixed(stroke, 0, &underline);
  if (widest > 0) Line(underline, pos);
}

void BlockRenderer::CodeBlock(cmark_node* node) {
  SourcePos pos = NodePos(node);
  std::string code = Literal(node);
  if (!code.empty() && code.back() == '\n') code.pop_back();
  int fenceLength = 0, fenceOffset = 0;
  char fenceChar = 0;
  int line =
      pos.line + (cmark_node_get_fenced(node, &fenceLength, &fenceOffset, &fenceChar) ? 1 : 0);
  // A line too wide for the screen is wrapped, never cut: each row after its first has a
  // '»' in the indent, so that every character is kept and the columns stay in line.
  TextUnits indent, continued;
  AppendFixed("    ", 0, &indent);
  AppendFixed("  \u00BB ", 0, &continued);
  size_t start = 0;
  while (start <= code.size()) {
    size_t end = code.find('\n', start);
    if (end == std::string::npos) end = code.size();
    TextUnits g;
    AppendFixed(ExpandTabs(std::string_view(code).substr(start, end - start)), 0, &g);
    while (!g.empty() && g.back().text == " ") g.pop_back();
    auto room = static_cast<size_t>(Available() - Width(indent));
    for (size_t at = 0; at == 0 || at < g.size(); at += room) {
      TextUnits row;
      if (!g.empty()) row = at == 0 ? indent : continued;
      row.insert(row.end(), g.begin() + static_cast<std::ptrdiff_t>(at),
                 g.begin() + static_cast<std::ptrdiff_t>(std::min(g.size(), at + room)));
      Line(row, {line, 1});
    }
    start = end + 1;
    ++line;
  }
}

void BlockRenderer::Item(cmark_node* node) {
  cmark_node* list = cmark_node_parent(node);
  TextUnits marker;
  if (cmark_node_get_list_type(list) == CMARK_ORDERED_LIST) {
    // Items are numbered in turn: a list's last number is found once, at its first item.
    auto [at, firstItem] = numbering.try_emplace(list);
    Numbering& n = at->second;
    if (firstItem) {
      n.number = n.last = cmark_node_get_list_start(list) - 1;
      for (cmark_node* p = cmark_node_first_child(list); p; p = cmark_node_next(p)) ++n.last;
    }
    std::string number = std::to_string(++n.number);
    std::string widest = std::to_string(n.last);
    number.insert(0, widest.size() > number.size() ? widest.size() - number.size() : 0, ' ');
    number += cmark_node_get_list_delim(list) == CMARK_PAREN_DELIM ? ") " : ". ";
    AppendFixed(number, 0, &marker);
  }
  if (IsType(node, "tasklist")) {
    AppendFixed(cmark_gfm_extensions_get_tasklist_item_checked(node) ? "[x] " : "[ ] ", 0, &marker);
  } else if (marker.empty()) {
    AppendFixed(std::string(kBullet) + " ", 0, &marker);
  }
  TextUnits hanging;
  AppendFixed(std::string(static_cast<size_t>(Width(marker)), ' '), 0, &hanging);
  Push(std::move(marker), std::move(hanging));
}

// A footnote at the end of the document: "[^2] " before its first line, the later ones
// under its text. The parser has put the notes there in the order of their numbers.
void BlockRenderer::Note(cmark_node* node) {
  Separate(node);
  std::string number = std::to_string(++notes);
  TextUnits marker;
  AppendRaw("{#n" + number + "}", &marker);
  AppendFixed("[^" + number + "] ", 0, &marker);
  TextUnits hanging;
  AppendFixed(std::string(static_cast<size_t>(Width(marker)), ' '), 0, &hanging);
  Push(std::move(marker), std::move(hanging));
  noteBackDone = false;
}

// The link from the end of a footnote back to its first reference.
void BlockRenderer::NoteBack(TextUnits* g) {
  if (!g->empty()) g->push_back({TextUnit::kSpace, 0, " "});
  AppendFixed("back", 0, g);
  // A reference in the title heading has no anchor (the title line holds none): the way
  // back is to the top.
  std::string number = std::to_string(notes);
  Label(noteRefs.count(number) ? "r" + number : "1", g);
  noteBackDone = true;
}

bool BlockRenderer::Enter(cmark_node* node) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_DOCUMENT:
      return false;
    case CMARK_NODE_BLOCK_QUOTE: {
      Separate(node);
      TextUnits bar;
      AppendFixed("\u2502 ", 0, &bar);
      Push(bar, bar);
      return false;
    }
    case CMARK_NODE_LIST:
      Separate(node);
      return false;
    case CMARK_NODE_ITEM:
      Separate(node);
      Item(node);
      return false;
    case CMARK_NODE_PARAGRAPH: {
      Separate(node);
      TextUnits g = Inlines(node, 0);
      cmark_node* parent = cmark_node_parent(node);
      if (!cmark_node_next(node) && cmark_node_get_type(parent) == CMARK_NODE_FOOTNOTE_DEFINITION)
        NoteBack(&g);
      Wrapped(std::move(g), NodePos(node));
      return true;
    }
    case CMARK_NODE_FOOTNOTE_DEFINITION:
      Note(node);
      return false;
    case CMARK_NODE_HEADING:
      if (node != titleHeading) Heading(node);
      return true;
    case CMARK_NODE_CODE_BLOCK:
      Separate(node);
      CodeBlock(node);
      return true;
    case CMARK_NODE_THEMATIC_BREAK: {
      Separate(node);
      TextUnits rule;
      for (int i = Available(); i > 0; --i) AppendFixed("\u2500", 0, &rule);
      Line(rule, NodePos(node));
      return true;
    }
    default:
      if (IsType(node, "table")) {
        Separate(node);
        Table(node);
      }
      return true;
  }
}

void BlockRenderer::Render(cmark_node* root) {
  cmark_iter* it = cmark_iter_new(root);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark_iter_get_node(it);
    cmark_node_type type = cmark_node_get_type(node);
    if (ev == CMARK_EVENT_EXIT) {
      if (type == CMARK_NODE_FOOTNOTE_DEFINITION && !noteBackDone) {
        TextUnits back;
        NoteBack(&back);
        Wrapped(std::move(back), NodePos(node));
      }
      if (type == CMARK_NODE_ITEM && !prefixes.back().used) Line({}, NodePos(node));
      if (type == CMARK_NODE_ITEM || type == CMARK_NODE_BLOCK_QUOTE ||
          type == CMARK_NODE_FOOTNOTE_DEFINITION) {
        prefixes.pop_back();
      }
      continue;
    }
    if (full) break;
    if (!Enter(node)) continue;
    if (node == root) break;
    cmark_iter_reset(it, node, CMARK_EVENT_EXIT);  // its children are laid out already
  }
  cmark_iter_free(it);
}

}  // namespace folio
