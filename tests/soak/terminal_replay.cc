// The frame writer on libvterm, for the frame recorder.
#include "soak/terminal_replay.h"

#include <vterm.h>

#include <cstdint>
#include <cstdio>

#include "terminal/frame_writer.h"
#include "terminal/terminfo_caps.h"

namespace folio::testing {

// Draws each frame through a FrameWriter into a libvterm terminal and reads the resulting screen
// back. The writer's output goes to Sink, which keeps the bytes and feeds them to the emulator;
// Frame then digests the emulator's cells, and Difference holds them against the cells asked for.
// The caps, settings and bright flag given to the writer are also what Difference builds its
// expected looks from. The emulator is made by the first Frame call, when the row count is known.
struct TerminalReplay::State {
  FrameWriter writer;
  TermCaps caps;
  RenderSettings settings;
  bool bright = false;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  std::string bytes;  // of the current frame
  int rows = 0;
};

namespace {

void Sink(void* context, const char* data, size_t size) {
  auto* s = static_cast<TerminalReplay::State*>(context);
  s->bytes.append(data, size);
  vterm_input_write(s->vt, data, size);
}

// The code point of a glyph's UTF-8 bytes.
uint32_t DecodeUtf8(const char* b, int n) {
  const auto* u = reinterpret_cast<const unsigned char*>(b);
  if (n <= 1) return u[0];
  // The lead byte of an n-byte sequence keeps 7 - n payload bits, and each byte after it adds six.
  // For E2 94 80, n is 3: E2 & 0F gives 2, then 0x94, then 0x2500.
  uint32_t cp = u[0] & (0x7F >> n);
  for (int i = 1; i < n; ++i) cp = (cp << 6) | (u[i] & 0x3F);
  return cp;
}

// FNV-1a over the values that make what a cell shows.
void Mix(uint64_t* h, uint64_t v) {
  for (int i = 0; i < 8; ++i) {
    *h ^= (v >> (8 * i)) & 0xFF;
    *h *= 1099511628211ull;
  }
}

// Default and palette colours carry a tag bit above the 24 RGB bits, so palette 1 (0x20000001) and
// RGB 0,0,1 (1) stay apart. Defaults are tested first because libvterm flags them on top of the
// indexed or RGB type.
uint64_t ColourValue(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return 1u << 30;
  if (VTERM_COLOR_IS_INDEXED(&c)) return (1u << 29) | c.indexed.idx;
  return (static_cast<uint64_t>(c.rgb.red) << 16) | (c.rgb.green << 8) | c.rgb.blue;
}

}  // namespace

TerminalReplay::TerminalReplay(bool withBytes)
    : state_(std::make_unique<State>()), withBytes_(withBytes) {
  State& s = *state_;
  LoadTermCaps("xterm-256color", &s.caps);
  s.settings.unicode = true;
  s.writer.Configure(s.caps, s.settings, &Sink, state_.get());
}

TerminalReplay::~TerminalReplay() {
  if (state_->vt != nullptr) vterm_free(state_->vt);
}

void TerminalReplay::Scrolled(int top, int bottom, int delta) {
  state_->writer.Scrolled(top, bottom, delta);
}

void TerminalReplay::BrightBackgrounds(bool on) {
  state_->writer.SetBrightBackgrounds(on);
  // Kept for Difference, which must expect the same backgrounds as the writer was told to use.
  state_->bright = on;
}

// The first cell (1-based "col,row") where the screen does not show `cells`, or "".
std::string TerminalReplay::Difference(const CellBuffer& cells) const {
  const State& s = *state_;
  Looks looks;
  BuildLooks(s.caps, s.settings, s.bright, &looks);
  auto colour = [](const VTermColor& c, uint32_t want) {
    if (want == kDefaultColour)
      return VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c);
    return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == want;
  };
  for (int row = 0; row < s.rows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const Cell& want = cells.cells[row * kColumns + col];
      const Look& look = looks.Of(want.attr);
      const Glyph& g = looks.GlyphOf(want);
      VTermScreenCell c{};
      vterm_screen_get_cell(s.screen, VTermPos{row, col}, &c);
      const uint32_t shown = c.chars[0] == 0 ? ' ' : c.chars[0];
      const uint32_t ch = g.neutral ? ' ' : DecodeUtf8(g.bytes, g.length);
      const Pen& p = look.pen;
      // A neutral glyph is expected as a space, where bold and blink cannot be seen, so they are
      // not compared; reverse and underline do show on a space and are checked below.
      const bool flags = g.neutral || ((c.attrs.bold != 0) == ((p.flags & kBold) != 0) &&
                                       (c.attrs.blink != 0) == ((p.flags & kBlink) != 0));
      if (shown != ch || !colour(c.fg, p.fg) || !colour(c.bg, p.bg) || !flags ||
          (c.attrs.reverse != 0) != ((p.flags & kReverse) != 0) ||
          (c.attrs.underline != 0) != ((p.flags & kUnderline) != 0))
        return std::to_string(col + 1) + "," + std::to_string(row + 1);
    }
  }
  return "";
}

