// The terminal surface: curses output through a shadow of the cells, terminfo key decoding,
// blocking input on the terminal with a self-pipe for signals, and the way back.
#include "terminal/terminal_surface.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "terminal/glyphs.h"

namespace folio {
namespace {

// Signals are turned into bytes on this pipe; the surface acts on them where it waits.
int g_sigPipe[2] = {-1, -1};

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
// Signals that end the program abnormally: the handler gives the terminal back first.
constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr int kCaughtCount = sizeof kCaught / sizeof kCaught[0];
constexpr int kFatalCount = sizeof kFatal / sizeof kFatal[0];
static_assert(kCaughtCount + kFatalCount <= 12, "room for every old handler");

// What the fatal-signal handler needs, prepared while nothing goes wrong.
int g_ttyFd = -1;
termios g_savedTermios;
bool g_haveSavedTermios = false;
char g_leaveSequence[256];
size_t g_leaveLength = 0;
struct sigaction g_oldFatal[kFatalCount];

constexpr int kEscDelayMs = 20;
constexpr uint8_t kStartAttr = 0x07;  // the console's start-up attribute
constexpr uint32_t kUnknownCell = 0xFFFFFFFFu;
constexpr int kFirstOwnKeyCode = 2048;  // key codes the surface defines itself
// DECSCUSR shapes.
constexpr int kUnderlineCursor = 4;
constexpr int kDefaultCursor = 0;

void OnSignal(int sig) {
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  if (g_sigPipe[1] >= 0) {
    ssize_t r = write(g_sigPipe[1], &b, 1);
    (void)r;
  }
  errno = saved;
}

void OnFatal(int sig, siginfo_t* info, void*) {
  if (g_ttyFd >= 0) {
    ssize_t r = write(g_ttyFd, g_leaveSequence, g_leaveLength);
    (void)r;
    if (g_haveSavedTermios) tcsetattr(g_ttyFd, TCSANOW, &g_savedTermios);
  }
  for (int i = 0; i < kFatalCount; ++i)
    if (kFatal[i] == sig) sigaction(sig, &g_oldFatal[i], nullptr);
  // A fault happens again on return and reaches the old handler with its own details; a
  // signal that was sent is sent again.
  bool fault = info != nullptr && info->si_code > 0 && sig != SIGABRT && sig != SIGQUIT;
  if (!fault) raise(sig);
}

bool Usable(const char* cap) {
  return cap != nullptr && cap != reinterpret_cast<char*>(-1) && *cap;
}

// PC colour order (blue = 1, red = 4) to ANSI order (red = 1, blue = 4).
int AnsiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8); }

long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void WriteAll(int fd, const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

uint32_t Pack(const Cell& c) { return c.ch | (static_cast<uint32_t>(c.attr) << 8); }

}  // namespace

