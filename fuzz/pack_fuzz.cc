// Fuzz target: folio-pack's text pipeline on any input, with and without the readable
// markup, as UTF-8 or as code page 437, or as Markdown. Byte 0 chooses the options (its bits:
// markup, code page 437, Markdown, no wrapping, a title, printing only), the rest is the
// document source.
//
// Checked: every diagnostic has a position and formats; a document the encoder accepts is
// one the reader can hold: it ends with a CR, fits the block, no line is wider than the
// screen, and the reader's index counts the lines and picks the summary reported; its block
// written out as markup (--extract) packs back into the same text; every style code and
// link marker is the author's (unless the input holds them as bytes): the codes balance on
// each line where the markup does, and each link marker comes from a link tag. Markdown
// renders into lines of at most 80 columns whose markup expands without an error and
// balances on each line; cut into pieces (at every safe place, or about every 1000 bytes
// with bit 6 of byte 0), each piece parses as it parses within the whole document, and
// laid out piece by piece it packs into the same text with the same diagnostics.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "document/block.h"
#include "encode/encoder.h"
#include "encode/extract.h"
#include "encode/markup.h"
#include "markdown/markdown.h"
#include "pack/markdown_pieces.h"
#include "screen/cell_buffer.h"

namespace {

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "encoder broken: %s\n", what.c_str());
  std::abort();
}

// The widest line of the body as the page display lays it out (a TAB takes 8 cells, style
// codes and links none).
int WidestLine(const folio::Document& d) {
  int widest = 0;
  for (int line = 1; line <= d.LastLine; ++line) {
    int width = 0;
    for (int p = d.LineTable[line]; p < d.LineTable[line + 1] - 1; ++p) {
      uint8_t c = d.Text(p);
      if (c == folio::kLinkMarker) {
        p = folio::PassLink(d, p, d.LineTable[line + 1] - 2).hidden - 1;
      } else if (!folio::IsStyleCode(c)) {
        width += c == folio::kTab ? 8 : 1;
      }
    }
    widest = std::max(widest, width);
  }
  return widest;
}

// Columns of a line of markup: tags take none, "{{" and "}}" one, a UTF-8 character one.
int MarkupWidth(std::string_view line) {
  int width = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '{' || line[i] == '}') {
      if (i + 1 < line.size() && line[i + 1] == line[i]) {
        ++width;
        ++i;
      } else if (line[i] == '{') {
        i = line.find('}', i);
        if (i == std::string_view::npos) Broken("a tag without its end: " + std::string(line));
      }
      continue;
    }
    width += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
  }
  return width;
}

// Style tags or codes that pair up within each line, as the markup's check pairs them: a
// closing one with nothing open, or one left open at the line's end, unbalances it.
struct Balance {
  bool open[3] = {};
  bool balanced = true;
  void Style(int kind, bool opens) {
    if (!opens && !open[kind]) balanced = false;
    open[kind] = opens;
  }
  void EndOfLine() {
    for (bool& o : open) balanced = balanced && !o, o = false;
  }
};

int CodeKind(uint8_t c) {
  return c == folio::kBoldOn || c == folio::kBoldOff             ? 0
         : c == folio::kUnderlineOn || c == folio::kUnderlineOff ? 1
                                                                 : 2;
}

// What the author wrote as markup in `text`: whether its style tags balance on every line,
// and how many link tags it has. Plain text (markup false) has none.
struct AuthorsMarkup {
  bool balanced = true;
  int links = 0;
};
AuthorsMarkup ReadMarkup(std::string_view text, bool markup) {
  AuthorsMarkup m;
  if (!markup) return m;
  Balance b;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || c == '\r' || c == '\f') b.EndOfLine();
    if (c != '{') continue;
    if (i + 1 < text.size() && text[i + 1] == '{') {
      ++i;
      continue;
    }
    size_t end = text.find('}', i);
    if (end == std::string_view::npos) break;
    std::string_view tag = text.substr(i + 1, end - i - 1);
    if (tag.substr(0, 4) == "link") ++m.links;
    for (int k = 0; k < 3; ++k) {
      const char* names[] = {"b", "u", "i"};
      if (tag == names[k]) b.Style(k, true);
      if (tag.size() == 2 && tag[0] == '/' && tag.substr(1) == names[k]) b.Style(k, false);
    }
    i = end;
  }
  b.EndOfLine();
  m.balanced = b.balanced;
  return m;
}