std::string TerminalReplay::Frame(const CellBuffer& cells, const CursorState& cursor) {
  State& s = *state_;
  if (s.vt == nullptr) {
    s.rows = cells.rows;
    s.vt = vterm_new(s.rows, kColumns);
    vterm_set_utf8(s.vt, 1);
    s.screen = vterm_obtain_screen(s.vt);
    vterm_screen_reset(s.screen, 1);
    s.writer.SetSize(s.rows, kColumns);
    s.writer.Enter();
  } else if (cells.rows != s.rows) {
    // The terminal resized, as the viewer was.
    s.rows = cells.rows;
    vterm_set_size(s.vt, s.rows, kColumns);
    s.writer.SetSize(s.rows, kColumns);
  }
  // Cleared after the set-up above, so whatever Enter or SetSize sends reaches the emulator
  // without counting as this frame's bytes.
  s.bytes.clear();
  s.writer.Frame(cells, cursor);
  uint64_t h = 14695981039346656037ull;
  for (int row = 0; row < s.rows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      VTermScreenCell c{};
      vterm_screen_get_cell(s.screen, VTermPos{row, col}, &c);
      // A space erased or written, bold and blinking or not, shows the same.
      const bool blank = c.chars[0] == 0 || c.chars[0] == ' ';
      Mix(&h, blank ? ' ' : c.chars[0]);
      // Bold takes bit 0, underline bits 1 and 2, blink bit 3 and reverse bit 4: a bold reversed
      // letter gives 17, a bold reversed blank 16.
      Mix(&h, (blank ? 0 : c.attrs.bold | (c.attrs.blink << 3)) | (c.attrs.underline << 1) |
                  (c.attrs.reverse << 4));
      Mix(&h, ColourValue(c.fg));
      Mix(&h, ColourValue(c.bg));
    }
  }
  // The position is the emulator's own: row 2, column 5 (from 0) mixes in 2005. A misplaced cursor
  // changes the digest but not the WRONG mark, since Difference looks at cells alone.
  if (cursor.visible) {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(s.vt), &p);
    Mix(&h, static_cast<uint64_t>(p.row) * 1000 + p.col);
  }
  total_ += s.bytes.size();
  const std::string wrong = Difference(cells);
  if (!wrong.empty()) ++wrongFrames_;
  char line[96];
  std::snprintf(line, sizeof line, "terminal %zu bytes, screen %016llx", s.bytes.size(),
                static_cast<unsigned long long>(h));
  std::string out = line;
  if (!wrong.empty()) out += ", WRONG at " + wrong;
  if (!withBytes_) return out;
  out += " |";
  for (unsigned char c : s.bytes) {
    // The backslash is escaped too, so that \x1B in the log can only mean an ESC byte and not four
    // printed characters.
    if (c >= 32 && c < 127 && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "|";
}

}  // namespace folio::testing
