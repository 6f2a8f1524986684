// Soak test: long seeded random key streams, with prompts answered as they appear, against
// several documents on the in-memory backend. At every key wait the watch checks what holds
// whatever the viewer does (the cells past the screen, what is presented, BottomLine's
// bounds, the title row, the page against the line index, no output job left open); at
// every return to the key loop the command line, the cursor and the page position too.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "encode/encoder.h"
#include "soak/terminal_replay.h"
#include "soak/viewer_watch.h"
#include "viewer/display.h"
#include "viewer/key_loop.h"

namespace folio::testing {
namespace {

constexpr std::string_view kKeySummary =
    "<F>ind, <R>epeat, F1: Help, \x18/\x19,PgUp/Dn,Hm/End, Esc: quit ";

// The prompts and questions of Find and the output dialog, as they start the command line.
enum class Prompt {
  kNone,
  kFind,
  kPrinterOrFile,
  kRange,
  kStyleChars,
  kFileName,
  kOverwrite,
  kPageLength,
  kPause,
  kEpson,
  kContinue,
};
constexpr struct {
  Prompt prompt;
  std::string_view text;
} kPrompts[] = {
    {Prompt::kFind, "Find: "},
    {Prompt::kPrinterOrFile, "Send to <P>rinter or <F>ile ? "},
    {Prompt::kRange, "<S>creen only or <W>hole manuscript ? "},
    {Prompt::kStyleChars, "Send special style characters to file ? (Y/N) "},
    {Prompt::kFileName, "Send to file: "},
    {Prompt::kOverwrite, "File already exists.  Overwrite ? (Y/N) "},
    {Prompt::kPageLength, "Printing page length:  "},
    {Prompt::kPause, "Pause after each page ? (Y/N) "},
    {Prompt::kEpson, "Send standard Epson printer codes ? (Y/N) "},
    {Prompt::kContinue, "Continue with next page ? (Y/N) "},
};

// What the driver expects at the next key wait once the keys it typed are used up.
enum class Expect { kKeyLoop, kFindPrompt, kHelp, kDialog };

struct Size {
  int rows, cols;
};
constexpr Size kRoomySizes[] = {{25, 80},  {24, 80}, {50, 80},  {43, 80},
                                {30, 100}, {60, 80}, {255, 80}, {300, 120}};
constexpr Size kSmallSizes[] = {{23, 80}, {25, 79}, {10, 40}, {1, 1}};

// Keys that no question or answer set takes: typed before an answer, they must be ignored.
constexpr Key kNoise[] = {Plain('z'), Plain('q'), Plain(13), Ext(scan::kF1), Ext(scan::kHome)};

struct Document {
  std::string name;
  std::string text;  // the block's DocText
  int rows = 25;
  bool colour = true;
  /// The text of line n as the page shows it, when the test knows it independently.
  std::function<std::string(int)> line;
};

class SoakFailure {};

class Soak {
 public:
  Soak(const Document& doc, unsigned seed) : doc_(doc), seed_(seed), rng_(seed) {
    block_ = MakeBlock(doc.text);
    surface_.rows = doc.rows;
    surface_.colour = doc.colour;
    watch_.v = &v_;
    watch_.surface = &surface_;
    watch_.channels = &channels_;
    surface_.watch = &watch_;
    surface_.onWait = [this] { OnWait(); };
  }

