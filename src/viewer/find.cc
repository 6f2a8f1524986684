// Find and repeat: the Find prompt, one forward scan of the body that compares letters
// without regard to case and passes over style codes and links, and the highlight.
#include "viewer/find.h"

#include <algorithm>

#include "document/block.h"
#include "screen/console.h"
#include "viewer/actions.h"
#include "viewer/display.h"
#include "viewer/editor.h"

namespace folio {
namespace {

constexpr int kFindField = 7;  // just after "Find: "
constexpr int kFindLength = 28;

// The find text as Scan compares it: each byte folded (UpperCase in a classic document),
// but the trail byte of an extended document's two-column character, which is compared as
// it is and marked in `trails`.
struct Pattern {
  String255 bytes;
  uint32_t trails = 0;  // bit i: byte i is a trail byte
};

// The byte `half` (0 the lead, 1 the trail) of the two-column character `lead`, `trail` as
// Find compares it: that of the smaller of it and its other case. A pair that is no
// character is compared as it is.
uint8_t FoldedHalf(const CodePage& page, uint8_t lead, uint8_t trail, int half) {
  const int k = page.WideNumber(lead, trail);
  if (k < 0) return half == 0 ? page.fold[lead] : trail;
  const int folded = page.wideFold[k];
  return half == 0 ? FreeByte(folded / 128) : static_cast<uint8_t>(128 + folded % 128);
}

Pattern Fold(const Document& d, std::string_view text) {
  Pattern p;
  p.bytes = UpperCaseCopy(text);
  if (!d.Extended()) return p;
  bool afterLead = false;
  for (int i = 0; i < p.bytes.len; ++i) {
    auto at = [&](int k) { return k < p.bytes.len ? static_cast<uint8_t>(text[k]) : uint8_t{0}; };
    const uint8_t c = at(i);
    if (afterLead) p.trails |= 1u << i;
    p.bytes.data[i] = static_cast<char>(afterLead ? FoldedHalf(d.page, at(i - 1), c, 1)
                                                  : FoldedHalf(d.page, c, at(i + 1), 0));
    afterLead = !afterLead && d.page.role[c] == CodePage::kLead;
  }
  return p;
}

// Scans forward from the character after v.SearchPos for `key`. Leaves SearchPos on the
// last character examined, MatchStart on the first character of a match; true on a match.
// A mismatch after a partial match starts again with the character after the partial
// match's first one, so every occurrence is found ("sip" in "Mississippi"). In an extended
// document a trail byte matches only the trail byte of the find text, and no match starts
// on one.
bool Scan(ViewerState& v, const Pattern& key) {
  const Document& d = v.doc;
  const bool extended = d.Extended();
  const int len = key.bytes.len;
  int index = 0;           // next character of `key` to match
  bool afterLead = false;  // the byte at SearchPos + 1 is a trail byte
  while (v.SearchPos < d.DocEnd) {
    ++v.SearchPos;
    while (d.Text(v.SearchPos) == kLinkMarker) {
      // A link is not compared; a link right after a link is passed over the same way, so
      // no hidden digit matches.
      v.SearchPos = PassLink(d, v.SearchPos, d.DocEnd).end;
      afterLead = false;
      if (v.SearchPos > d.DocEnd) return false;
    }
    const uint8_t raw = d.Text(v.SearchPos);
    const bool trail = afterLead;
    afterLead = extended && !trail && d.page.role[raw] == CodePage::kLead;
    const uint8_t c = trail       ? FoldedHalf(d.page, d.Text(v.SearchPos - 1), raw, 1)
                      : afterLead ? FoldedHalf(d.page, raw, d.Text(v.SearchPos + 1), 0)
                      : extended  ? d.page.fold[raw]
                                  : UpperCase(raw);
    if (c == static_cast<uint8_t>(key.bytes.data[index]) && trail == ((key.trails >> index) & 1u) &&
        (index > 0 || !trail)) {
      if (index == 0) v.MatchStart = v.SearchPos;
      if (++index == len) return true;
    } else if (!IsStyleCode(raw)) {
      if (index > 0) {
        v.SearchPos = v.MatchStart;  // the loop steps on to the next start
        afterLead = extended && d.page.role[d.Text(v.MatchStart)] == CodePage::kLead;
      }
      index = 0;
    }
  }
  return false;
}

// The greatest line n <= LastLine with LineTable[n] <= p.
int32_t LineOf(const Document& d, int32_t p) {
  int lo = 1, hi = d.LastLine < 1 ? 1 : d.LastLine;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (d.LineTable[mid] <= p) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return static_cast<int32_t>(lo);
}

}  // namespace

void FindOrRepeat(ViewerState& v) {
  Console& con = *v.con;
  const bool find = v.LastKey == 'F';
  if (find) {
    WriteAt(con, 1, con.ScreenRows, MakeAttr(14, 1), "Find: ");
    int accepted = 0;
    String255 text =
        EditLine(v, kFindField, con.ScreenRows, v.FindText, kFindLength, &accepted, true);
    v.FindText.Assign(text);
    v.FindAccepted = accepted == 1;
    DrawCommandLine(v);
  }
  if (v.FindText.empty() || !v.FindAccepted) return;

  const Pattern key = Fold(v.doc, v.FindText.view());
  // Repeat resumes after the last match; with none since start-up it starts over as Find.
  v.SearchPos = (find || !v.HaveFound) ? static_cast<int32_t>(v.doc.TextStart - 1) : v.LastFoundPos;
  // A resize during the prompt may have moved the command line.
  WriteAt(con, 1, con.ScreenRows, MakeAttr(15, 1), "Searching . . . ");
  Sync(con);
  bool found = Scan(v, key);
  DrawCommandLine(v);
  ShowStatus(v);
  if (!found) {
    ShowMessage(v, "    NOT FOUND  ");
    return;
  }
  v.LastFoundPos = v.SearchPos;
  v.HaveFound = true;
  v.FoundLine = LineOf(v.doc, v.SearchPos);
  ShowPageFrom(v, v.FoundLine >= 11 ? v.FoundLine - 10 : 1);
  ShowStatus(v);
  HighlightMatch(v, ColourScreen(con) ? MakeAttr(10, 1) : MakeAttr(0, 7));
}

void HighlightMatch(ViewerState& v, uint8_t attr) {
  const Document& d = v.doc;
  const int row = v.FoundLine <= 11 ? v.FoundLine + 1 : 12;
  // Walks the match line from its start, giving each character its width on the page and
  // painting the characters of the match that the scan compared: none of a link's.
  int column = 1;
  for (int p = d.LineTable[v.FoundLine]; p <= v.SearchPos;) {
    const uint8_t c = d.Text(p);
    if (c == kLinkMarker) {
      // On the page the marker and the digits directly after it take no cell; digits after
      // style codes do.
      const LinkSpan link = PassLink(d, p, d.DocEnd);
      column += link.end - std::max(link.hidden, link.styles);
      p = link.end;
      continue;
    }
    // The character at DocEnd is never drawn (in a valid block it is the final CR; a block
    // without one can still match there), so it is not painted either.
    if (!IsStyleCode(c) && p >= v.MatchStart && p < d.DocEnd && column <= kColumns) {
      if (d.Extended()) {
        WriteAttrRun(*v.con, column, row, attr, 1);  // the cell keeps its character's kind
      } else {
        const char ch = static_cast<char>(c);
        WriteAt(*v.con, column, row, attr, std::string_view(&ch, 1));
      }
    }
    column += c == kTab ? kTabColumns : IsStyleCode(c) ? 0 : 1;
    ++p;
  }
}

}  // namespace folio