bool TerminalSurface::Open(const TerminalOptions& options, std::string* err) {
  const char* path = options.ttyPath;
  fd_ = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0 && std::strcmp(path, "/dev/tty") == 0) {
    // No controlling terminal: a terminal on a standard stream still serves.
    for (int s = 0; s <= 2 && fd_ < 0; ++s)
      if (isatty(s)) fd_ = open(ttyname(s), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  if (fd_ < 0) {
    *err = std::string("cannot open the terminal ") + path + ": " + std::strerror(errno);
    return false;
  }
  haveTermios_ = tcgetattr(fd_, &savedTermios_) == 0;
  if (!haveTermios_) {
    *err = std::string(path) + " is not a terminal";
    close(fd_);
    fd_ = -1;
    return false;
  }

  // The terminal type: $TERM, or when that is unset or unknown, a basic xterm or ANSI one.
  const char* wanted = options.term != nullptr ? options.term : std::getenv("TERM");
  const char* candidates[] = {wanted, "xterm-256color", "xterm", "ansi"};
  bool found = false;
  for (const char* name : candidates) {
    if (name == nullptr || *name == '\0') continue;
    int status = 0;
    if (setupterm(name, fd_, &status) == OK) {
      termName_ = name;
      found = true;
      break;
    }
  }
  if (!found) {
    *err = "no terminal description found for TERM=" + std::string(wanted ? wanted : "") +
           " (nor xterm or ansi)";
    close(fd_);
    fd_ = -1;
    return false;
  }
  if (!Usable(tigetstr("cup"))) {
    *err = "TERM=" + termName_ + " cannot move the cursor; folio needs a full-screen terminal";
    del_curterm(cur_term);
    close(fd_);
    fd_ = -1;
    return false;
  }
  colours_ = tigetnum("colors");
  const char* noColour = std::getenv("NO_COLOR");
  colour_ = colours_ >= 8 && (noColour == nullptr || *noColour == '\0');
  sixteen_ = colours_ >= 16;
  cursorStyle_ = Usable(tigetstr("Ss"));
  ReadSize();
  if (rows_ <= 0 || cols_ <= 0) {
    rows_ = std::max(tigetnum("lines"), 24);
    cols_ = std::max(tigetnum("cols"), 80);
  }
  del_curterm(cur_term);

  const char* codeset = nl_langinfo(CODESET);
  unicode_ = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  if (haveTermios_ && (savedTermios_.c_lflag & ISIG) &&
      savedTermios_.c_cc[VSUSP] != _POSIX_VDISABLE)
    decode_.suspendChar = savedTermios_.c_cc[VSUSP];
  decode_.codes = &keyCodes_;

  file_ = fdopen(fd_, "r+");
  if (file_ == nullptr) {
    *err = std::string("cannot use the terminal: ") + std::strerror(errno);
    close(fd_);
    fd_ = -1;
    return false;
  }

  if (pipe2(g_sigPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    *err = std::string("cannot prepare for signals: ") + std::strerror(errno);
    fclose(file_);
    file_ = nullptr;
    fd_ = -1;
    return false;
  }
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < kCaughtCount; ++i) {
    // A signal ignored by whoever started the reader (nohup, a background job) stays so.
    sigaction(kCaught[i], nullptr, &oldActions_[i]);
    ignoredSignal_[i] = oldActions_[i].sa_handler == SIG_IGN;
    if (!ignoredSignal_[i]) sigaction(kCaught[i], &sa, nullptr);
  }
  struct sigaction fatal = {};
  fatal.sa_sigaction = OnFatal;
  fatal.sa_flags = SA_SIGINFO;
  sigemptyset(&fatal.sa_mask);
  for (int i = 0; i < kFatalCount; ++i) sigaction(kFatal[i], &fatal, &g_oldFatal[i]);
  g_savedTermios = savedTermios_;
  g_haveSavedTermios = haveTermios_;
  g_leaveLength = 0;
  g_ttyFd = fd_;

  owedText_.reserve(512);
  shadow_.fill(kUnknownCell);
  open_ = true;
  return true;
}

void TerminalSurface::ReadSize() {
  winsize ws = {};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
  }
}

int TerminalSurface::Rows() { return std::min(rows_, kMaxRows); }