  /// Runs `units` random units of keys, then ends the run one of three ways.
  void Run(int units) {
    unitsLeft_ = units;
    ending_ = static_cast<int>(rng_() % 3);
    InitConsole(con_, &surface_);
    InitScreenServices(con_);
    v_.con = &con_;
    v_.channels = &channels_;
    LoadDocument(block_.data(), &v_.doc);
    const char* framesDir = std::getenv("FOLIO_FRAMES_DIR");
    if (framesDir != nullptr) surface_.recorder = &recorder_;
    if (std::getenv("FOLIO_FRAMES_TERMINAL") != nullptr) recorder_.listener = &replay_;
    try {
      RunViewer(v_);
    } catch (const ProgramExit& e) {
      exitCode_ = e.code;
    } catch (const KeysExhausted&) {
      Fail("the viewer waited for a key the driver did not expect to be asked for");
    } catch (const SoakFailure&) {
      return;
    }
    CheckEnd();
    if (framesDir != nullptr) WriteFrames(framesDir);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    ADD_FAILURE() << doc_.name << ", unit " << unitNumber_ << " (" << lastUnit_ << "): " << what
                  << "\n"
                  << Screen();
    throw SoakFailure{};
  }

  // The frame log of this run (see frame_record.cc) as FRAMES-DIR/soak-DOCUMENT-SEED.txt.
  void WriteFrames(const std::string& dir) {
    recorder_.Finish(surface_, channels_);
    std::string name;
    for (char ch : doc_.name)
      if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
    std::string path = dir + "/soak-" + name + "-" + std::to_string(seed_) + ".txt";
    EXPECT_TRUE(recorder_.WriteTo(path)) << "cannot write " << path;
  }

  std::string Screen() const {
    std::string s;
    for (int row = 1; row <= con_.screen.rows && row <= 60; ++row)
      s += "  |" + RowText(con_.screen, row) + "|\n";
    return s;
  }

