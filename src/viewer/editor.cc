// The one-line field editor: insert and overwrite typing, the cursor keys, Backspace, Del,
// Enter and Esc, in a field of fixed width on one screen row.
#include "viewer/editor.h"

#include <algorithm>
#include <cstring>

#include "document/block.h"
#include "screen/console.h"

namespace folio {
namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr int kMaxFieldCells = 80;

// The block holds the accepted characters as bytes 4 to 15 of a 256-bit set (codes 32 to
// 127); every code outside that range is outside the set.
bool IsEditorChar(const Document& d, uint8_t c, bool documentChars) {
  // The bytes of an extended document's characters (a trail byte is 128..255).
  if (documentChars && d.Extended() &&
      (c >= 128 || d.page.role[c] == CodePage::kNarrow || d.page.role[c] == CodePage::kLead))
    return true;
  int byte = c / 8;
  if (byte < 4 || byte > 15) return false;
  return (d.block[block::kEditorChars + byte - 4] >> (c % 8)) & 1;
}

// The working state of one edit.
struct Field {
  Console* con;
  String255 text;
  int origin;  // screen column of the first cell
  int maxLength;
  int pos;                         // 1-based index in text of the character under the cursor
  const CodePage* page = nullptr;  // the text holds an extended document's characters
  uint8_t lead = 0;                // a lead byte typed, waiting for its trail byte
};

// Whether the byte at 0-based index i of the text starts a two-column character.
bool PairAt(const Field& f, int i) {
  for (int k = 0; f.page && k < f.text.len; ++k) {
    const auto c = static_cast<uint8_t>(f.text.data[k]);
    const bool lead = f.page->role[c] == CodePage::kLead && k + 1 < f.text.len;
    if (k == i) return lead;
    if (lead) ++k;
  }
  return false;
}

// Writes exactly maxLength cells, the text and then spaces; the cursor does not move.
void Draw(Field& f) {
  int shown = f.text.len < f.maxLength ? f.text.len : f.maxLength;
  if (f.page == nullptr) {
    String255 cells(f.text.view().substr(0, shown));
    cells.Append(FillString(' ', f.maxLength - shown));
    WriteAt(*f.con, f.origin, CursorRow(*f.con), f.con->ConsoleAttr, cells);
    return;
  }
  Cell cells[kMaxFieldCells];
  for (int i = 0; i < shown && i < kMaxFieldCells; ++i) {
    const auto c = static_cast<uint8_t>(f.text.data[i]);
    cells[i] = {c, f.con->ConsoleAttr,
                f.page->role[c] == CodePage::kNarrow ? kNarrowCell : kCp437Cell};
    if (PairAt(f, i) && i + 1 < shown) {
      cells[i].kind = kWideLeftCell;
      cells[i + 1] = {static_cast<uint8_t>(f.text.data[i + 1]), f.con->ConsoleAttr, kWideRightCell};
      ++i;
    }
  }
  WriteCells(*f.con, f.origin, CursorRow(*f.con), cells, std::min(shown, kMaxFieldCells));
  FillAt(*f.con, f.origin + shown, CursorRow(*f.con), f.con->ConsoleAttr, ' ', f.maxLength - shown);
}

// The bytes of the character before the cursor, and of the one under it: 2 for a
// two-column character, else 1.
int BytesBefore(const Field& f) { return f.pos >= 3 && PairAt(f, f.pos - 3) ? 2 : 1; }
int BytesUnder(const Field& f) { return PairAt(f, f.pos - 1) ? 2 : 1; }

// In a field of an extended document's characters: `pos` kept within the field and moved
// back onto the start of a two-column character whose right half it would stand on.
int Snap(const Field& f, int pos) {
  if (f.page == nullptr) return pos;
  pos = std::min(pos, f.maxLength);
  return pos >= 2 && PairAt(f, pos - 2) ? pos - 1 : pos;
}

void PlaceCursor(Field& f) { SetCursorPos(*f.con, f.origin + f.pos - 1, CursorRow(*f.con)); }

// Removes the character at 1-based index i; nothing when i is past the end.
void DeleteAt(String255& s, int i) {
  if (i < 1 || i > s.len) return;
  for (int k = i - 1; k + 1 < s.len; ++k) s.data[k] = s.data[k + 1];
  --s.len;
}

void TypeChar(Field& f, bool insertMode, char c) {
  String255& s = f.text;
  if (insertMode && s.len >= f.maxLength) return;
  if (insertMode) {
    for (int k = s.len; k > f.pos - 1; --k) s.data[k] = s.data[k - 1];
    s.data[f.pos - 1] = c;
    ++s.len;
  } else {
    if (f.pos > s.len) ++s.len;  // pos is then len + 1: an append
    s.data[f.pos - 1] = c;
  }
  if (f.pos < f.maxLength) {
    ++f.pos;
    PlaceCursor(f);
  }
  Draw(f);
}

// Typing in a field of an extended document's characters, where a character is one unit of
// one or two bytes (`n`): inserted whole or not at all, and in overwrite mode put in place
// of the whole character under the cursor, so that the field never holds half of one.
void TypeUnit(Field& f, bool insertMode, const char* bytes, int n) {
  String255& s = f.text;
  const int at = f.pos - 1;
  const int old = insertMode || f.pos > s.len ? 0 : BytesUnder(f);
  if (s.len - old + n > f.maxLength) return;
  const int tail = s.len - at - old;  // the bytes after the replaced ones
  std::memmove(s.data.data() + at + n, s.data.data() + at + old, static_cast<size_t>(tail));
  std::copy(bytes, bytes + n, s.data.begin() + at);
  s.len = s.len - old + n;
  f.pos = Snap(f, f.pos + n);
  PlaceCursor(f);
  Draw(f);
}

// A byte of an extended document's characters typed: a lead byte waits for its trail byte,
// a trail byte without its lead is dropped.
void TypeDocumentByte(Field& f, bool insertMode, uint8_t c) {
  const uint8_t lead = f.lead;
  f.lead = 0;
  if (lead != 0 && f.page->Wide(lead, c) != nullptr) {
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(c)};
    TypeUnit(f, insertMode, pair, 2);
  } else if (f.page->role[c] == CodePage::kLead) {
    f.lead = c;
  } else if (c < 128 || f.page->role[c] == CodePage::kNarrow) {
    const char one = static_cast<char>(c);
    TypeUnit(f, insertMode, &one, 1);
  }
}