// Enters the full-screen mode: curses on the terminal, raw input, the key map.
void TerminalSurface::Activate() {
  if (active_ || !open_ || finished_ || hungUp_) return;
  SCREEN* sp = newterm(termName_.c_str(), file_, file_);
  if (sp == nullptr) {
    std::fprintf(stderr, "folio: cannot start full-screen mode on the terminal (TERM=%s)\n",
                 termName_.c_str());
    hungUp_ = true;
    NoteHangup(1);
    return;
  }
  screen_ = sp;
  set_term(sp);
  active_ = true;
  // Until a screen has once been left with endwin and taken back by an update, curses
  // flushes its output at every cursor move: a page would reach the terminal as dozens of
  // small writes. One such round trip now, before colours or anything else are set up,
  // makes every later update a single write.
  endwin();
  doupdate();
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  idlok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, TRUE);
  typeahead(-1);  // every Present completes: the reader waits only after the screen is right
  // How long an Esc waits for the rest of a key: terminals send a key's bytes in one
  // write, so a short wait tells Alt-x from Esc and still ends the reader at once on Esc.
  set_escdelay(kEscDelayMs);
  if (LINES != rows_ || COLS != cols_) resizeterm(rows_, cols_);
  if (colour_) {
    start_color();
  }
  looks_ = {};
  pairs_ = {};
  nextPair_ = 1;
  BuildKeyMap();
  BuildGlyphs();
  SetBlank(kStartAttr);
  cursorVisible_ = true;  // curses starts with the cursor shown
  curs_set(0);
  cursorVisible_ = false;

  // What the fatal-signal handler writes to leave the full-screen mode.
  g_leaveLength = 0;
  auto add = [](const char* s) {
    if (!Usable(s)) return;
    size_t n = std::strlen(s);
    if (g_leaveLength + n > sizeof g_leaveSequence) return;
    std::memcpy(g_leaveSequence + g_leaveLength, s, n);
    g_leaveLength += n;
  };
  if (cursorStyle_) add(tparm(tigetstr("Ss"), kDefaultCursor));
  add(tigetstr("sgr0"));
  add(tigetstr("cnorm"));
  add(tigetstr("rmkx"));
  add(tigetstr("rmcup"));
}

// Every terminfo key the reader knows, then the xterm forms terminfo left out.
void TerminalSurface::BuildKeyMap() {
  keyCodes_ = KeyCodeMap{};
  keyCodes_.Set(KEY_BACKSPACE, Plain(8));
  keyCodes_.Set(KEY_ENTER, Plain(13));
  int next = kFirstOwnKeyCode;
  auto bind = [&](const char* seq, Key key) {
    int code = key_defined(seq);
    if (code == 0) {
      if (next >= KeyCodeMap::kSize || define_key(seq, next) != OK) return;
      code = next++;
    }
    if (code > 0 && code < KeyCodeMap::kSize && !keyCodes_.known[code]) keyCodes_.Set(code, key);
  };
  for (const CapKey& ck : kCapKeys) {
    const char* s = tigetstr(ck.cap);
    if (Usable(s)) bind(s, ck.key);
  }
  for (const ModifiedKey& mk : kModifiedKeys) {
    char seq[16];
    for (int m = 2; m <= 8; ++m) {
      ModifiedSequence(mk, m, seq);
      bind(seq, ModifiedPcKey(mk, m));
    }
    // The unmodified forms, in both cursor-key modes.
    if (mk.final == '~') {
      ModifiedSequence(mk, 1, seq);
      bind(seq, Ext(mk.plain));
    } else {
      char ss3[4] = {'\x1b', 'O', mk.final, '\0'};
      bind(ss3, Ext(mk.plain));
      if (mk.final < 'P' || mk.final > 'S') {
        ModifiedSequence(mk, 1, seq);
        bind(seq, Ext(mk.plain));
      }
    }
  }
}

void TerminalSurface::BuildGlyphs() {
  for (int b = 0; b < 256; ++b) {
    uint32_t cp = b == 0 ? ' ' : kCp437Glyphs[b];
    bool direct = unicode_ || (cp >= 32 && cp < 127);
    if (!direct && cp >= 128) {
      // A locale with its own 8-bit character set may still hold the glyph (é in Latin-1).
      char mb[MB_LEN_MAX];
      std::mbstate_t st = {};
      direct = std::iswprint(static_cast<wint_t>(cp)) &&
               std::wcrtomb(mb, static_cast<wchar_t>(cp), &st) != static_cast<size_t>(-1);
    }
    if (direct) {
      glyphs_[b] = GlyphLook{static_cast<wchar_t>(cp), false};
      continue;
    }
    FallbackGlyph fb = FallbackFor(static_cast<uint8_t>(b));
    if (fb.acs != '\0' && acs_map[static_cast<unsigned char>(fb.acs)] != 0) {
      glyphs_[b] = GlyphLook{static_cast<wchar_t>(fb.acs), true};
    } else {
      glyphs_[b] = GlyphLook{static_cast<wchar_t>(fb.ascii), false};
    }
  }
}

