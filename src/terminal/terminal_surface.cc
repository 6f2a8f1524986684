// The terminal surface: the frame writer's output in one write per frame, terminfo key decoding
// from our own reads, waits on the terminal and the self-pipe of signals, and the way back.
#include "terminal/terminal_surface.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace folio {
namespace {

// How long the rest of a key may take after its first byte: terminals send a key's bytes
// in one write, so a short wait tells Alt-x from Esc and still ends the reader at once on
// Esc.
constexpr int kEscDelayMs = 20;
// How long the way out waits for a terminal that takes no output.
constexpr int kLeaveWaitMs = 250;
// How long the start waits for the terminal to answer its questions.
constexpr int kAnswerWaitMs = 200;

// Terminals that follow xterm in the modes the reader sets beyond terminfo.
bool XtermCompatible(const std::string& term, const TermCaps& caps) {
  for (const char* family : {"xterm", "tmux", "screen", "rxvt", "vte", "alacritty", "kitty", "foot",
                             "wezterm", "contour", "konsole", "gnome", "iterm", "mintty"})
    if (term.starts_with(family)) return true;
  return caps.Has(Cap::kXm) || caps.Has(Cap::kKmous);
}

}  // namespace

bool TerminalSurface::Refuse(std::string* err, std::string reason) {
  *err = std::move(reason);
  tty_.Close();
  return false;
}

bool TerminalSurface::Open(const char* ttyPath, const char* term, std::string* err) {
  if (!tty_.Open(ttyPath, err)) return false;

  // The terminal type: $TERM, or when that is unset or unknown, a basic ANSI one.
  const char* wanted = term != nullptr ? term : std::getenv("TERM");
  termName_ = wanted != nullptr ? wanted : "";
  TermCaps caps;
  if (termName_.empty() || !LoadTermCaps(termName_.c_str(), &caps, &keys_)) {
    BuiltInCaps(&caps);
    notice_ = termName_.empty() ? "TERM is not set"
                                : "no terminal description found for TERM=" + termName_;
    notice_ += "; the built-in ANSI terminal was used\n";
  }
  if (!caps.Has(Cap::kCup))
    return Refuse(
        err, "TERM=" + termName_ + " cannot move the cursor; a full-screen terminal is needed");
  // A terminal that does not tell its size (a serial line) has the one terminfo gives.
  if (!tty_.ReadSize(&rows_, &cols_)) {
    rows_ = std::max(caps.lineCount, 24);
    cols_ = std::max(caps.columnCount, 80);
  }
  // Colours: what terminfo says, or 24-bit colour where the terminal announces it.
  const char* noColour = std::getenv("NO_COLOR");
  const char* colorTerm = std::getenv("COLORTERM");
  const bool truecolour = colorTerm != nullptr && (strcasecmp(colorTerm, "truecolor") == 0 ||
                                                   strcasecmp(colorTerm, "24bit") == 0);
  const bool canColour =
      truecolour || (caps.colors >= 8 && (caps.Has(Cap::kSetaf) || caps.Has(Cap::kSetf)));
  settings_.colour = canColour && (noColour == nullptr || *noColour == '\0');
  settings_.colourRefused = canColour && !settings_.colour;
  settings_.truecolour = settings_.colour && truecolour;
  settings_.unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  // The Linux console's font and the VT terminals have few glyphs beyond code page 437.
  settings_.documentGlyphs = settings_.unicode && !termName_.starts_with("linux") &&
                             !termName_.starts_with("vt") && !termName_.starts_with("con");
  settings_.wheel = XtermCompatible(termName_, caps);
  settings_.cursorShape = caps.Has(Cap::kSs) || termName_.starts_with("xterm");
  writer_.Configure(caps, settings_, &TerminalSurface::WriteOut, this);
  writer_.SetSize(rows_, cols_);

  decode_.suspendChar = tty_.SuspendChar();
  if (!CatchSignals(tty_, err)) return Refuse(err, *err);
  owedText_.reserve(512);
  state_ = State::kOpen;
  return true;
}

