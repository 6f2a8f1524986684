// Plain-text output of the whole document, the way a pager writes to a pipe.
#include "output/plain_text.h"

#include <array>

#include "document/cp437.h"
#include "document/write_all.h"

namespace folio {
namespace {

struct Writer {
  int fd;
  bool ok = true;
  std::array<char, 8192> buf{};
  size_t used = 0;

  void Flush() {
    if (ok) ok = WriteAll(fd, buf.data(), used);
    used = 0;
  }
  void Raw(char c) {
    if (used == buf.size()) Flush();
    buf[used++] = c;
  }
  // One character shown on screen: the UTF-8 form of its glyph, also for the control bytes,
  // so that the text never carries an escape sequence to a terminal.
  void Glyph(uint8_t c) {
    if (c >= 32 && c < 127) {
      Raw(static_cast<char>(c));
      return;
    }
    char utf8[4];
    const int n = EncodeUtf8(Cp437ToUnicode(c), utf8);
    for (int i = 0; i < n; ++i) Raw(utf8[i]);
  }
  void Text(uint8_t c) {
    if (c == kCR) {
      Raw('\n');
    } else if (c == kTab) {
      for (int i = 0; i < kTabColumns; ++i) Raw(' ');
    } else if (!IsStyleCode(c)) {
      Glyph(c);
    }
  }
  // The character at position p of an extended document; returns the bytes it takes.
  int Character(const Document& d, int p) {
    char utf8[4];
    int bytes = 1;
    const int n = CharUtf8(d, p, utf8, &bytes);
    for (int i = 0; i < n; ++i) Raw(utf8[i]);
    return bytes;
  }
};

// Whether position p of `d` holds one of an extended document's own characters.
bool OwnCharacter(const Document& d, int p) {
  const CodePage::Role r = d.page.role[d.Text(p)];
  return r == CodePage::kNarrow || r == CodePage::kLead;
}

}  // namespace

bool WritePlainText(const Document& d, int fd) {
  Writer w{fd};
  if (d.TextStart > 1) {
    for (int i = 2; i <= d.TextStart - 2; ++i) {
      if (d.Text(i) == kTab) {
        w.Text(kTab);
      } else if (OwnCharacter(d, i)) {
        i += w.Character(d, i) - 1;
      } else {
        w.Glyph(d.Text(i));  // the title carries no markup: every byte is a glyph
      }
    }
    w.Raw('\n');
  }
  for (int p = d.TextStart; p <= d.DocEnd; ++p) {
    uint8_t c = d.Text(p);
    if (c == kLinkMarker) {
      // The marker and its digits are hidden; style codes after the marker are dropped too.
      p = PassLink(d, p, d.DocEnd).end - 1;  // the loop steps onto the character after it
      continue;
    }
    if (OwnCharacter(d, p)) {
      p += w.Character(d, p) - 1;
      continue;
    }
    w.Text(c);
  }
  // A last line without its CR still ends with a line end.
  if (d.DocEnd >= d.TextStart && d.Text(d.DocEnd) != kCR) w.Raw('\n');
  w.Flush();
  return w.ok;
}

}  // namespace folio