void ExtendedAction(Field& f, ViewerState& v, uint8_t scanCode) {
  int len = f.text.len;
  switch (scanCode) {
    case scan::kHome:
      f.pos = 1;
      PlaceCursor(f);
      Draw(f);
      break;
    case scan::kEnd:
      f.pos = Snap(f, len < f.maxLength ? len + 1 : len);
      PlaceCursor(f);
      Draw(f);
      break;
    case scan::kLeft:
      if (f.pos > 1) {
        f.pos -= BytesBefore(f);
        PlaceCursor(f);
        Draw(f);
      }
      break;
    case scan::kRight:
      if (f.pos < f.maxLength && f.pos <= len) {
        f.pos = Snap(f, std::min(f.pos + BytesUnder(f), f.maxLength));
        PlaceCursor(f);
        Draw(f);
      }
      break;
    case scan::kDel:
      for (int n = BytesUnder(f); n > 0; --n) DeleteAt(f.text, f.pos);
      Draw(f);
      break;
    case scan::kIns:
      v.InsertMode = !v.InsertMode;
      break;
    default:
      break;
  }
}

}  // namespace

String255 EditLine(ViewerState& v, int column, int row, std::string_view defaultText, int maxLength,
                   int* accepted, bool documentChars) {
  Console& con = *v.con;
  const String255 saved(defaultText);
  con.ConsoleAttr = MakeAttr(15, 1);
  CursorOn(con);
  bool firstKey = true;
  Field f{&con, saved, 0, maxLength, 1, documentChars && v.doc.Extended() ? &v.doc.page : nullptr};
  SetCursorPos(con, column, row);
  f.origin = CursorColumn(con);
  Draw(f);
  f.pos = Snap(f, f.text.len < maxLength ? f.text.len + 1 : maxLength);
  PlaceCursor(f);

  uint8_t code;
  bool extended;
  do {
    code = GetKey(con);
    extended = con.ExtendedKey;
    bool printable = !extended && IsEditorChar(v.doc, code, documentChars);
    if (firstKey && printable) {
      // The first printable key replaces the whole default text.
      f.text.len = 0;
      f.pos = 1;
      PlaceCursor(f);
      Draw(f);
    }
    firstKey = false;
    if (!printable) f.lead = 0;
    if (printable && f.page != nullptr) {
      TypeDocumentByte(f, v.InsertMode, code);
    } else if (printable) {
      TypeChar(f, v.InsertMode, static_cast<char>(code));
    } else if (!extended) {
      if (code == kBackspace && f.pos > 1) {
        const int n = BytesBefore(f);
        f.pos -= n;
        PlaceCursor(f);
        for (int k = 0; k < n; ++k) DeleteAt(f.text, f.pos);
        Draw(f);
      } else if (code == kEsc) {
        f.text = saved;  // the field keeps showing the edited text until the caller redraws
      }
    } else {
      ExtendedAction(f, v, code);
    }
  } while (code != kEnter && code != kEsc);

  // An extended key whose scan code is 13 or 27 ends the edit too, but never accepts it.
  *accepted = (code == kEnter && !extended) ? 1 : 0;
  CursorOff(con);
  con.ConsoleAttr = v.TextColour;
  return f.text;
}

}  // namespace folio