// Reads the size again. After a change the frame writer and the fatal-signal handler
// follow it, and the viewer is told.
void TerminalSurface::CheckSize() {
  int oldRows = rows_, oldCols = cols_;
  tty_.ReadSize(&rows_, &cols_);
  if (rows_ == oldRows && cols_ == oldCols) return;
  writer_.SetSize(rows_, cols_);
  if (state_ == State::kFullScreen) NoteEmergencyLeave();
  resizePending_ = true;
}

void TerminalSurface::WriteOut(void* self, const char* data, size_t size) {
  auto* s = static_cast<TerminalSurface*>(self);
  // Once a write was cut short the rest of the frame goes too; the next one draws it all.
  if (s->hungUp_ || s->tty_.fd < 0 || s->dropped_) return;
  if (!s->tty_.Write(data, size, s->leaving_ ? kLeaveWaitMs : -1)) s->dropped_ = true;
}

// Enters the full-screen mode: raw input, then the frame writer's way in (sent with the first
// frame).
void TerminalSurface::Activate() {
  if (state_ != State::kOpen || hungUp_) return;
  tty_.WaitForForeground();
  tty_.EnterRawMode();
  state_ = State::kFullScreen;
  // Whether alternate scroll is on already (DECRQM), then the attributes (DA): every
  // terminal answers those, so their answer ends the wait where the first question is not
  // known. The answers are awaited after the first frame, which they need not hold up.
  static constexpr char kQuestions[] = "\x1b[?1007$p\x1b[c";
  if (settings_.wheel && tty_.Write(kQuestions, sizeof kQuestions - 1, kAnswerWaitMs)) {
    askedAltScroll_ = true;
    writer_.SetWheel(false);
  }
  writer_.Enter();
  NoteEmergencyLeave();
}

// Switches alternate scroll on unless the terminal answered that it is on already (then it
// stays as it is, also after the reader). Keys typed meanwhile stay queued; answers that
// come too late are passed over as unknown control sequences.
void TerminalSurface::TakeAltScrollAnswer() {
  if (!std::exchange(askedAltScroll_, false)) return;
  const long deadline = NowMs() + kAnswerWaitMs;
  int state = 0;
  while (!TakeAnswers(&state)) {
    const long left = deadline - NowMs();
    if (left <= 0 || !ReadMore(static_cast<int>(left))) break;
  }
  if (state == 1 || state == 3) return;  // set, or permanently set
  writer_.SetWheel(true);
  writer_.Flush();
  NoteEmergencyLeave();
}

// Takes the answers out of the input read so far; whether the attributes came.
bool TerminalSurface::TakeAnswers(int* state) {
  bool attributes = false;
  size_t at = 0, length = 0;
  for (Answer a;
       (a = FindAnswer(input_.data(), inputLength_, &at, &length)).kind != Answer::kNone;) {
    if (a.kind == Answer::kAttributes) attributes = true;
    if (a.kind == Answer::kAltScroll) *state = a.state;
    DropInput(at, length);
  }
  return attributes;
}

// Takes `n` bytes at `at` out of the input read so far.
void TerminalSurface::DropInput(size_t at, size_t n) {
  const size_t end = at + n;
  std::memmove(&input_[at], &input_[end], inputLength_ - end);
  std::memmove(&arrival_[at], &arrival_[end], (inputLength_ - end) * sizeof(long));
  inputLength_ -= n;
}

// The way out for the handler of a fatal signal, at the current size.
void TerminalSurface::NoteEmergencyLeave() {
  const std::string leave = writer_.EmergencyLeave();
  SetEmergencyLeave(leave.data(), leave.size());
}

// Runs `draw` on the frame writer; `bounded`: its writes wait only so long for a terminal
// that takes no output, so that a stop, a return or the end is not held up by it. After a
// write cut short the next frame draws everything.
template <class F>
void TerminalSurface::Draw(bool bounded, F draw) {
  const bool wasLeaving = std::exchange(leaving_, leaving_ || bounded);
  dropped_ = false;
  draw();
  if (dropped_) writer_.Forget();
  leaving_ = wasLeaving;
}