short TerminalSurface::PairFor(int fg, int bg) {
  // Pair 0 is grey on black already (no default colours are used): the start-up
  // attribute then costs no colour changes, and curses' reset after each update is short.
  if (fg == 7 && bg == 0) return 0;
  int16_t& p = pairs_[fg * 16 + bg];
  if (p == 0) {
    if (nextPair_ >= COLOR_PAIRS || nextPair_ > SHRT_MAX) return 0;
    init_pair(static_cast<short>(nextPair_), static_cast<short>(AnsiColour(fg)),
              static_cast<short>(AnsiColour(bg)));
    p = static_cast<int16_t>(nextPair_++);
  }
  return p;
}

// How an attribute byte looks on this terminal: colour pair and curses attributes.
const TerminalSurface::AttrLook& TerminalSurface::LookOf(uint8_t attr) {
  AttrLook& look = looks_[attr];
  if (look.ready) return look;
  look = AttrLook{};
  look.ready = true;
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  bool bit7 = (attr & 0x80) != 0;
  if (!colour_) {
    // A monochrome display: reverse for black on grey, underline for "blue" on black,
    // nothing for black on black, intensity as bold, bit 7 as blinking.
    int fg3 = attr & 0x07;
    if (bg == 7 && fg3 == 0) {
      look.attrs = A_REVERSE;
    } else if (bg == 0 && fg3 == 0) {
      look.blank = true;
    } else if (bg == 0 && fg3 == 1) {
      look.attrs = A_UNDERLINE;
    }
    if ((attr & 0x08) && !look.blank) look.attrs |= A_BOLD;
    if (bit7) look.attrs |= A_BLINK;
    return look;
  }
  int bg16 = bg;
  if (bit7) {
    if (bright_) {
      bg16 |= 8;
    } else {
      look.attrs |= A_BLINK;
    }
  }
  if (sixteen_) {
    look.pair = PairFor(fg, bg16);
  } else {
    // Eight colours: bold gives the bright foreground; a bright background is shown as its
    // dark colour, the nearest a basic terminal has.
    if (fg & 8) look.attrs |= A_BOLD;
    look.pair = PairFor(fg & 7, bg16 & 7);
  }
  return look;
}

// What curses fills freed and cleared cells with: spaces in the console's start-up
// attribute, so a row the console blanks after a scroll needs no output of its own.
void TerminalSurface::SetBlank(uint8_t attr) {
  const AttrLook& look = LookOf(attr);
  cchar_t blank;
  wchar_t text[2] = {L' ', L'\0'};
  setcchar(&blank, text, look.attrs, look.pair, nullptr);
  wbkgrndset(stdscr, &blank);
}

void TerminalSurface::InvalidateShadow() { shadow_.fill(kUnknownCell); }

