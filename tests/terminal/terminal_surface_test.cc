// The terminal surface on a pseudo-terminal: keys from real terminal descriptions, the
// screen as a terminal emulator shows it, signals, hangup, and the terminal given back.
#include "terminal/terminal_surface.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminfo_strings.h"

namespace folio {
namespace {

// A pseudo-terminal: the surface opens its slave side by name, the test plays the user and
// the terminal emulator on the master side.
class Pty {
 public:
  explicit Pty(int rows = 25, int cols = 80) {
    winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    char name[128];
    if (openpty(&master_, &slave_, name, nullptr, &ws) != 0) ADD_FAILURE() << "openpty";
    name_ = name;
    fcntl(master_, F_SETFL, O_NONBLOCK);
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~Pty() {
    if (master_ >= 0) close(master_);
    close(slave_);
    vterm_free(vt_);
  }

  const char* Name() const { return name_.c_str(); }
  termios Modes() const {
    termios t = {};
    tcgetattr(slave_, &t);
    return t;
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Resize(int rows, int cols) {
    winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  /// Bytes straight into the emulator, as if another program had written them.
  void Emulate(std::string_view bytes) {
    Output();
    vterm_input_write(vt_, bytes.data(), bytes.size());
  }
  void Hangup() {
    close(master_);
    master_ = -1;
  }
  /// What the program wrote since the last call (it is all there when a surface call
  /// returns), also fed to the emulator.
  std::string Output() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(master_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    vterm_input_write(vt_, out.data(), out.size());
    return out;
  }
  VTermScreenCell ShownCell(int col, int row) {
    Output();
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    return c;
  }
  std::string ShownRow(int row, int width = kColumns) {
    std::string s;
    for (int col = 1; col <= width; ++col) {
      VTermScreenCell c = ShownCell(col, row);
      s += c.chars[0] == 0 ? ' ' : static_cast<char>(c.chars[0] < 128 ? c.chars[0] : '?');
    }
    return s;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string name_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class TerminalSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    unsetenv("NO_COLOR");
    unsetenv("COLORTERM");
    // The surface leaves signals alone that were ignored when it opened; these tests send
    // them, so they start with their usual actions.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT}) signal(sig, SIG_DFL);
    cells_ = std::make_unique<CellBuffer>();
    Blank(0x07);
  }
  void TearDown() override {
    surface_.reset();
    std::setlocale(LC_ALL, "C");
    unsetenv("NO_COLOR");
    unsetenv("COLORTERM");
  }
  void Open(Pty& pty, const char* term = "xterm-256color") {
    surface_ = std::make_unique<TerminalSurface>();
    std::string err;
    ASSERT_TRUE(surface_->Open(pty.Name(), term, &err)) << err;
  }
  void Blank(uint8_t attr) {
    cells_->rows = 25;
    for (Cell& c : cells_->cells) c = Cell{' ', attr};
  }
  void Put(int col, int row, std::string_view s, uint8_t attr) {
    for (char ch : s) cells_->At(col++, row) = Cell{static_cast<uint8_t>(ch), attr};
  }
  void Present(bool cursorVisible = false) {
    surface_->Present(*cells_, CursorState{1, 1, cursorVisible});
  }
  Key NextKey() {
    Key k;
    EXPECT_EQ(surface_->WaitKey(&k), InputEvent::kKey);
    return k;
  }

  std::unique_ptr<TerminalSurface> surface_;
  std::unique_ptr<CellBuffer> cells_;
};

// Keys a terminal sends as its description names them.
struct CapCase {
  const char* cap;
  Key key;
};
constexpr CapCase kCapCases[] = {
    {"kcuu1", Ext(72)},  {"kcud1", Ext(80)},  {"kcub1", Ext(75)},  {"kcuf1", Ext(77)},
    {"khome", Ext(71)},  {"kend", Ext(79)},   {"kpp", Ext(73)},    {"knp", Ext(81)},
    {"kich1", Ext(82)},  {"kdch1", Ext(83)},  {"kbs", Plain(8)},   {"kcbt", Ext(15)},
    {"kf1", Ext(59)},    {"kf2", Ext(60)},    {"kf10", Ext(68)},   {"kf11", Ext(133)},
    {"kf12", Ext(134)},  {"kf13", Ext(84)},   {"kf15", Ext(86)},   {"kf17", Ext(88)},
    {"kf18", Ext(89)},   {"kf19", Ext(90)},   {"kf22", Ext(93)},   {"kf23", Ext(135)},
    {"kf25", Ext(94)},   {"kf34", Ext(103)},  {"kf36", Ext(138)},  {"kf49", Ext(104)},
    {"kf50", Ext(105)},  {"kf56", Ext(111)},  {"kf57", Ext(112)},  {"kf58", Ext(113)},
    {"kf60", Ext(140)},  {"kPRV5", Ext(132)}, {"kNXT5", Ext(118)}, {"kHOM5", Ext(119)},
    {"kEND5", Ext(117)}, {"kLFT5", Ext(115)}, {"kRIT5", Ext(116)}, {"kUP5", Ext(141)},
    {"kPRV3", Ext(153)}, {"kDN3", Ext(160)},  {"kUP", Ext(72)},    {"kDC5", Ext(147)},
};

// Bytes that reach the reader whatever the description says.
struct BytesCase {
  const char* bytes;
  Key key;
};
constexpr BytesCase kBytesCases[] = {
    {"\x1bOB", Ext(80)},
    {"\x1b[B", Ext(80)},
    {"\x1bOH", Ext(71)},
    {"\x1b[1;5H", Ext(119)},
    {"\x1b[1;5F", Ext(117)},
    {"\x1b[1;5D", Ext(115)},
    {"\x1b[1;5C", Ext(116)},
    {"\x1b[5;5~", Ext(132)},
    {"\x1b[6;5~", Ext(118)},
    {"\x1b[1;2R", Ext(86)},
    {"\x1b[15;2~", Ext(88)},
    {"\x1b[1;3P", Ext(104)},
    {"\x1b[21;3~", Ext(113)},
    {"\x1b[21;5~", Ext(103)},
    {"\x1b[24;2~", Ext(136)},
    {"\x1b"
     "d",
     Ext(32)},
    {"\x1b"
     "D",
     Ext(32)},
    {"\x1b"
     "1",
     Ext(120)},
    {"\x1b"
     "9",
     Ext(128)},
    {"\x1b"
     "0",
     Ext(129)},
    {"\x1bx", Ext(45)},
    {"\x1b\x1b[A", Ext(152)},  // Alt-Up as Esc + Up
    {"\r", Plain(13)},
    {"\n", Plain(13)},
    {"\x7f", Plain(8)},
    {"\b", Plain(8)},
    {"a", Plain('a')},
    {"\t", Plain(9)},
    {"\xc3\xa9", Plain(0x82)},  // e-acute, typed in UTF-8
};

class TerminalKeys : public TerminalSurfaceTest,
                     public ::testing::WithParamInterface<const char*> {};

TEST_P(TerminalKeys, TerminfoKeysBecomePcKeys) {
  Pty pty;
  std::string seqs[std::size(kCapCases)];
  for (size_t i = 0; i < std::size(kCapCases); ++i) {
    seqs[i] = test::TerminfoString(GetParam(), kCapCases[i].cap);
    if (std::string_view(GetParam()) != "screen-256color") {
      EXPECT_FALSE(seqs[i].empty()) << kCapCases[i].cap;
    }
  }
  Open(pty, GetParam());
  Present();
  for (size_t i = 0; i < std::size(kCapCases); ++i) {
    if (seqs[i].empty()) continue;
    SCOPED_TRACE(kCapCases[i].cap);
    // A key after each, so a sequence the reader failed to know cannot swallow the next.
    pty.Type(seqs[i] + "#");
    EXPECT_EQ(NextKey(), kCapCases[i].key);
    EXPECT_EQ(NextKey(), Plain('#'));
  }
}

TEST_P(TerminalKeys, ModifierFormsAltKeysAndControlKeys) {
  Pty pty;
  Open(pty, GetParam());
  Present();
  for (const BytesCase& c : kBytesCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    pty.Type(std::string(c.bytes) + "#");
    EXPECT_EQ(NextKey(), c.key);
    EXPECT_EQ(NextKey(), Plain('#'));
  }
  // A lone Esc, once the terminal has sent nothing after it.
  pty.Type("\x1b");
  EXPECT_EQ(NextKey(), Plain(27));
}

// screen-256color describes no modified keys: the xterm forms still arrive.
INSTANTIATE_TEST_SUITE_P(Descriptions, TerminalKeys,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen-256color"));

TEST_F(TerminalSurfaceTest, GivesTheTerminalBackAsFound) {
  Pty pty;
  termios before = pty.Modes();
  Open(pty);
  // Before the cell screen is in use, console text goes to the normal screen.
  surface_->WriteText("usage: folio [0..18]\n");
  std::string out = pty.Output();
  EXPECT_NE(out.find("usage: folio [0..18]"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos) << "no full screen yet";
  EXPECT_TRUE(SameModes(pty.Modes(), before));

  Put(1, 1, "title", 0x70);
  Present(true);
  out = pty.Output();
  EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(out.find("\x1b[4 q"), std::string::npos) << "underline cursor";
  EXPECT_FALSE(SameModes(pty.Modes(), before)) << "raw input while full-screen";

  surface_->Finish();
  out = pty.Output();
  EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(out.find("\x1b[0 q"), std::string::npos) << "the terminal's own cursor again";
  EXPECT_TRUE(SameModes(pty.Modes(), before));
  surface_->Finish();  // a second time changes nothing
  EXPECT_TRUE(SameModes(pty.Modes(), before));
}

TEST_F(TerminalSurfaceTest, BreakFromCtrlCAndFromSigint) {
  Pty pty;
  termios before = pty.Modes();
  Open(pty);
  Present();
  Key k;
  pty.Type("\x03");
  EXPECT_EQ(surface_->WaitKey(&k), InputEvent::kBreak);
  raise(SIGINT);
  EXPECT_EQ(surface_->WaitKey(&k), InputEvent::kBreak);
  // A Ctrl-C seen while only looking for keys is reported as a signal.
  pty.Type("\x03");
  EXPECT_FALSE(surface_->PollKey(&k));
  EXPECT_EQ(surface_->TakeSignal(), InputEvent::kBreak);
  EXPECT_EQ(surface_->TakeSignal(), InputEvent::kKey);
  pty.Output();
  surface_->Finish();
  std::string out = pty.Output();
  size_t leave = out.find("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos);
  EXPECT_NE(out.find("^C", leave), std::string::npos) << "on the normal screen";
  EXPECT_TRUE(SameModes(pty.Modes(), before));
}

// SIGTERM, SIGHUP and the other signals whose default ends a process.
TEST_F(TerminalSurfaceTest, EndingSignalsEndWithTheirSignalNumbers) {
  struct Case {
    int sig, status;
  } cases[] = {{SIGTERM, 128 + SIGTERM},
               {SIGHUP, 128 + SIGHUP},
               {SIGUSR1, 128 + SIGUSR1},
               {SIGALRM, 128 + SIGALRM},
               {SIGXCPU, 128 + SIGXCPU},
               {SIGRTMIN + 2, 128 + SIGRTMIN + 2},
               {SIGPIPE, 128 + SIGPIPE},
               {32, 160},
               {33, 161}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    Pty pty;
    termios before = pty.Modes();
    Open(pty);
    Present();
    // kill, not raise: the C library's raise refuses the signals it keeps for itself.
    kill(getpid(), c.sig);
    Key k;
    EXPECT_EQ(surface_->WaitKey(&k), InputEvent::kHangup);
    EXPECT_EQ(surface_->HangupStatus(), c.status);
    surface_->Finish();
    EXPECT_TRUE(SameModes(pty.Modes(), before));
  }
}

TEST_F(TerminalSurfaceTest, TerminalClosedUnderTheReaderIsAHangup) {
  Pty pty;
  Open(pty);
  Present();
  pty.Output();
  pty.Hangup();
  Key k;
  EXPECT_EQ(surface_->WaitKey(&k), InputEvent::kHangup);
  EXPECT_EQ(surface_->HangupStatus(), 1);
  Present();  // draws nothing on a terminal that is gone
  EXPECT_FALSE(surface_->Delay(1000));
}

TEST_F(TerminalSurfaceTest, ResizeIsReportedWithTheNewSize) {
  Pty pty;
  Open(pty);
  EXPECT_EQ(surface_->Rows(), 25);
  Present();
  pty.Resize(50, 100);
  raise(SIGWINCH);
  Key k;
  EXPECT_EQ(surface_->WaitKey(&k), InputEvent::kResize);
  EXPECT_EQ(surface_->Rows(), 50);
  EXPECT_EQ(surface_->Columns(), 100);
}

TEST_F(TerminalSurfaceTest, DelayKeepsKeysAndEndsEarlyOnASignal) {
  Pty pty;
  Open(pty);
  Present();
  pty.Type("x");
  EXPECT_TRUE(surface_->Delay(20));
  Key k;
  ASSERT_TRUE(surface_->PollKey(&k));
  EXPECT_EQ(k, Plain('x'));
  EXPECT_FALSE(surface_->PollKey(&k));
  raise(SIGINT);
  EXPECT_FALSE(surface_->Delay(60000));
  EXPECT_EQ(surface_->TakeSignal(), InputEvent::kBreak);
}

// Keys typed during a pause (a two-second message) are decoded by when they arrived: an
// Esc and what came after the escape delay are two keys, not one Alt combination.
TEST_F(TerminalSurfaceTest, KeysTypedDuringADelayKeepTheirMeaning) {
  Pty pty;
  Open(pty);
  Present();
  auto keys = [&] {
    std::vector<Key> out;
    for (Key k; surface_->PollKey(&k);) out.push_back(k);
    return out;
  };
  struct Case {
    const char* later;
    Key second;
  } cases[] = {{"\x1b", Plain(27)}, {"\x1b[6~", Ext(scan::kPgDn)}, {"x", Plain('x')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.later + 1);
    pty.Type("\x1b");
    EXPECT_TRUE(surface_->Delay(60));
    pty.Type(c.later);
    EXPECT_TRUE(surface_->Delay(60));
    EXPECT_EQ(keys(), (std::vector<Key>{Plain(27), c.second}));
  }
  // Typed together they are still one key: Alt-PgDn.
  pty.Type("\x1b\x1b[6~");
  EXPECT_TRUE(surface_->Delay(60));
  EXPECT_EQ(keys(), std::vector<Key>{Ext(scan::kAltPgDn)});
}

int Index(const VTermColor& c) { return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1; }

TEST_F(TerminalSurfaceTest, UnknownTermIsBasicAnsiAndDumbIsRefused) {
  Pty pty;
  Open(pty, "no-such-terminal-anywhere");
  EXPECT_STREQ(surface_->TermName(), "no-such-terminal-anywhere");
  EXPECT_TRUE(surface_->Colour());
  Put(10, 3, "A", 0x1E);
  Present();
  VTermScreenCell cell = pty.ShownCell(10, 3);
  EXPECT_EQ(cell.chars[0], static_cast<uint32_t>('A'));
  EXPECT_EQ(Index(cell.fg), 3);  // eight colours: yellow is bold brown
  EXPECT_TRUE(cell.attrs.bold);
  EXPECT_EQ(Index(cell.bg), 4);
  surface_.reset();

  TerminalSurface dumb;
  std::string err;
  EXPECT_FALSE(dumb.Open(pty.Name(), "dumb", &err));
  EXPECT_NE(err.find("cannot move the cursor"), std::string::npos) << err;
}

TEST_F(TerminalSurfaceTest, DrawsCodePage437Glyphs) {
  Pty pty;
  Open(pty);
  Put(1, 2, std::string_view("\x01\xB2\xC4\xC9\x7F\x00\xE0", 7), 0x07);
  Present();
  const char32_t want[] = {U'\u263A', U'\u2593', U'\u2500', U'\u2554', U'\u2302', U' ', U'\u03B1'};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pty.ShownCell(1 + i, 2).chars[0], static_cast<uint32_t>(want[i]));
  }
}

TEST_F(TerminalSurfaceTest, LineDrawingAndAsciiWithoutUnicode) {
  std::setlocale(LC_ALL, "C");
  Pty pty;
  Open(pty);
  Put(1, 2, "\xC4\x82\xDB\x01", 0x07);
  Present();
  EXPECT_EQ(pty.ShownCell(1, 2).chars[0], 0x2500u) << "from the line-drawing set";
  EXPECT_EQ(pty.ShownCell(2, 2).chars[0], static_cast<uint32_t>('e'));
  EXPECT_EQ(pty.ShownCell(3, 2).chars[0], static_cast<uint32_t>('#'));
  EXPECT_EQ(pty.ShownCell(4, 2).chars[0], static_cast<uint32_t>('o'));
}

TEST_F(TerminalSurfaceTest, ColoursInAnsiOrderWithBit7AsBrightBackgroundOrBlink) {
  struct Case {
    uint8_t attr;
    bool bright;
    int fg, bg;
    bool blink;
  } cases[] = {
      {0x1E, true, 11, 4, false},   // yellow on blue
      {0x4F, true, 15, 1, false},   // white on red
      {0x63, true, 6, 3, false},    // cyan on brown
      {0x35, true, 5, 6, false},    // magenta on cyan
      {0x08, true, 8, 0, false},    // dark grey
      {0xF0, true, 0, 15, false},   // black on white: the message colour
      {0x9A, true, 10, 12, false},  // light green on light blue
      {0xF0, false, 0, 7, true},    // blinking black on grey
  };
  Pty pty;
  Open(pty);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attr);
    surface_->SetBrightBackgrounds(c.bright);
    Put(10, 3, "A", c.attr);
    Present();
    VTermScreenCell cell = pty.ShownCell(10, 3);
    EXPECT_EQ(Index(cell.fg), c.fg);
    EXPECT_EQ(Index(cell.bg), c.bg);
    EXPECT_EQ(cell.attrs.blink != 0, c.blink);
  }
}

TEST_F(TerminalSurfaceTest, EightColoursShowBrightForegroundsAsBold) {
  struct Case {
    uint8_t attr;
    int fg, bg;
    bool bold;
  } cases[] = {
      {0x1E, 3, 4, true},   // yellow: bold brown
      {0x17, 7, 4, false},  // grey on blue
      {0xF0, 0, 7, false},  // a bright background as its dark colour
      {0x4C, 1, 1, true},   // light red on red
  };
  Pty pty;
  Open(pty, "xterm");
  EXPECT_TRUE(surface_->Colour());
  surface_->SetBrightBackgrounds(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attr);
    Put(10, 3, "A", c.attr);
    Present();
    VTermScreenCell cell = pty.ShownCell(10, 3);
    EXPECT_EQ(Index(cell.fg), c.fg);
    EXPECT_EQ(Index(cell.bg), c.bg);
    EXPECT_EQ(cell.attrs.bold != 0, c.bold);
  }
}

// Monochrome: normal, bold, reverse, underline; attribute bit 7 blinks where the terminal
// is really monochrome, and is bold where NO_COLOR turned the colours of one off.
TEST_F(TerminalSurfaceTest, MonochromeShowsNormalBoldReverseUnderline) {
  struct Case {
    uint8_t attr;
    bool bold, reverse, underline, blink;
  };
  struct Terminal {
    const char* term;
    bool noColour;
    std::vector<Case> cases;
  };
  const Terminal terminals[] = {
      {"vt100",
       false,
       {{0x07, false, false, false, false},
        {0x0F, true, false, false, false},
        {0x70, false, true, false, false},
        {0x01, false, false, true, false},
        {0x87, false, false, false, true},
        {0x8F, true, false, false, true}}},
      {"xterm-256color",
       true,
       {{0x07, false, false, false, false},
        {0x0F, true, false, false, false},
        {0x70, false, true, false, false},
        {0x01, false, false, true, false},
        {0x87, true, false, false, false},
        {0xF0, true, true, false, false}}},
  };
  for (const Terminal& term : terminals) {
    SCOPED_TRACE(term.term);
    if (term.noColour) setenv("NO_COLOR", "1", 1);
    Pty pty;
    Open(pty, term.term);
    EXPECT_FALSE(surface_->Colour());
    int col = 1;
    for (const Case& c : term.cases) Put(col++, 4, "M", c.attr);
    Present();
    col = 1;
    for (const Case& c : term.cases) {
      SCOPED_TRACE(c.attr);
      VTermScreenCell cell = pty.ShownCell(col++, 4);
      EXPECT_EQ(cell.attrs.bold != 0, c.bold);
      EXPECT_EQ(cell.attrs.reverse != 0, c.reverse);
      EXPECT_EQ(cell.attrs.underline != 0, c.underline);
      EXPECT_EQ(cell.attrs.blink != 0, c.blink);
    }
    surface_.reset();
    unsetenv("NO_COLOR");
  }
}

// The console moves rows 2..24 and tells the surface; the terminal scrolls them.
void ScrollUp(CellBuffer& cells, int top, int bottom) {
  for (int r = top; r < bottom; ++r)
    for (int c = 1; c <= kColumns; ++c) cells.At(c, r) = cells.At(c, r + 1);
  for (int c = 1; c <= kColumns; ++c) cells.At(c, bottom) = Cell{' ', 0x07};
}
void ScrollDown(CellBuffer& cells, int top, int bottom) {
  for (int r = bottom; r > top; --r)
    for (int c = 1; c <= kColumns; ++c) cells.At(c, r) = cells.At(c, r - 1);
  for (int c = 1; c <= kColumns; ++c) cells.At(c, top) = Cell{' ', 0x07};
}

TEST_F(TerminalSurfaceTest, OneLineMoveScrollsAndWritesOneLine) {
  Pty pty;
  Open(pty);
  auto line = [](int n) {
    std::string s = "line " + std::to_string(n) + " of the text, long enough to be seen";
    return s;
  };
  Put(1, 1, "title", 0x70);
  for (int r = 2; r <= 24; ++r) Put(3, r, line(r - 1), 0x07);
  Put(1, 25, "command line", 0x70);
  Present();
  pty.Output();

  // The text, the scroll (with the region set, this first time) and a move or two.
  ScrollUp(*cells_, 2, 24);
  surface_->Scrolled(2, 24, -1);
  Put(3, 24, line(24), 0x07);
  Present();
  std::string out = pty.Output();
  EXPECT_LE(out.size(), line(24).size() + 32) << testing::PrintToString(out);
  EXPECT_EQ(pty.ShownRow(1).substr(0, 5), "title");
  EXPECT_EQ(pty.ShownRow(2).substr(2, line(2).size()), line(2));
  EXPECT_EQ(pty.ShownRow(24).substr(2, line(24).size()), line(24));
  EXPECT_EQ(pty.ShownRow(25).substr(0, 12), "command line");

  ScrollDown(*cells_, 2, 24);
  surface_->Scrolled(2, 24, +1);
  Put(3, 2, line(1), 0x07);
  Present();
  out = pty.Output();
  EXPECT_LE(out.size(), line(1).size() + 16) << testing::PrintToString(out);
  for (int r = 2; r <= 24; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(pty.ShownRow(r).substr(2, line(r - 1).size()), line(r - 1));
  }
  EXPECT_EQ(pty.ShownRow(25).substr(0, 12), "command line");

  // Nothing changed: nothing written.
  Present();
  EXPECT_EQ(pty.Output(), "");
}

TEST_F(TerminalSurfaceTest, ColumnsPastEightyStayBlankAndWriteTextWaitsUntilTheEnd) {
  Pty pty(30, 100);
  Open(pty);
  EXPECT_EQ(surface_->Columns(), 100);
  EXPECT_EQ(surface_->Rows(), 30);
  cells_->rows = 30;
  for (int r = 1; r <= 30; ++r) Put(1, r, std::string(80, 'x'), 0x07);
  Present();
  EXPECT_EQ(pty.ShownRow(30, 100), std::string(80, 'x') + std::string(20, ' '));
  surface_->WriteText("later\n");
  EXPECT_EQ(pty.Output().find("later"), std::string::npos);
  surface_->Finish();
  EXPECT_NE(pty.Output().find("later"), std::string::npos);
}

VTermColor Rgb(uint32_t rgb) {
  VTermColor c;
  vterm_color_rgb(&c, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                  static_cast<uint8_t>(rgb));
  return c;
}

bool SameRgb(const VTermColor& a, const VTermColor& b) {
  return VTERM_COLOR_IS_RGB(&a) && a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green &&
         a.rgb.blue == b.rgb.blue;
}

// A terminal that announces 24-bit colour gets the exact PC palette for every attribute,
// with bit 7 as a bright background or as blinking over the dark one.
TEST_F(TerminalSurfaceTest, TrueColoursShowTheExactPcPalette) {
  const uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                             0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                             0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (const char* value : {"truecolor", "24bit"}) {
    SCOPED_TRACE(value);
    setenv("COLORTERM", value, 1);
    for (bool bright : {true, false}) {
      SCOPED_TRACE(bright ? "bright backgrounds" : "blinking");
      Pty pty;
      Open(pty);
      EXPECT_TRUE(surface_->Rendering().truecolour);
      surface_->SetBrightBackgrounds(bright);
      // All 256 attributes, one cell each, on rows 2..5.
      for (int a = 0; a < 256; ++a)
        cells_->At(1 + a % 64, 2 + a / 64) = Cell{'X', static_cast<uint8_t>(a)};
      Present();
      for (int a = 0; a < 256; ++a) {
        SCOPED_TRACE(a);
        VTermScreenCell cell = pty.ShownCell(1 + a % 64, 2 + a / 64);
        int bg = bright ? a >> 4 : (a >> 4) & 7;
        EXPECT_TRUE(SameRgb(cell.fg, Rgb(kVga[a & 15])));
        EXPECT_TRUE(SameRgb(cell.bg, Rgb(kVga[bg])));
        EXPECT_EQ(cell.attrs.blink != 0, !bright && (a & 0x80));
        EXPECT_FALSE(cell.attrs.bold);
      }
      surface_.reset();
    }
  }
  // Anything else: the terminal's 16 colours.
  setenv("COLORTERM", "yes", 1);
  Pty pty;
  Open(pty);
  EXPECT_FALSE(surface_->Rendering().truecolour);
  Put(1, 2, "X", 0x1E);
  Present();
  EXPECT_EQ(Index(pty.ShownCell(1, 2).fg), 11);
}

// The wheel: xterm's alternate-scroll mode turns it into cursor keys on the alternate
// screen, without capturing the mouse; it is asked for on entering and reset on leaving,
// only where the terminal is of the xterm family.
TEST_F(TerminalSurfaceTest, WheelSendsCursorKeysThroughAlternateScroll) {
  struct Case {
    const char* term;
    bool wheel;
  } cases[] = {{"xterm-256color", true}, {"tmux-256color", true}, {"vt100", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    Pty pty;
    Open(pty, c.term);
    Present();
    std::string in = pty.Output();
    EXPECT_EQ(in.find("\x1b[?1007h") != std::string::npos, c.wheel);
    EXPECT_EQ(in.find("\x1b[?1000"), std::string::npos) << "no mouse capture";
    // What the wheel sends, in either cursor-key mode.
    for (const char* bytes : {"\x1bOA\x1bOA\x1bOA", "\x1b[A\x1b[A\x1b[A"}) {
      pty.Type(bytes);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(NextKey(), Ext(scan::kUp));
    }
    for (const char* bytes : {"\x1bOB\x1bOB\x1bOB", "\x1b[B\x1b[B\x1b[B"}) {
      pty.Type(bytes);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(NextKey(), Ext(scan::kDown));
    }
    surface_->Finish();
    std::string out = pty.Output();
    EXPECT_EQ(out.find("\x1b[?1007l") != std::string::npos, c.wheel);
    if (c.wheel) {
      EXPECT_LT(out.find("\x1b[?1007l"), out.find("\x1b[?1049l"));
    }
    surface_.reset();
  }
}

// Alternate scroll is asked about at the start: left alone where the terminal has it on,
// switched on and back off where it is off, unknown, or the terminal does not answer. Keys
// typed around the answers stay keys.
TEST_F(TerminalSurfaceTest, AlternateScrollIsGivenBackAsItWas) {
  struct Case {
    const char* answers;  // typed before the start, as the terminal would answer
    bool switched;
  } cases[] = {
      {"\x1b[?1007;1$y\x1b[?62;22c", false},  // on
      {"\x1b[?1007;3$y\x1b[?62;22c", false},  // permanently on
      {"\x1b[?1007;2$y\x1b[?62;22c", true},   // off
      {"\x1b[?1007;0$y\x1b[?62;22c", true},   // not known to the terminal
      {"\x1b[?62;22c", true},                 // no answer to the first question
      {"", true},                             // no answer at all: the wait times out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.answers)));
    Pty pty;
    Open(pty);
    pty.Type(std::string("x") + c.answers + "y");
    Present();
    std::string in = pty.Output();
    EXPECT_NE(in.find("\x1b[?1007$p"), std::string::npos) << "the question";
    EXPECT_EQ(in.find("\x1b[?1007h") != std::string::npos, c.switched);
    EXPECT_EQ(NextKey(), Plain('x'));
    EXPECT_EQ(NextKey(), Plain('y'));
    surface_->Finish();
    EXPECT_EQ(pty.Output().find("\x1b[?1007l") != std::string::npos, c.switched);
    surface_.reset();
  }
}

// A stop the reader did not ask for (SIGSTOP, then SIGCONT): whatever was written over the
// screen meanwhile, it shows its cells again.
TEST_F(TerminalSurfaceTest, ContinuedAfterAForeignStopRepaints) {
  Pty pty;
  Open(pty);
  Put(1, 1, "title", 0x70);
  Put(3, 12, "a line of text", 0x1E);
  Present(true);
  std::string row1 = pty.ShownRow(1), row12 = pty.ShownRow(12);
  pty.Emulate("\x1b[H\x1b[2Jgarbage");
  raise(SIGCONT);
  EXPECT_EQ(surface_->TakeSignal(), InputEvent::kKey);
  EXPECT_EQ(pty.ShownRow(1), row1);
  EXPECT_EQ(pty.ShownRow(12), row12);
  EXPECT_EQ(Index(pty.ShownCell(3, 12).fg), 11);
}

}  // namespace
}  // namespace folio