  int Rows() const { return con_.ScreenRows; }
  std::string CommandLine() const { return RowText(con_.screen, Rows()); }
  int Random(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  bool Chance(int percent) { return Random(100) < percent; }

  Prompt PromptShown() const {
    std::string cmd = CommandLine();
    for (const auto& p : kPrompts)
      if (cmd.compare(0, p.text.size(), p.text) == 0) return p.prompt;
    return Prompt::kNone;
  }

  bool PrintAllowed() const { return v_.doc.PrinterAllowed == 1 || v_.doc.FileAllowed == 1; }

  std::string ExpectedCommandLine() const {
    std::string s(kColumns, ' ');
    s.replace(17, kKeySummary.size(), kKeySummary);
    if (PrintAllowed()) s.replace(8, 9, "<P>rint, ");
    s.replace(0, 7, v_.BottomLine >= v_.doc.LastLine ? " End   " : " More..");
    char number[8];
    std::snprintf(number, sizeof number, "%4d", v_.BottomLine);
    s.replace(75, 4, number);
    return s;
  }

  void Type(std::string_view text) { surface_.Type(text); }
  void Press(Key k) { surface_.Press(k); }

  // ---- the driver: called at every key wait ----

  void OnWait() {
    std::string err = watch_.Check();
    if (!err.empty()) Fail(err);
    if (!surface_.script.empty()) return;  // the viewer is still working through the keys

    switch (expect_) {
      case Expect::kFindPrompt:
        if (PromptShown() != Prompt::kFind) Fail("the Find prompt did not appear");
        AnswerFind();
        return;
      case Expect::kHelp:
        if (RowText(con_.screen, 4).substr(35, 8) != "- Help -" ||
            RowText(con_.screen, 22).substr(25, 30) != "- Press any key to exit help -")
          Fail("the help box did not appear");
        CloseHelp();
        return;
      case Expect::kDialog:
        if (PromptShown() != Prompt::kNone) {
          AnswerDialog(PromptShown());
          return;
        }
        if (!dialogStarted_) Fail("P showed no question");
        break;  // the dialog has ended
      case Expect::kKeyLoop:
        break;
    }
    // Back in the key loop, which lays the screen out for a device that changed size, or
    // shows the notice while it is too small.
    if (watch_.DeviceTooSmall()) {
      CheckTooSmallNotice();
      RecoverFromTooSmall();
      return;
    }
    CheckKeyLoop();
    NextUnit();
  }

  // The notice fits the device: rows from row 1 on, nothing past its width, and the way out
  // at its end (cut to the width on a device narrower than those words); where there is
  // room for all of it, the whole text.
  void CheckTooSmallNotice() {
    const size_t cols = static_cast<size_t>(std::min(surface_.cols, kColumns));
    std::string words;  // the notice's rows joined by spaces
    int lastRow = 0;
    for (int row = 1; row <= con_.screen.rows; ++row) {
      std::string text = RowText(con_.screen, row);
      if (text.find_first_not_of(' ', cols) != std::string::npos)
        Fail("the notice runs past column " + std::to_string(cols));
      text.erase(text.find_last_not_of(' ') + 1);
      if (text.empty()) continue;
      if (lastRow != row - 1) Fail("more than the notice on a too-small screen");
      lastRow = row;
      words += (words.empty() ? "" : " ") + text;
    }
    if (!words.ends_with(std::string("Esc quits").substr(0, cols)))
      Fail("the notice does not say how to quit");
    char notice[96];
    std::snprintf(notice, sizeof notice,
                  "folio needs a terminal of at least 80x24 (this one is %dx%d); Esc quits",
                  surface_.cols, surface_.rows);
    if (surface_.rows >= 4 && cols >= 20 && words != notice) Fail("the notice is not whole");
  }

  // Keys are ignored below the minimum size (Esc aside); a roomy size brings the page back.
  void RecoverFromTooSmall() {
    lastUnit_ = "too small: keys, then a roomy size";
    for (int i = Random(3); i > 0; --i) Press(Chance(50) ? Ext(scan::kDown) : Plain('x'));
    if (Chance(30)) {
      const Size& s = kSmallSizes[Random(std::size(kSmallSizes))];
      surface_.Resize(s.rows, s.cols);
    } else {
      const Size& s = kRoomySizes[Random(std::size(kRoomySizes))];
      surface_.Resize(s.rows, s.cols);
    }
    expect_ = Expect::kKeyLoop;
  }

  void CheckKeyLoop() {
    std::string cmd = CommandLine();
    if (cmd != ExpectedCommandLine())
      Fail("the command line is not the key summary between actions\n  expected: [" +
           ExpectedCommandLine() + "]");
    for (int col = 1; col <= kColumns; ++col)
      if (con_.screen.At(col, Rows()).attr != v_.StatusColour)
        Fail("command line column " + std::to_string(col) + " not in the status colour");
    if (surface_.shownCursor.visible) Fail("the cursor shows in the key loop");
    // The watch skips the page while the help may be up; here it certainly is not.
    std::string err = watch_.CheckPage();
    if (!err.empty()) Fail(err);
    if (doc_.line) {
      for (int row = 2; row <= Rows() - 1; ++row) {
        int n = watch_.TopLine() + row - 2;
        std::string want = n <= v_.doc.LastLine ? doc_.line(n) : "";
        want.resize(kColumns, ' ');
        if (RowText(con_.screen, row) != want)
          Fail("row " + std::to_string(row) + " does not show line " + std::to_string(n));
      }
    }
    if (topBeforeResize_ > 0) {
      if (watch_.TopLine() != topBeforeResize_)
        Fail("a resize moved the top line from " + std::to_string(topBeforeResize_) + " to " +
             std::to_string(watch_.TopLine()));
      topBeforeResize_ = 0;
    }
  }

  // ---- units: one command and, for prompts, what the user types into them ----

  void NextUnit() {
    ++unitNumber_;
    if (unitsLeft_-- <= 0) {
      End();
      return;
    }
    expect_ = Expect::kKeyLoop;
    int r = Random(100);
    if (r < 40) {
      static constexpr Key kNav[] = {
          Ext(scan::kDown), Ext(scan::kDown), Ext(scan::kUp),      Ext(scan::kUp), Ext(scan::kPgDn),
          Ext(scan::kPgUp), Ext(scan::kHome), Ext(scan::kEnd),     Plain(' '),     Ext(132),
          Ext(86),          Ext(scan::kAltD), Ext(scan::kCtrlPgUp)};
      Key k = kNav[Random(std::size(kNav))];
      lastUnit_ = "navigation key " + std::to_string(k.code);
      Press(k);
    } else if (r < 48) {
      char d = static_cast<char>('1' + Random(9));
      lastUnit_ = std::string("digit ") + d;
      Press(Plain(static_cast<uint8_t>(d)));
    } else if (r < 56) {
      int n = Random(10);
      lastUnit_ = "Alt-" + std::to_string(n);
      Press(Ext(static_cast<uint8_t>(n == 0 ? scan::kAlt0 : scan::kAlt1 + n - 1)));
    } else if (r < 60) {
      lastUnit_ = "F1";
      Press(Ext(scan::kF1));
      expect_ = Expect::kHelp;
    } else if (r < 68) {
      lastUnit_ = "Find";
      Press(Plain(Chance(50) ? 'f' : 'F'));
      expect_ = Expect::kFindPrompt;
    } else if (r < 72) {
      lastUnit_ = "Repeat";
      Press(Plain(Chance(50) ? 'r' : 'R'));
    } else if (r < 78) {
      StartDialog(Plain(Chance(50) ? 'p' : 'P'));
    } else if (r < 82) {
      bool small = Chance(25);
      const Size& s = small ? kSmallSizes[Random(std::size(kSmallSizes))]
                            : kRoomySizes[Random(std::size(kRoomySizes))];
      lastUnit_ = "resize to " + std::to_string(s.cols) + "x" + std::to_string(s.rows);
      topBeforeResize_ = watch_.TopLine();
      surface_.Resize(s.rows, s.cols);
    } else {
      AnyOtherKey();
    }
  }

  // A key of any code but Esc, which quits; it acts as its code's action says.
  void AnyOtherKey() {
    bool extended = Chance(50);
    uint8_t code;
    do {
      code = static_cast<uint8_t>(extended ? 1 + Random(165) : 1 + Random(255));
    } while (!extended && code == 27);
    Key k = extended ? Ext(code) : Plain(code);
    lastUnit_ = std::string(extended ? "extended" : "plain") + " key " + std::to_string(code);
    switch (KeyAction(UpperCase(code), extended)) {
      case Action::kHelp:
        expect_ = Expect::kHelp;
        break;
      case Action::kFind:
        expect_ = Expect::kFindPrompt;
        break;
      case Action::kPrint:
        StartDialog(k);
        return;
      default:
        break;
    }
    Press(k);
  }

  void CloseHelp() {
    static constexpr Key kClose[] = {Plain('x'), Plain(27),      Ext(scan::kDown),
                                     Plain(' '), Ext(scan::kF1), Plain('f')};
    Press(kClose[Random(std::size(kClose))]);
    expect_ = Expect::kKeyLoop;
  }

  // Find text: a piece of a line of the document (so finds succeed), or random letters; with
  // editing keys, sometimes a resize, and Enter, Esc or an extended key with their codes.
  void AnswerFind() {
    if (Chance(5)) ResizeDuringPrompt();
    int r = Random(100);
    if (r < 50) {
      int line = 1 + Random(std::max<int>(1, v_.doc.LastLine));
      std::string text = watch_.LineAlone(line);
      int from = Random(40);
      int len = 1 + Random(12);
      std::string piece;
      for (char c : text.substr(from, len))
        if (c >= 32 && c < 127) piece += c;
      Type(piece);
    } else if (r < 70) {
      for (int i = Random(30); i > 0; --i)
        Type(std::string(1, static_cast<char>('a' + Random(26))));
    }  // else: the text of the last find stays
    static constexpr Key kEdit[] = {Ext(scan::kLeft), Ext(scan::kRight), Ext(scan::kHome),
                                    Ext(scan::kEnd),  Ext(scan::kDel),   Ext(scan::kIns),
                                    Plain(8)};
    for (int i = Chance(30) ? Random(4) : 0; i > 0; --i) Press(kEdit[Random(std::size(kEdit))]);
    int end = Random(100);
    Press(end < 75 ? Plain(13) : end < 93 ? Plain(27) : end < 97 ? Ext(13) : Ext(27));
    expect_ = Expect::kKeyLoop;
  }

  // ---- the output dialog ----

  void StartDialog(Key p) {
    lastUnit_ = "Print";
    // Each job meets another printer and file system.
    channels_.printerReady = !Chance(15);
    channels_.printerOpens = !Chance(10);
    channels_.failAfter = Chance(10) ? Random(3000) : -1;
    channels_.createFails = Chance(10);
    channels_.closeFails = Chance(5);
    if (surface_.recorder != nullptr) recorder_.Output(channels_);
    channels_.printerJobs.clear();
    Press(p);
    dialogStarted_ = false;
    dialogAnswers_ = 0;
    expect_ = PrintAllowed() ? Expect::kDialog : Expect::kKeyLoop;
  }

  void Noise() {
    for (int i = Chance(20) ? 1 + Random(2) : 0; i > 0; --i)
      Press(kNoise[Random(std::size(kNoise))]);
  }

  void YesNo(int yesPercent) {
    Noise();
    bool yes = Chance(yesPercent);
    Type(Chance(50) ? (yes ? "y" : "n") : (yes ? "Y" : "N"));
  }

  // A prompt is drawn again at once at the new size. Below the minimum the notice takes
  // the keys (only Esc, which quits, does anything), so a roomy size follows at once.
  void ResizeDuringPrompt() {
    if (Chance(20)) {
      const Size& s = kSmallSizes[Random(std::size(kSmallSizes))];
      surface_.Resize(s.rows, s.cols);
    }
    const Size& s = kRoomySizes[Random(std::size(kRoomySizes))];
    surface_.Resize(s.rows, s.cols);
  }

  void AnswerDialog(Prompt prompt) {
    dialogStarted_ = true;
    if (++dialogAnswers_ > 2000) Fail("the dialog does not end");
    if (Chance(3)) ResizeDuringPrompt();
    switch (prompt) {
      case Prompt::kPrinterOrFile: {
        Noise();
        static constexpr std::string_view kAnswers[] = {"p", "P", "f", "F", "\x1b"};
        Type(kAnswers[Random(std::size(kAnswers))]);
        break;
      }
      case Prompt::kRange: {
        Noise();
        static constexpr std::string_view kAnswers[] = {"s", "S", "w", "W", "\x1b"};
        Type(kAnswers[Random(std::size(kAnswers))]);
        break;
      }
      case Prompt::kStyleChars:
      case Prompt::kOverwrite:
        YesNo(60);
        break;
      case Prompt::kPause:
        YesNo(30);
        break;
      case Prompt::kContinue:
        YesNo(85);
        break;
      case Prompt::kEpson:
        YesNo(50);
        // Esc waiting when the job starts cancels it at once (only where it surely starts:
        // otherwise the Esc would reach the key loop and end the program).
        if (channels_.printerOpens && Chance(15)) Type("\x1b");
        break;
      case Prompt::kFileName: {
        static constexpr std::string_view kNames[] = {"A.TXT", "DOC.OUT", "X", "OUTFILE"};
        int r = Random(100);
        if (r < 50) {
          Type(kNames[Random(std::size(kNames))]);
        } else if (r < 60) {
          for (int i = 0; i < 8; ++i) Press(Plain(8));  // an empty name
        }                                               // else the default, OUTFILE
        Press(Chance(85) ? Plain(13) : Plain(27));
        break;
      }
      case Prompt::kPageLength: {
        static constexpr std::string_view kEntries[] = {"66",  "13",  "199", "40",  "5",
                                                        "200", "abc", "$2A", " 12", "-3"};
        int r = Random(100);
        if (r < 70) Type(kEntries[Random(std::size(kEntries))]);
        Press(r >= 90 ? Plain(27) : Plain(13));
        break;
      }
      case Prompt::kNone:
      case Prompt::kFind:
        Fail("unexpected prompt in the output dialog");
    }
  }

  // ---- the end ----

  void End() {
    switch (ending_) {
      case 0:
        lastUnit_ = "Esc";
        Type("\x1b");
        break;
      case 1:
        lastUnit_ = "break";
        surface_.Push(InputEvent::kBreak);
        break;
      default:
        lastUnit_ = "hangup";
        surface_.Push(InputEvent::kHangup);
        break;
    }
  }

  void CheckEnd() {
    static constexpr int kCodes[] = {0, 255, 129};
    EXPECT_EQ(exitCode_, kCodes[ending_]) << doc_.name << " ended by " << lastUnit_;
    if (ending_ == 0) {
      for (int i = 0; i < con_.screen.CellCount(); ++i) {
        ASSERT_EQ(surface_.shown.cells[i].ch, ' ') << doc_.name << ": screen not blank at exit";
      }
      EXPECT_TRUE(surface_.shownCursor.visible);
      EXPECT_EQ(surface_.shownCursor.col, 1);
      EXPECT_EQ(surface_.shownCursor.row, 1);
    }
    EXPECT_FALSE(channels_.open) << doc_.name << ": an output job was left open";
  }

  const Document& doc_;
  unsigned seed_;
  std::mt19937 rng_;
  DocumentBlock block_{};
  WatchedSurface surface_;
  Console con_;
  ViewerState v_;
  MemoryChannels channels_;
  ViewerWatch watch_;
  FrameRecorder recorder_;
  TerminalReplay replay_{std::getenv("FOLIO_FRAMES_TERMINAL") != nullptr &&
                         std::strcmp(std::getenv("FOLIO_FRAMES_TERMINAL"), "bytes") == 0};

  Expect expect_ = Expect::kKeyLoop;
  int unitsLeft_ = 0;
  int unitNumber_ = 0;
  int ending_ = 0;
  int exitCode_ = -1;
  int topBeforeResize_ = 0;
  bool dialogStarted_ = false;
  int dialogAnswers_ = 0;
  std::string lastUnit_ = "start";
};

// ---- the documents ----

std::string Base36(int n) {
  std::string s;
  do {
    s.insert(s.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
    n /= 36;
  } while (n > 0);
  return s;
}

std::string Encoded(std::string_view source) {
  EncodeResult r = EncodeDocument(source, EncodeOptions{false, true});
  for (const Diagnostic& d : r.diagnostics)
    EXPECT_NE(d.severity, Diagnostic::Severity::kError) << FormatDiagnostic("source", d);
  return r.text;
}

std::string GuideText() {
  std::ifstream in(FOLIO_GUIDE_SOURCE, std::ios::binary);
  std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_FALSE(source.empty()) << "cannot read " << FOLIO_GUIDE_SOURCE;
  return Encoded(source);
}

// 6,900 short lines: line n is n in base 36, so every row can be checked on its own.
Document LongPlain(int rows) {
  Document d{"long plain document, " + std::to_string(rows) + " rows", "#Long plain document\r",
             rows};
  for (int n = 1; n <= 6900; ++n) d.text += Base36(n) + "\r";
  d.line = Base36;
  return d;
}

// Markup of every kind through the encoder: picks, links to anchors, styles, TABs.
std::string MarkupSource() {
  std::string s = "fMarkup, links and TABs\n  {u}Menu{/u}\n";
  for (int i = 1; i <= 9; ++i)
    s += "  [" + std::to_string(i) + "{link s" + std::to_string(i) + "}] section " +
         std::to_string(i) + "\t{b}bold{/b}\t{i}italic{/i}\n";
  for (int i = 1; i <= 9; ++i) {
    s += "\n{#s" + std::to_string(i) + "}{b}Section " + std::to_string(i) + "{/b}\n";
    for (int k = 0; k < 12 + 7 * i; ++k)
      s += "\tline " + std::to_string(k) + " of {u}section{/u} " + std::to_string(i) +
           (k % 5 == 0 ? " see [" + std::to_string(1 + k % 9) + "{link s" +
                             std::to_string(1 + (k + i) % 9) + "}]"
                       : std::string()) +
           "\n";
  }
  return s;
}

// What the encoder would refuse but a block may hold: lines wider than the screen, TABs
// past column 80, styles open across lines, links to nowhere, without digits, right after
// each other and at the very end, and no final CR.
std::string RoughText() {
  const std::string link = "\x0f", boldOn = "\x06", boldOff = "\x05", underOn = "\x03";
  const std::string italicOn = "\x10", italicOff = "\x11";
  std::string s = "pRough " + boldOn + "document\r";
  s += std::string(120, 'W') + "\r";
  s += std::string(11, '\t') + "past eighty\r";
  s += boldOn + "bold to the next line\r still bold" + boldOff + " plain\r";
  s += "links: 1" + link + "0 zero 2" + link + "99999 far 3" + link + " bare 4" + link + link +
       "5 double 5" + underOn + link + "7 styled\r";
  s += "digits 123 next to a marker" + link + "12345678 long\r";
  for (int i = 0; i < 60; ++i)
    s += "row " + std::to_string(i) + "\t" + italicOn + "italic" + italicOff + "\t" +
         std::string(i, 'x') + "\r";
  s += "last line without its end " + link;
  return s;
}

std::string Lines(int n, std::string_view title) {
  std::string s(title);
  if (!title.empty()) s += "\r";
  for (int i = 1; i <= n; ++i) s += "L" + std::to_string(i) + "\r";
  return s;
}

std::string LineName(int n) { return "L" + std::to_string(n); }

struct Case {
  Document doc;
  std::vector<unsigned> seeds;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case>* cases = [] {
    std::string guide = GuideText();
    auto* c = new std::vector<Case>;
    c->push_back({{"guide", guide, 25}, {1, 2, 3}});
    c->push_back({{"guide, 50 rows, monochrome", guide, 50, false}, {4}});
    c->push_back({LongPlain(25), {5, 6}});
    c->push_back({LongPlain(43), {7}});
    c->push_back({{"markup and links", Encoded(MarkupSource()), 25}, {8, 9, 10}});
    c->push_back({{"rough block", RoughText(), 24}, {11, 12}});
    c->push_back({{"empty", "", 25}, {13}});
    c->push_back({{"title only", "#Only a title", 25}, {14}});
    c->push_back({{"one page exactly", Lines(23, "fOne page"), 25, true, LineName}, {15}});
    c->push_back({{"one line past a page", Lines(23, ""), 24, true, LineName}, {16}});
    return c;
  }();
  return *cases;
}

constexpr int kUnitsPerRun = 1500;

class SoakTest : public ::testing::TestWithParam<size_t> {};

TEST_P(SoakTest, RandomKeyStreamsKeepEveryInvariant) {
  const Case& c = Cases()[GetParam()];
  for (unsigned seed : c.seeds) {
    SCOPED_TRACE(c.doc.name + ", seed " + std::to_string(seed));
    auto soak = std::make_unique<Soak>(c.doc, seed);
    soak->Run(kUnitsPerRun);
    if (HasFailure()) return;
  }
}

// One test per document, so that they run side by side.
INSTANTIATE_TEST_SUITE_P(Documents, SoakTest, ::testing::Range<size_t>(0, 10),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                           std::string name;
                           for (char ch : Cases()[param.param].doc.name)
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

}  // namespace
}  // namespace folio::testing