void TerminalSurface::Present(const CellBuffer& cells, const CursorState& cursor) {
  if (!Live() || hungUp_) return;
  Activate();
  Draw(false, [&] { writer_.Frame(cells, cursor); });
  TakeAltScrollAnswer();
}

void TerminalSurface::Bell() {
  if (!Live() || hungUp_) return;
  const std::string& bel = writer_.Caps()[Cap::kBel];
  tty_.Write(bel.empty() ? "\a" : bel.data(), bel.empty() ? 1 : bel.size());
}

void TerminalSurface::WriteText(std::string_view text) {
  if (!Live()) return;
  if (state_ == State::kFullScreen) {
    owedText_.append(text);
  } else {
    tty_.Write(text.data(), text.size());
  }
}

void TerminalSurface::NoteHangup(int status) {
  if (hangupStatus_ == 0) hangupStatus_ = status;
  if (status == 1) hungUp_ = true;  // what the writer still sends is dropped (WriteOut)
}

void TerminalSurface::DrainSignals() {
  while (int sig = NextSignal()) {
    switch (sig) {
      case SIGINT:
        breakPending_ = true;
        break;
      case SIGWINCH:
        CheckSize();
        break;
      case SIGTSTP:
        Suspend();
        break;
      case SIGCONT:
        // After a stop that was not ours (SIGSTOP): the screen may have been written over.
        if (!std::exchange(resumed_, false) && state_ == State::kFullScreen && !hungUp_) Resume();
        break;
      default:
        // SIGTERM, SIGHUP and every other signal that ends the reader: gone, with its status.
        NoteHangup(128 + sig);
        break;
    }
  }
}

// Gives the terminal back, stops, and on continuing takes it again and repaints.
void TerminalSurface::Suspend() {
  if (hungUp_ || StopIgnored()) return;
  bool wasActive = state_ == State::kFullScreen;
  if (wasActive) Draw(true, [&] { writer_.Leave(); });
  tty_.RestoreModes();
  // The SIGCONT that ended this stop is handled here; one that comes later is not ours.
  resumed_ = StopProcess();
  if (wasActive) Resume();
}

void TerminalSurface::Resume() {
  CheckSize();
  tty_.EnterRawMode();
  // Written with a bounded wait: the SIGCONT that brought the reader back is still waiting
  // on the pipe and would cut the repaint short.
  Draw(true, [&] {
    writer_.Enter();
    writer_.Repaint();
  });
}

InputEvent TerminalSurface::TakePending(bool resize) {
  // A hangup stays reported: nothing more can happen on a terminal that has gone. Both it
  // and a break end the reader: from here on output does not wait long for the terminal.
  if (hangupStatus_ != 0) {
    leaving_ = true;
    return InputEvent::kHangup;
  }
  if (std::exchange(breakPending_, false)) {
    broke_ = true;
    leaving_ = true;
    return InputEvent::kBreak;
  }
  if (resize && std::exchange(resizePending_, false)) return InputEvent::kResize;
  return InputEvent::kKey;
}

// Reads what the terminal has sent, waiting up to `timeoutMs` for it (0: not at all).
bool TerminalSurface::ReadMore(int timeoutMs) {
  if (hungUp_) return false;
  pollfd p = {tty_.fd, POLLIN, 0};
  return inputLength_ >= input_.size() || (poll(&p, 1, timeoutMs) > 0 && TakeReadable(p.revents));
}

// What poll found on the terminal: input to read, or the end of the terminal.
bool TerminalSurface::TakeReadable(short revents) {
  if (!(revents & POLLIN)) {
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) NoteHangup(1);
    return false;
  }
  ssize_t r = read(tty_.fd, input_.data() + inputLength_, input_.size() - inputLength_);
  if (r > 0) {
    std::fill_n(arrival_.begin() + static_cast<long>(inputLength_), r, NowMs());
    inputLength_ += static_cast<size_t>(r);
    return true;
  }
  // Readable with nothing to read is the end of the input: the terminal is gone.
  if (r == 0 || (errno != EINTR && errno != EAGAIN)) NoteHangup(1);
  return false;
}