void TerminalSurface::Present(const CellBuffer& cells, const CursorState& cursor) {
  if (!open_ || finished_ || hungUp_) return;
  if (!active_) {
    Activate();
    if (!active_) return;
  }
  int rows = std::min({cells.rows, rows_, LINES, kMaxRows});
  int cols = std::min({kColumns, cols_, COLS});
  cchar_t run[kColumns];
  for (int r = 0; r < rows; ++r) {
    const Cell* row = &cells.cells[r * kColumns];
    uint32_t* shadow = &shadow_[r * kColumns];
    int c = 0;
    while (c < cols) {
      if (shadow[c] == Pack(row[c])) {
        ++c;
        continue;
      }
      int start = c, n = 0;
      while (c < cols && shadow[c] != Pack(row[c])) {
        const AttrLook& look = LookOf(row[c].attr);
        const GlyphLook& g = glyphs_[look.blank ? ' ' : row[c].ch];
        wchar_t text[2] = {g.ch, L'\0'};
        attr_t a = look.attrs | (g.altCharset ? A_ALTCHARSET : 0);
        setcchar(&run[n++], text, a, look.pair, nullptr);
        shadow[c] = Pack(row[c]);
        ++c;
      }
      mvwadd_wchnstr(stdscr, r, start, run, n);
    }
  }
  ShowCursor(cursor);
  wnoutrefresh(stdscr);
  doupdate();
  // The PC's underline cursor, once the screen is written out.
  if (cursor.visible && !cursorShaped_) ShowCursorShape(kUnderlineCursor);
}

// Sets the cursor's shape (DECSCUSR) where the terminal can, straight after curses output.
void TerminalSurface::ShowCursorShape(int shape) {
  if (!cursorStyle_ || hungUp_) return;
  const char* s = tparm(tigetstr("Ss"), shape);
  if (Usable(s)) WriteAll(fd_, s, std::strlen(s));
  cursorShaped_ = shape != kDefaultCursor;
}

void TerminalSurface::ShowCursor(const CursorState& cursor) {
  int row = std::clamp(cursor.row, 1, std::max(1, LINES)) - 1;
  int col = std::clamp(cursor.col, 1, std::max(1, COLS)) - 1;
  if (cursor.visible) {
    leaveok(stdscr, FALSE);
    wmove(stdscr, row, col);
  } else {
    // A hidden cursor need not be put anywhere: no bytes for moving it.
    leaveok(stdscr, TRUE);
  }
  if (cursor.visible != cursorVisible_) {
    curs_set(cursor.visible ? 1 : 0);
    cursorVisible_ = cursor.visible;
  }
}

void TerminalSurface::Scrolled(int top, int bottom, int delta) {
  if (top < 1 || bottom > kMaxRows || top > bottom || delta == 0) return;
  // The shadow follows the rows; the freed rows hold whatever curses blanked them with.
  for (int step = 0; step < std::abs(delta) && step <= bottom - top; ++step) {
    if (delta < 0) {
      std::copy(&shadow_[top * kColumns], &shadow_[bottom * kColumns],
                &shadow_[(top - 1) * kColumns]);
      std::fill_n(&shadow_[(bottom - 1) * kColumns], kColumns, kUnknownCell);
    } else {
      std::copy_backward(&shadow_[(top - 1) * kColumns], &shadow_[(bottom - 1) * kColumns],
                         &shadow_[bottom * kColumns]);
      std::fill_n(&shadow_[(top - 1) * kColumns], kColumns, kUnknownCell);
    }
  }
  if (!active_ || hungUp_) return;
  if (bottom > LINES || cols_ < kColumns) {
    // The rows do not all exist on the terminal: let the next Present write them.
    for (int r = top; r <= bottom; ++r)
      std::fill_n(&shadow_[(r - 1) * kColumns], kColumns, kUnknownCell);
    return;
  }
  wsetscrreg(stdscr, top - 1, bottom - 1);
  scrollok(stdscr, TRUE);
  wscrl(stdscr, -delta);
  scrollok(stdscr, FALSE);
  wsetscrreg(stdscr, 0, LINES - 1);
}

void TerminalSurface::SetBrightBackgrounds(bool on) {
  if (on == bright_) return;
  bright_ = on;
  looks_ = {};
  // Cells with bit 7 change their look: have the next Present write them again.
  for (uint32_t& s : shadow_)
    if (s != kUnknownCell && (s & 0x8000u)) s = kUnknownCell;
}

void TerminalSurface::Bell() {
  if (!open_ || finished_ || hungUp_) return;
  if (active_) {
    beep();
  } else {
    WriteAll(fd_, "\a", 1);
  }
}

