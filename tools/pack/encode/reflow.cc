// Tab stops and wrapping: the lines of a text made to fit the reader's 80 columns.
#include "encode/reflow.h"

#include <algorithm>
#include <string>

#include "document/codes.h"

namespace folio {
namespace {

constexpr int kMinRoom = 20;  // columns a continuation must have after its indent

bool IsClosingCode(uint8_t c) { return IsStyleCode(c) && !HighlightOn(c); }

// The columns each byte of a body line takes, as the page display counts them: none for
// style codes and for a link's hidden run, 8 for a TAB, 1 for the rest.
std::vector<uint8_t> CellWidths(const std::string& s, size_t begin, size_t end) {
  std::vector<uint8_t> w(end - begin, 1);
  auto at = [&](int p) { return static_cast<uint8_t>(s[static_cast<size_t>(p)]); };
  for (size_t i = begin; i < end; ++i) {
    auto c = static_cast<uint8_t>(s[i]);
    if (c == kLinkMarker) {
      LinkSpan link = PassLink(at, static_cast<int>(i), static_cast<int>(end) - 1);
      for (; i < static_cast<size_t>(link.hidden); ++i) w[i - begin] = 0;
      --i;
    } else if (IsStyleCode(c)) {
      w[i - begin] = 0;
    } else if (c == kTab) {
      w[i - begin] = kTabColumns;
    }
  }
  return w;
}

// Lays out one body line, bytes begin..end of `in` (end is its CR), in rows of 80 columns.
struct LineWrapper {
  const SourcedText& in;
  SourcedText* out;
  Places* where;
  size_t begin, end;
  std::vector<uint8_t> w;
  int indent = 0;        // the columns of the line's leading blanks
  size_t indentEnd = 0;  // where those blanks (spaces and TAB bytes) end
  int col = 0;
  bool wrapped = false;
  uint8_t opened = 0;  // the style code that switched the highlight on in this line, if on
  const std::array<bool, 256>* leads = nullptr;

  // The code that ends the emphasis `on` opened.
  static uint8_t Closing(uint8_t on) {
    return on == kBoldOn ? kBoldOff : on == kUnderlineOn ? kUnderlineOff : kItalicOff;
  }

  int Width(size_t i) const { return w[i - begin]; }
  void Emit(size_t i) {
    where->Moved(i, out->bytes.size());
    auto c = static_cast<uint8_t>(in.bytes[i]);
    out->Append(c, in.source[i]);
    if (IsStyleCode(c)) opened = HighlightOn(c) ? c : 0;
  }
  // Ends the row. An emphasis open at the break is closed before it and opened again
  // after the indent, so that each row shows it even at the top of a page.
  void NewRow(SourcePos pos) {
    pos.tabStop = false;
    if (opened) out->Append(Closing(opened), pos);
    out->Append(kCR, pos);
    if (indent > 0) {
      for (size_t k = begin; k < indentEnd; ++k)
        out->Append(static_cast<uint8_t>(in.bytes[k]), pos);
    }
    if (opened) out->Append(opened, pos);
    col = indent;
    wrapped = true;
  }

  // Spaces between words or at the end of the line; those past the row's end are dropped.
  void Spaces(size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      if (col < kColumns) {
        Emit(k);
        ++col;
      } else {
        where->Moved(k, out->bytes.size());
      }
    }
  }

  // A word: its bytes up to the next space. A visible byte past the row's end starts a new
  // row; the zero-width bytes just before it go along, but for its closing codes.
  void Word(size_t from, size_t to) {
    size_t first = from;  // the first byte not yet written
    bool trail = false;   // byte j is the second of a two-column character
    for (size_t j = from; j < to; ++j) {
      if (Width(j) == 0) continue;
      const bool lead = !trail && leads && (*leads)[static_cast<uint8_t>(in.bytes[j])];
      trail = lead;
      if (col + Width(j) + (lead ? 1 : 0) > kColumns) {
        size_t split = first;
        for (size_t k = first; k < j; ++k) {
          if (IsClosingCode(static_cast<uint8_t>(in.bytes[k]))) split = k + 1;
        }
        for (; first < split; ++first) Emit(first);
        NewRow(in.source[j]);
      }
      for (; first <= j; ++first) Emit(first);
      col += Width(j);
    }
    for (; first < to; ++first) Emit(first);
  }

