// The look at a Markdown source before it is parsed: its nesting, its table rows and its
// blocks, line by line, recognised as the parser would start them.
#include "markdown/guard.h"

#include <string>

#include "document/block.h"

namespace folio {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

size_t SkipBlanks(std::string_view s, size_t i, size_t most = std::string_view::npos) {
  for (size_t n = 0; i < s.size() && IsBlank(s[i]) && n < most; ++n) ++i;
  return i;
}

// The length of the list marker at `i` with the blank after it ("- ", "12. "); 0 if none.
size_t ListMarker(std::string_view s, size_t i) {
  size_t j = i;
  if (j < s.size() && (s[j] == '-' || s[j] == '+' || s[j] == '*')) {
    ++j;
  } else {
    while (j < s.size() && j - i < 10 && s[j] >= '0' && s[j] <= '9') ++j;
    if (j == i || j - i > 9 || j >= s.size() || (s[j] != '.' && s[j] != ')')) return 0;
    ++j;
  }
  if (j < s.size() && !IsBlank(s[j])) return 0;
  return j - i + (j < s.size() ? 1 : 0);
}

// Three or more of one of * - _ and nothing else but blanks: a rule (or a heading's
// underline, which is a line of its own too).
bool IsRule(std::string_view s) {
  char mark = 0;
  int count = 0;
  for (char c : s) {
    if (IsBlank(c)) continue;
    if (mark == 0 && (c == '*' || c == '-' || c == '_')) mark = c;
    if (c != mark) return false;
    ++count;
  }
  return count >= 3;
}

bool IsHeading(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && s[n] == '#') ++n;
  return n >= 1 && n <= 6 && (n == s.size() || IsBlank(s[n]));
}

// A table's delimiter row: pipes, dashes, colons and blanks, with a dash and a pipe.
bool IsDelimiterRow(std::string_view s) {
  return s.find_first_not_of("|:- \t\r") == std::string_view::npos &&
         s.find('-') != std::string_view::npos && s.find('|') != std::string_view::npos;
}

// The cells of a row: between its pipes, a pipe at either end leading no cell.
int Cells(std::string_view s) {
  int pipes = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '|') {
      ++pipes;
    }
  }
  size_t first = s.find_first_not_of(" \t\r"), last = s.find_last_not_of(" \t\r");
  bool ends = first != last && s[first] == '|' && s[last] == '|';
  return pipes + 1 - (s[first] == '|') - (ends ? 1 : 0);
}

// 1234567 as "1,234,567".
std::string Figure(long n) {
  std::string digits = std::to_string(n), s;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  return s;
}

// The characters that open or close inline nodes in the parser.
bool IsInlineMarkup(char c) {
  return std::string_view("[]!*_`<&\\~").find(c) != std::string_view::npos;
}

// The inline nodes a line may make: one for its text and one for its end, and one for
// each markup character, table cell, and 'w' or ':' (where an address may start).
long InlineNodes(std::string_view s) {
  long n = 2;
  for (char c : s) n += IsInlineMarkup(c) || c == '|' || c == 'w' || c == ':';
  return n;
}

// The fence a line opens or closes: its character and length; 0 when it is none.
size_t Fence(std::string_view s, char* mark) {
  if (s.empty() || (s[0] != '`' && s[0] != '~')) return 0;
  size_t n = s.find_first_not_of(s[0]);
  n = n == std::string_view::npos ? s.size() : n;
  if (n < 3) return 0;
  *mark = s[0];
  return n;
}

struct Guard {
  std::vector<Diagnostic>* diags;
  int line = 0;
  long blocks = 0;
  SourcePos pastLimit;  // where the block past the most a reader holds starts
  bool nestedTooDeep = false, tooWide = false;
  bool blank = true;     // the line before was blank (or there was none)
  bool table = false;    // within a table's rows
  bool comment = false;  // within an HTML comment
  char fence = 0;
  size_t fenceLength = 0;
  bool itemStarted = false;  // a list item (or a quote after a blank line) starts the line
  // The paragraph being read: where it starts, and its lines, bytes and markup so far.
  struct Paragraph {
    bool open = false;
    SourcePos start;
    long lines = 0, bytes = 0, markup = 0;
  } para;
  bool tooDense = false;
  long nodes = 0;       // the inline nodes the lines may make, so far
  SourcePos pastNodes;  // the line where they pass the most

  void Error(int column, std::string message) {
    diags->push_back({Diagnostic::Severity::kError, {line, column}, std::move(message)});
  }
  void Block(size_t at) {
    if (++blocks == kMaxExtendedLines + 2) pastLimit = {line, static_cast<int>(at) + 1};
  }

  // The containers that start the line: a quote's '>' or a list item's marker, each a
  // level deeper; returns where the line's own text starts.
  size_t Containers(std::string_view s) {
    size_t i = 0;
    int depth = 0;
    for (;;) {
      i = SkipBlanks(s, i, 3);
      if (IsRule(s.substr(i))) return i;
      size_t marker = i < s.size() && s[i] == '>' ? 1 : ListMarker(s, i);
      if (marker == 0) return i;
      if (s[i] != '>' || blank) {
        Block(i);
        itemStarted = true;
      }
      if (++depth > kMaxMarkdownNesting) {
        if (!nestedTooDeep) {
          Error(static_cast<int>(i) + 1, "quotes and list items nested more than " +
                                             std::to_string(kMaxMarkdownNesting) +
                                             " deep on one line: the screen shows 20 levels");
        }
        nestedTooDeep = true;
        return s.size();  // the rest of the line is not read
      }
      i += s[i] == '>' ? 1 + (i + 1 < s.size() && s[i + 1] == ' ') : marker;
    }
  }