void TerminalSurface::WriteText(std::string_view text) {
  if (!open_ || finished_) return;
  if (active_) {
    owedText_.append(text);
  } else {
    WriteAll(fd_, text.data(), text.size());
  }
}

void TerminalSurface::NoteHangup(int status) {
  if (!hangupNoted_) {
    hangupNoted_ = true;
    hangupStatus_ = status;
  }
  if (status == 1) hungUp_ = true;
}

void TerminalSurface::DrainSignals() {
  if (g_sigPipe[0] < 0) return;
  unsigned char buf[32];
  ssize_t n;
  while ((n = read(g_sigPipe[0], buf, sizeof buf)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      switch (buf[i]) {
        case SIGINT:
          breakPending_ = true;
          break;
        case SIGTERM:
        case SIGHUP:
          NoteHangup(128 + buf[i]);
          break;
        case SIGWINCH: {
          int oldRows = rows_, oldCols = cols_;
          ReadSize();
          if (rows_ != oldRows || cols_ != oldCols) {
            if (active_ && !hungUp_) {
              resizeterm(rows_, cols_);
              InvalidateShadow();
              clearok(curscr, TRUE);
            }
            resizePending_ = true;
          }
          break;
        }
        case SIGTSTP:
          Suspend();
          break;
        case SIGCONT:
          // After a stop that was not ours (SIGSTOP): the screen may have been written over.
          if (resumed_) {
            resumed_ = false;
          } else if (active_ && !hungUp_) {
            Resume();
          }
          break;
        default:
          break;
      }
    }
  }
}

// Gives the terminal back, stops, and on continuing takes it again and repaints.
void TerminalSurface::Suspend() {
  if (hungUp_) return;
  for (int i = 0; i < kCaughtCount; ++i)
    if (kCaught[i] == SIGTSTP && ignoredSignal_[i]) return;  // stopping is not wanted
  bool wasActive = active_;
  if (active_) {
    if (cursorShaped_) ShowCursorShape(kDefaultCursor);
    endwin();
  }
  if (haveTermios_) tcsetattr(fd_, TCSADRAIN, &savedTermios_);
  struct sigaction dfl = {}, mine = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &mine);
  kill(getpid(), SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &mine, nullptr);
  resumed_ = true;
  if (wasActive) Resume();
}

void TerminalSurface::Resume() {
  int oldRows = rows_, oldCols = cols_;
  ReadSize();
  if (rows_ != oldRows || cols_ != oldCols) {
    resizeterm(rows_, cols_);
    InvalidateShadow();
    resizePending_ = true;
  }
  reset_prog_mode();
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  if (cursorVisible_) ShowCursorShape(kUnderlineCursor);
}

InputEvent TerminalSurface::TakePending() {
  // A hangup stays reported: nothing more can happen on a terminal that has gone.
  if (hangupNoted_) return InputEvent::kHangup;
  if (breakPending_) {
    breakPending_ = false;
    broke_ = true;
    return InputEvent::kBreak;
  }
  if (resizePending_) {
    resizePending_ = false;
    return InputEvent::kResize;
  }
  return InputEvent::kKey;
}

TerminalSurface::ReadResult TerminalSurface::ReadKey(Key* key) {
  auto readRaw = []() {
    wint_t w = 0;
    int r = wget_wch(stdscr, &w);
    if (r == OK) return RawInput{RawInput::kChar, static_cast<uint32_t>(w)};
    if (r == KEY_CODE_YES) return RawInput{RawInput::kCode, static_cast<uint32_t>(w)};
    return RawInput{};
  };
  for (;;) {
    RawInput in = readRaw();
    if (in.kind == RawInput::kNone) return ReadResult::kNone;
    // curses has already waited its short escape delay: what follows an Esc now is part of
    // the same key press (Alt), and nothing means a lone Esc.
    Decoded d = (in.kind == RawInput::kChar && in.value == kEsc)
                    ? DecodeAfterEsc(readRaw(), decode_)
                    : DecodeInput(in, decode_);
    switch (d.kind) {
      case Decoded::kKey:
        *key = d.key;
        return ReadResult::kKey;
      case Decoded::kBreak:
        breakPending_ = true;
        return ReadResult::kEvent;
      case Decoded::kSuspend:
        Suspend();
        return ReadResult::kEvent;
      case Decoded::kIgnore:
        break;
    }
  }
}