// How many of the bytes read arrived within the escape delay of the first: those that came
// later belong to another key, however long they waited to be decoded.
size_t TerminalSurface::KeyWindow() const {
  size_t n = 1;
  while (n < inputLength_ && arrival_[n] - arrival_[0] <= kEscDelayMs) ++n;
  return n;
}

TerminalSurface::ReadResult TerminalSurface::ReadKey(Key* key) {
  for (;;) {
    if (inputLength_ == 0 && !ReadMore(0)) return ReadResult::kNone;
    Decoded d;
    size_t used = 0;
    bool final = false;
    const long deadline = arrival_[0] + kEscDelayMs;
    for (;;) {
      size_t n = KeyWindow();
      bool ended = final || n < inputLength_ || n == input_.size();
      if ((used = ScanInput(input_.data(), n, ended, keys_, decode_, &d)) > 0) break;
      // The rest of a key may be on its way, or it was a lone Esc: wait out the delay.
      long left = deadline - NowMs();
      if (left <= 0 || !ReadMore(static_cast<int>(left))) final = true;
    }
    DropInput(0, used);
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
  if (state_ != State::kFullScreen || hungUp_) return false;
  DrainSignals();
  return ReadKey(key) == ReadResult::kKey;
}

InputEvent TerminalSurface::WaitKey(Key* key) {
  if (state_ != State::kFullScreen) {
    Activate();
    writer_.Flush();
    TakeAltScrollAnswer();
  }
  for (;;) {
    DrainSignals();
    InputEvent e = TakePending(false);
    if (e != InputEvent::kKey) return e;
    if (hungUp_ || state_ != State::kFullScreen) {
      NoteHangup(1);
      continue;
    }
    // Keys typed before a resize was noticed come first, for the layout they were typed at.
    if (inputLength_ > 0 || resizePending_) {
      ReadResult r = ReadKey(key);
      if (r == ReadResult::kKey) return InputEvent::kKey;
      if (r == ReadResult::kEvent || hungUp_) continue;
    }
    e = TakePending(true);
    if (e != InputEvent::kKey) return e;
    // One wait for a key or a signal; what the terminal sent is read without asking again.
    pollfd p[2] = {{tty_.fd, POLLIN, 0}, {SignalFd(), POLLIN, 0}};
    const int n = poll(p, 2, -1);
    if (n < 0 && errno != EINTR) NoteHangup(1);
    if (n > 0) TakeReadable(p[0].revents);
  }
}

bool TerminalSurface::Delay(int ms) {
  long deadline = NowMs() + std::max(ms, 0);
  for (;;) {
    DrainSignals();
    if (hangupStatus_ != 0 || breakPending_ || resizePending_) return false;
    long left = deadline - NowMs();
    if (left <= 0) return true;
    // Keys stay queued, read as they come so that each keeps the time it arrived at.
    bool room = inputLength_ < input_.size();
    pollfd p[2] = {{SignalFd(), POLLIN, 0},
                   {state_ == State::kFullScreen && !hungUp_ ? tty_.fd : -1,
                    static_cast<short>(room ? POLLIN : 0), 0}};
    if (poll(p, 2, static_cast<int>(left)) > 0) TakeReadable(p[1].revents);
  }
}

InputEvent TerminalSurface::TakeSignal() {
  if (!Live()) return InputEvent::kKey;
  DrainSignals();
  return TakePending(true);
}

void TerminalSurface::Finish() {
  if (!Live()) return;
  if (state_ == State::kFullScreen && !hungUp_) Draw(true, [&] { writer_.Leave(); });
  state_ = State::kClosed;
  tty_.RestoreModes();
  ReleaseSignals();
  // What the reader made do with, named as the program was started (as in its messages).
  if (!notice_.empty()) std::fprintf(stderr, "%s: %s", program_invocation_name, notice_.c_str());
  if (!hungUp_) {
    if (broke_) tty_.Write("^C\r\n", 4, kLeaveWaitMs);
    if (!owedText_.empty()) tty_.Write(owedText_.data(), owedText_.size(), kLeaveWaitMs);
  }
  tty_.Close();
}

}  // namespace folio