  void Row(std::string_view s, size_t at) {
    if (int cells = Cells(s); cells > kMaxTableCells && !tooWide) {
      tooWide = true;
      Error(static_cast<int>(at) + 1, "a table row of " + std::to_string(cells) +
                                          " cells: at most " + std::to_string(kMaxTableCells) +
                                          " are read");
    }
  }

  void Line(std::string_view s) {
    ++line;
    if (fence != 0) {
      size_t at = s.find_first_not_of(" \t>");  // a fence in a quote closes in it
      at = at == std::string_view::npos ? s.size() : at;
      char mark = 0;
      size_t length = Fence(s.substr(at), &mark);
      if (length >= fenceLength && mark == fence && SkipBlanks(s, at + length) == s.size()) {
        fence = 0;
      } else {
        Block(0);  // a code line
      }
      return;
    }
    if (comment) {
      comment = s.find("-->") == std::string_view::npos;
      return;
    }
    itemStarted = false;
    size_t at = Containers(s);
    Content(s.substr(at), at);
  }

  // The text of a line after its containers, which starts at `at`.
  void Content(std::string_view rest, size_t at) {
    bool wasBlank = blank;
    blank = SkipBlanks(rest, 0) == rest.size();
    bool continues = para.open && !itemStarted && !blank;
    if (blank || (fenceLength = Fence(rest, &fence)) != 0) {
      table = false;
      EndParagraph();
      return;
    }
    fence = 0;
    if (!continues && rest[0] == '<') {  // HTML: its tags take no line, but become nodes
      size_t open = rest.find("<!--");
      comment = open != std::string_view::npos && rest.find("-->", open + 4) == rest.npos;
      Text(rest, at, true);
      return;
    }
    if (!continues && rest[0] == '[' && rest.find("]:") != std::string_view::npos) {
      Nodes(2, at);  // a definition
      return;
    }
    if (IsDelimiterRow(rest)) {
      table = true;
      Row(rest, at);
      EndParagraph();
      return;
    }
    if (table) Row(rest, at);
    bool single = IsHeading(rest) || IsRule(rest) || table;
    if (single || wasBlank) Block(at);
    if (single) {
      EndParagraph();
      Nodes(InlineNodes(rest), at);
    } else if (continues || !IsBlank(rest[0])) {  // else a line of indented code
      Text(rest, at, !continues);
    }
  }

  // A line of a paragraph (or of an HTML block), a new one when `starts`.
  void Text(std::string_view rest, size_t at, bool starts) {
    if (starts) {
      EndParagraph();
      para = {true, {line, static_cast<int>(at) + 1}};
    }
    ++para.lines;
    para.bytes += static_cast<long>(rest.size());
    for (char c : rest) para.markup += IsInlineMarkup(c);
    Nodes(InlineNodes(rest), at);
  }

  // Counts the inline nodes a line may make; past the most the parser is given, the
  // Markdown is refused at that line.
  void Nodes(long n, size_t at) {
    bool under = nodes <= kMaxInlineNodes;
    nodes += n;
    if (under && nodes > kMaxInlineNodes) pastNodes = {line, static_cast<int>(at) + 1};
  }

  // The parser's inline nodes come from the paragraph's lines, bytes and markup
  // characters: a paragraph past any of the limits is refused where it starts.
  void EndParagraph() {
    if (!para.open) return;
    para.open = false;
    if (tooDense) return;
    std::string what;
    if (para.lines > kMaxParagraphLines) {
      what = Figure(para.lines) + " lines, more than the " + Figure(kMaxParagraphLines);
    } else if (para.bytes > kMaxParagraphBytes) {
      what = Figure(para.bytes) + " bytes, more than the " + Figure(kMaxParagraphBytes);
    } else if (para.markup > kMaxParagraphMarkup) {
      what = Figure(para.markup) + " of the characters [ ] ! * _ ` < & \\ ~, more than the " +
             Figure(kMaxParagraphMarkup);
    } else {
      return;
    }
    tooDense = true;
    diags->push_back({Diagnostic::Severity::kError, para.start,
                      "a paragraph of " + what + " one may have: break it up with blank lines"});
  }
};

}  // namespace

bool GuardMarkdown(std::string_view markdown, std::vector<Diagnostic>* diags) {
  Guard g{diags};
  for (size_t start = 0; start < markdown.size();) {
    size_t end = markdown.find('\n', start);
    if (end == std::string_view::npos) end = markdown.size();
    g.Line(markdown.substr(start, end - start));
    start = end + 1;
  }
  g.EndParagraph();
  bool tooMany = g.blocks > kMaxExtendedLines + 1;  // the title heading is not in the body
  if (tooMany) {
    diags->push_back({Diagnostic::Severity::kError, g.pastLimit,
                      "the Markdown has " + std::to_string(g.blocks) +
                          " blocks (paragraphs, headings, list items, rules, table rows and "
                          "code lines), each at least a line, and no reader holds more than " +
                          std::to_string(kMaxExtendedLines) +
                          " lines (the block past that starts here)"});
  }
  bool tooManyNodes = g.nodes > kMaxInlineNodes;
  if (tooManyNodes) {
    diags->push_back({Diagnostic::Severity::kError, g.pastNodes,
                      "the Markdown's text may make " + Figure(g.nodes) +
                          " inline nodes (one for each line, line end, markup character, table "
                          "cell, and 'w' or ':' that may start an address), more than the " +
                          Figure(kMaxInlineNodes) + " the parser is given (passed here)"});
  }
  return !tooMany && !g.nestedTooDeep && !g.tooWide && !g.tooDense && !tooManyNodes;
}

}  // namespace folio