// The input without its first line where --title replaced that title line (and the tags
// on it with it).
std::string_view WithoutReplacedTitle(std::string_view input, const folio::EncodeResult& r) {
  for (const folio::Diagnostic& d : r.diagnostics) {
    if (d.message != "--title replaces the title of the title line") continue;
    size_t end = input.find_first_of("\r\n");
    return end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  return input;
}

// Every style code and link marker of an accepted text is one the author wrote: where the
// author's markup balances on each line, so do the codes of each line of the text, and
// there are as many link markers as link tags.
void CheckAuthorsMarkup(const std::string& text, const AuthorsMarkup& authors) {
  Balance b;
  int links = 0;
  for (char ch : text) {
    auto c = static_cast<uint8_t>(ch);
    if (c == folio::kCR) b.EndOfLine();
    if (folio::IsStyleCode(c)) b.Style(CodeKind(c), folio::HighlightOn(c));
    links += c == folio::kLinkMarker;
  }
  b.EndOfLine();
  if (authors.balanced && !b.balanced) Broken("style codes that the markup does not balance");
  if (links != authors.links)
    Broken(std::to_string(links) + " link markers for " + std::to_string(authors.links) +
           " links written");
}

// Whether `input` holds markup codes as bytes, or glyphs that stand for them: the author's
// own markup, which nothing checks.
bool HasMarkupBytes(std::string_view input, const folio::EncodeResult& result) {
  for (char ch : input) {
    auto c = static_cast<uint8_t>(ch);
    if (folio::IsStyleCode(c) || c == folio::kLinkMarker) return true;
  }
  for (const folio::Diagnostic& d : result.diagnostics) {
    if (d.kind == folio::Diagnostic::Kind::kMarkupGlyph) return true;
  }
  return false;
}

// The Markdown renderer's own promises, before the pipeline checks the limits; returns
// the markup it wrote.
AuthorsMarkup CheckMarkdown(std::string_view input) {
  folio::MarkdownRendering r = folio::RenderMarkdown(input, {});
  size_t lines = 0;
  for (size_t at = 0; at < r.body.size(); ++lines) {
    size_t end = r.body.find('\n', at);
    if (end == std::string::npos) Broken("the rendering does not end with a line end");
    std::string_view line(r.body.data() + at, end - at);
    if (int w = MarkupWidth(line); w > folio::kColumns)
      Broken("a rendered line is " + std::to_string(w) + " columns wide: " + std::string(line));
    at = end + 1;
  }
  if (lines != r.lineSources.size()) Broken("lines without their Markdown position");
  int title = 0;
  for (char c : r.title) title += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (title > folio::kColumns) Broken("the title is wider than its line");
  folio::SourcedText converted, expanded;
  std::vector<folio::Diagnostic> ignored, diags;
  folio::TextChanges changes;
  folio::EncodeOptions markup;
  markup.markup = true;
  folio::ConvertInput("f\n" + r.body, markup, &converted, &ignored, &changes);
  folio::MarkupLayout layout;
  folio::LayOutMarkup(converted, &layout, &diags);
  folio::ResolveLinks(layout, &expanded, &diags);
  for (const folio::Diagnostic& d : diags) {
    if (d.severity == folio::Diagnostic::Severity::kError)
      Broken("the rendering's markup is at fault: " + d.message);
  }
  AuthorsMarkup m = ReadMarkup(r.body, true);
  if (!m.balanced) Broken("the rendering's style tags do not balance on each line");
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  folio::EncodeOptions options;
  options.markup = (data[0] & 1) != 0;
  options.cp437 = (data[0] & 2) != 0;
  options.wrap = (data[0] & 8) == 0;
  if (data[0] & 16) options.title = "T\u2014{x}";  // a stand-in and braces, for the markup
  if (data[0] & 32) options.allow = folio::Allow::kPrint;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  bool markdown = (data[0] & 4) != 0;
  folio::MarkdownCounts counts;
  AuthorsMarkup authors;
  if (markdown) {
    authors = CheckMarkdown(input);
    size_t pieces = 0;
    std::string differs = folio::PieceDifferences(input, (data[0] & 64) ? 1000 : 1, &pieces);
    if (!differs.empty()) Broken("a piece parses otherwise than within the whole: " + differs);
  }
  folio::EncodeResult result =
      markdown ? folio::EncodeMarkdown(input, {}, &counts) : folio::EncodeDocument(input, options);
  if (markdown) {
    folio::MarkdownCounts pieceCounts;
    folio::EncodeResult pieces =
        folio::EncodeMarkdown(input, {}, &pieceCounts, (data[0] & 64) ? 1000 : 1);
    bool same =
        pieces.text == result.text && pieces.diagnostics.size() == result.diagnostics.size();
    for (size_t i = 0; same && i < pieces.diagnostics.size(); ++i) {
      same = folio::FormatDiagnostic("m", pieces.diagnostics[i]) ==
             folio::FormatDiagnostic("m", result.diagnostics[i]);
    }
    if (!same) Broken("laid out in pieces, the Markdown packs otherwise than whole");
  }
  if (!markdown) authors = ReadMarkup(WithoutReplacedTitle(input, result), options.markup);
  for (const folio::Diagnostic& d : result.diagnostics) {
    bool command_line = d.pos.line == 0 && d.pos.column == 0 && !options.title.empty();
    if ((!command_line && (d.pos.line < 1 || d.pos.column < 1)) || d.message.empty())
      Broken("diagnostic without a position or text: " + d.message);
    (void)folio::FormatDiagnostic("input", d);
  }
  if (!result.ok()) return 0;

  const std::string& text = result.text;
  if (text.empty() || text.back() != static_cast<char>(folio::kCR))
    Broken("accepted text does not end with a CR");
  // An extended document's text is in its own code page (a two-column character takes two
  // bytes) and has its own limits: the classic block's size, count and index are not its.
  const bool classic = result.page == nullptr;
  if (classic && text.size() > static_cast<size_t>(folio::kMaxChars))
    Broken("accepted text of " + std::to_string(text.size()) + " characters");
  if (classic && result.summary.characters != static_cast<int>(text.size()))
    Broken("summary counts " + std::to_string(result.summary.characters) + " characters");
  if (!HasMarkupBytes(input, result)) CheckAuthorsMarkup(text, authors);
  if (!classic) return 0;

  static folio::Document* const doc = new folio::Document;
  folio::DocumentBlock block = folio::MakeBlock(text, {}, result.allow);
  folio::LoadDocument(block.data(), doc);
  folio::BuildLineIndex(doc);
  if (doc->LastLine != result.summary.lines)
    Broken("the reader counts " + std::to_string(doc->LastLine) + " lines, the summary " +
           std::to_string(result.summary.lines));
  if (doc->PickCount != result.summary.picks)
    Broken("the reader counts " + std::to_string(doc->PickCount) + " picks, the summary " +
           std::to_string(result.summary.picks));
  if (int w = WidestLine(*doc); w > folio::kColumns)
    Broken("an accepted line is " + std::to_string(w) + " columns wide");

  std::string markup, err;
  folio::ExtractedOptions found;
  std::vector<std::string> lost;
  if (!folio::ExtractMarkup(block, &markup, &found, &lost, &err)) Broken("no extract: " + err);
  if (!lost.empty()) return 0;  // byte 0 has no character to come back as
  folio::EncodeOptions again;
  again.markup = true;
  again.allow = found.allow;
  folio::EncodeResult back = folio::EncodeDocument(markup, again);
  if (!back.ok() || back.text != text || back.allow != result.allow)
    Broken("the extracted markup does not pack back into the same text: " + markup);
  return 0;
}