  void Run() {
    const std::string& s = in.bytes;
    // The continuation rows repeat the line's leading blanks, TAB bytes included.
    for (indentEnd = begin; indentEnd < end && (s[indentEnd] == ' ' || s[indentEnd] == kTab);
         ++indentEnd)
      indent += Width(indentEnd);
    if (kColumns - indent < kMinRoom) indent = 0;
    bool rowHasText = false;
    size_t i = begin;
    while (i < end) {
      size_t gap = i;
      while (i < end && s[i] == ' ') ++i;
      int gapWidth = static_cast<int>(i - gap);
      if (i == end) {
        Spaces(gap, end);
        break;
      }
      size_t word = i;
      int wordWidth = 0;
      while (i < end && s[i] != ' ') wordWidth += Width(i++);
      bool fits = col + gapWidth + wordWidth <= kColumns;
      // A word too wide for any row starts where it stands and is cut.
      bool tooWide = wordWidth > kColumns - indent && col + gapWidth < kColumns;
      if (rowHasText && !fits && !tooWide) {
        for (size_t k = gap; k < word; ++k) where->Moved(k, out->bytes.size());
        NewRow(in.source[word]);
      } else {
        Spaces(gap, word);
      }
      Word(word, i);
      rowHasText = true;
    }
  }
};

}  // namespace

int ExpandTabs(const SourcedText& in, SourcedText* out, Places* where) {
  const std::string& s = in.bytes;
  where->Start();
  out->ReserveLike(in);
  bool inTitle = !s.empty() && IsTitleMarker(static_cast<uint8_t>(s[0]));
  int col = 0;
  int expanded = 0;
  std::vector<uint8_t> w;
  size_t line = 0;  // where the current line starts
  for (size_t i = 0; i < s.size(); ++i) {
    where->Moved(i, out->bytes.size());
    if (i == line) w = CellWidths(s, i, std::min(s.find(static_cast<char>(kCR), i), s.size()));
    auto c = static_cast<uint8_t>(s[i]);
    SourcePos pos = in.source[i];
    if (c == kCR) {
      out->Append(c, pos);
      line = i + 1;
      col = 0;
      inTitle = false;
      continue;
    }
    if (c == kTab && pos.tabStop) {
      pos.tabStop = false;
      int n = kTabColumns - col % kTabColumns;
      for (int k = 0; k < n; ++k) out->Append(' ', pos);
      col += n;
      ++expanded;
      continue;
    }
    // The title's marker takes no column, and the title has no markup.
    if (inTitle) {
      col += i == 0 ? 0 : c == kTab ? kTabColumns : 1;
    } else {
      col += w[i - line];
    }
    out->Append(c, pos);
  }
  where->Moved(s.size(), out->bytes.size());
  return expanded;
}

int WrapLines(const SourcedText& in, SourcedText* out, Places* where,
              const std::array<bool, 256>* leads) {
  const std::string& s = in.bytes;
  where->Start();
  out->ReserveLike(in);
  size_t i = 0;
  if (!s.empty() && IsTitleMarker(static_cast<uint8_t>(s[0]))) {
    size_t cr = s.find(static_cast<char>(kCR));
    for (; i < s.size() && i <= cr; ++i) {
      where->Moved(i, out->bytes.size());
      out->Append(static_cast<uint8_t>(s[i]), in.source[i]);
    }
  }
  int wrapped = 0;
  while (i < s.size()) {
    size_t cr = s.find(static_cast<char>(kCR), i);
    if (cr == std::string::npos) cr = s.size();
    LineWrapper line{in, out, where, i, cr, CellWidths(s, i, cr)};
    line.leads = leads;
    line.Run();
    wrapped += line.wrapped;
    if (cr < s.size()) line.Emit(cr);
    i = cr + 1;
  }
  where->Moved(s.size(), out->bytes.size());
  return wrapped;
}

}  // namespace folio