bool TerminalSurface::PollKey(Key* key) {
  if (!active_ || hungUp_ || finished_) return false;
  DrainSignals();
  return ReadKey(key) == ReadResult::kKey;
}

InputEvent TerminalSurface::WaitKey(Key* key) {
  if (!active_) Activate();
  int emptyWakeups = 0;
  for (;;) {
    DrainSignals();
    InputEvent e = TakePending();
    if (e != InputEvent::kKey) return e;
    if (hungUp_ || !active_) {
      NoteHangup(1);
      continue;
    }
    ReadResult r = ReadKey(key);
    if (r == ReadResult::kKey) return InputEvent::kKey;
    if (r == ReadResult::kEvent) continue;
    pollfd p[2] = {{fd_, POLLIN, 0}, {g_sigPipe[0], POLLIN, 0}};
    int n = poll(p, 2, -1);
    if (n < 0) {
      if (errno != EINTR) NoteHangup(1);
      continue;
    }
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      NoteHangup(1);
    } else if (p[0].revents & POLLIN) {
      // Readable with nothing to read is the end of the input: the terminal is gone.
      int avail = 0;
      if (ioctl(fd_, FIONREAD, &avail) == 0 && avail == 0) {
        if (++emptyWakeups >= 2) NoteHangup(1);
      } else {
        emptyWakeups = 0;
      }
    }
  }
}

bool TerminalSurface::Delay(int ms) {
  long deadline = NowMs() + std::max(ms, 0);
  for (;;) {
    DrainSignals();
    if (hangupNoted_ || breakPending_ || resizePending_) return false;
    long left = deadline - NowMs();
    if (left <= 0) return true;
    // Keys stay queued: the terminal is watched only for going away.
    pollfd p[2] = {{g_sigPipe[0], POLLIN, 0}, {active_ && !hungUp_ ? fd_ : -1, 0, 0}};
    int n = poll(p, 2, static_cast<int>(left));
    if (n > 0 && (p[1].revents & (POLLHUP | POLLERR))) NoteHangup(1);
  }
}

InputEvent TerminalSurface::TakeSignal() {
  if (!open_ || finished_) return InputEvent::kKey;
  DrainSignals();
  return TakePending();
}

void TerminalSurface::Finish() {
  if (!open_ || finished_) return;
  finished_ = true;
  if (active_) {
    if (cursorShaped_) ShowCursorShape(kDefaultCursor);
    endwin();
    delscreen(static_cast<SCREEN*>(screen_));
    screen_ = nullptr;
    active_ = false;
  }
  g_ttyFd = -1;
  if (haveTermios_) tcsetattr(fd_, hungUp_ ? TCSANOW : TCSADRAIN, &savedTermios_);
  for (int i = 0; i < kCaughtCount; ++i) sigaction(kCaught[i], &oldActions_[i], nullptr);
  for (int i = 0; i < kFatalCount; ++i) sigaction(kFatal[i], &g_oldFatal[i], nullptr);
  close(g_sigPipe[0]);
  close(g_sigPipe[1]);
  g_sigPipe[0] = g_sigPipe[1] = -1;
  if (!hungUp_) {
    if (broke_) WriteAll(fd_, "^C\r\n", 4);
    if (!owedText_.empty()) WriteAll(fd_, owedText_.data(), owedText_.size());
  }
  fclose(file_);
  file_ = nullptr;
  fd_ = -1;
}

}  // namespace folio
