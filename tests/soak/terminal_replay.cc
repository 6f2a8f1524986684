// The frame writer on libvterm, for the frame recorder.
#include "soak/terminal_replay.h"

#include <vterm.h>

#include <cstdint>
#include <cstdio>

#include "terminal/frame_writer.h"
#include "terminal/terminfo_caps.h"

namespace folio::testing {

struct TerminalReplay::State {
  FrameWriter writer;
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

// FNV-1a over the values that make what a cell shows.
void Mix(uint64_t* h, uint64_t v) {
  for (int i = 0; i < 8; ++i) {
    *h ^= (v >> (8 * i)) & 0xFF;
    *h *= 1099511628211ull;
  }
}

uint64_t ColourValue(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return 1u << 30;
  if (VTERM_COLOR_IS_INDEXED(&c)) return (1u << 29) | c.indexed.idx;
  return (static_cast<uint64_t>(c.rgb.red) << 16) | (c.rgb.green << 8) | c.rgb.blue;
}

}  // namespace

TerminalReplay::TerminalReplay() : state_(std::make_unique<State>()) {
  TermCaps caps;
  LoadTermCaps("xterm-256color", &caps);
  RenderSettings settings;
  settings.unicode = true;
  State& s = *state_;
  s.writer.Configure(caps, settings);
  s.writer.SetSink(&Sink, state_.get());
}

TerminalReplay::~TerminalReplay() {
  if (state_->vt != nullptr) vterm_free(state_->vt);
}

void TerminalReplay::Scrolled(int top, int bottom, int delta) {
  state_->writer.Scrolled(top, bottom, delta);
}

void TerminalReplay::BrightBackgrounds(bool on) { state_->writer.SetBrightBackgrounds(on); }

std::string TerminalReplay::Frame(const CellBuffer& cells, const CursorState& cursor) {
  State& s = *state_;
  if (s.vt == nullptr || cells.rows != s.rows) {
    // A new size: a new terminal of that size, as after a resize.
    if (s.vt != nullptr) vterm_free(s.vt);
    s.rows = cells.rows;
    s.vt = vterm_new(s.rows, kColumns);
    vterm_set_utf8(s.vt, 1);
    s.screen = vterm_obtain_screen(s.vt);
    vterm_screen_reset(s.screen, 1);
    s.writer.Leave();
    s.writer.SetSize(s.rows, kColumns);
    s.writer.Enter();
  }
  s.bytes.clear();
  s.writer.Frame(cells, cursor);
  uint64_t h = 14695981039346656037ull;
  for (int row = 0; row < s.rows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      VTermScreenCell c{};
      vterm_screen_get_cell(s.screen, VTermPos{row, col}, &c);
      Mix(&h, c.chars[0]);
      Mix(&h, (c.attrs.bold << 0) | (c.attrs.underline << 1) | (c.attrs.blink << 3) |
                  (c.attrs.reverse << 4));
      Mix(&h, ColourValue(c.fg));
      Mix(&h, ColourValue(c.bg));
    }
  }
  if (cursor.visible) {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(s.vt), &p);
    Mix(&h, static_cast<uint64_t>(p.row) * 1000 + p.col);
  }
  total_ += s.bytes.size();
  char line[96];
  std::snprintf(line, sizeof line, "terminal %zu bytes, screen %016llx", s.bytes.size(),
                static_cast<unsigned long long>(h));
  return line;
}

}  // namespace folio::testing
