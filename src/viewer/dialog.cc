// The output dialog: the questions that set up a printer or file job, the page-length
// field, the range of the visible page, opening the channel, and the shared Yes/No
// question and printing banner.
#include "viewer/dialog.h"

#include <cstdio>
#include <optional>

#include "output/channels.h"
#include "output/engine.h"
#include "viewer/actions.h"
#include "viewer/display.h"
#include "viewer/editor.h"
#include "viewer/number.h"

namespace folio {
namespace {

// The file name's field runs from just after its prompt to the end of the command line: a
// path rarely fits fewer cells.
constexpr std::string_view kFilePrompt = "Send to file: ";
constexpr int kFileField = static_cast<int>(kFilePrompt.size()) + 1;
constexpr int kFileNameLength = kColumns + 1 - kFileField;

int Rows(const ViewerState& v) { return v.con->ScreenRows; }

void Say(ViewerState& v, std::string_view text) {
  WriteAt(*v.con, 1, Rows(v), kQuestionAttr, text);
}

// Reads raw key bytes until one, with a..z upper-cased, is among `keys`. An extended key
// (a 0, then its scan code) is dropped whole: its scan code is not a letter the user typed,
// so Down never answers 'P' nor Del 'S'.
uint8_t ReadAnswer(ViewerState& v, std::string_view keys) {
  for (;;) {
    uint8_t b = ReadKeyByte(*v.con);
    if (b == 0) {
      ReadKeyByte(*v.con);
      continue;
    }
    b = UpperCase(b);
    if (keys.find(static_cast<char>(b)) != std::string_view::npos) return b;
  }
}

// Asks `question` on the command line and reads the answer among `keys`; the plain command
// line comes back unless the answer is Esc.
uint8_t Ask(ViewerState& v, std::string_view question, std::string_view keys) {
  Say(v, question);
  uint8_t answer = ReadAnswer(v, keys);
  if (answer != kEsc) DrawCommandLine(v);
  return answer;
}

// The screen-only range: from the start of the top text row's line to the end of the bottom
// row's. When the bottom row is past the last line (blank rows) or shows it, the range ends
// where the last line shown ends, which is DocEnd.
void VisiblePageRange(ViewerState& v) {
  const Document& d = v.doc;
  int last = d.LastLine;
  int bottom = v.BottomLine;
  int top = bottom - (Rows(v) - 3);
  if (top < 1) top = 1;
  if (last == 0 || top > last) {
    // Nothing of the text is on the rows: an empty range.
    v.output.RangeStart = static_cast<int32_t>(d.DocEnd + 1);
    v.output.RangeEnd = d.DocEnd;
    return;
  }
  v.output.RangeStart = d.LineTable[top];
  v.output.RangeEnd = bottom >= last ? d.DocEnd : static_cast<int32_t>(d.LineTable[bottom + 1] - 1);
}

// Asks for the printer's page length until an accepted one (13..199) is entered; false when
// the field is left with Esc.
bool AskPageLength(ViewerState& v) {
  Say(v, "Printing page length:  ");
  for (;;) {
    char text[4];
    int n = std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(v.PageLength));
    int accepted = 0;
    String255 entry =
        EditLine(v, 24, Rows(v), std::string_view(text, static_cast<size_t>(n)), 5, &accepted);
    if (accepted == 0) return false;
    std::optional<int32_t> value = ParseNumber(entry);
    if (!value) {
      v.PageLength = 66;
    } else if (*value >= 0 && *value <= 255) {
      v.PageLength = static_cast<uint8_t>(*value);
    }
    if (value && *value >= 13 && *value <= 199) return true;
  }
}

void PrinterJob(ViewerState& v) {
  if (!PrinterReady(v)) {
    Bell(*v.con);
    ShowMessage(v, kPrinterNotReady);
    return;
  }
  if (!v.doc.ScreenOnly) {
    if (!AskPageLength(v)) return;
    DrawCommandLine(v);
    v.output.PauseEachPage = AskYesNo(v, "Pause after each page");
  }
  v.doc.EpsonCodes = AskYesNo(v, "Send standard Epson printer codes");
  // A printer that answered ready can still refuse the job; then nothing is shown as printed.
  if (!v.channels->OpenPrinter()) {
    Bell(*v.con);
    ShowMessage(v, kPrinterNotReady);
    return;
  }
  ShowPrinting(v);
  RunOutputJob(v);
}

void FileJob(ViewerState& v) {
  v.doc.StyleCharsToFile = AskYesNo(v, "Send special style characters to file");
  Say(v, kFilePrompt);
  int accepted = 0;
  String255 name = EditLine(v, kFileField, Rows(v), "OUTFILE", kFileNameLength, &accepted);
  if (accepted == 0) return;
  DrawCommandLine(v);
  OutputChannels* ch = v.channels;
  if (ch != nullptr && ch->FileExists(name) && !AskYesNo(v, "File already exists.  Overwrite"))
    return;
  if (ch == nullptr || !ch->CreateFile(name)) {
    ShowMessage(v, "File not found");
    return;
  }
  Say(v, "  SENDING TO FILE ");
  RunOutputJob(v);
}

}  // namespace

bool AskYesNo(ViewerState& v, std::string_view question) {
  String255 s(question);
  s.Append(" ? (Y/N) ");
  return Ask(v, s, "YN") == 'Y';
}

void ShowPrinting(ViewerState& v) { Say(v, "  PRINTING (press Esc to cancel)  "); }

bool PrinterReady(ViewerState& v) { return v.channels != nullptr && v.channels->PrinterReady(); }

void RunOutputJob(ViewerState& v) {
  OutputPrompts prompts;
  prompts.context = &v;
  prompts.askYesNo = [](void* c, std::string_view q) {
    return AskYesNo(*static_cast<ViewerState*>(c), q);
  };
  prompts.showPrinting = [](void* c) { ShowPrinting(*static_cast<ViewerState*>(c)); };
  prompts.showMessage = [](void* c, std::string_view m) {
    ShowMessage(*static_cast<ViewerState*>(c), m);
  };
  prompts.drawCommandLine = [](void* c) { DrawCommandLine(*static_cast<ViewerState*>(c)); };
  OutputJob job{v.con, v.doc, v.channels, v.output, v.PageLength, v.PageNumber, prompts};
  RunOutput(job);
}

void OutputDialog(ViewerState& v) {
  const Document& d = v.doc;
  v.output.RangeStart = d.TextStart;
  v.output.RangeEnd = d.DocEnd;
  v.output.PauseEachPage = false;

  if (d.FileAllowed == 1) {
    uint8_t answer = Ask(v, "Send to <P>rinter or <F>ile ? ",
                         "\x1b"
                         "FP");
    if (answer == kEsc) return;
    v.output.OutputToFile = answer == 'F';
  } else {
    v.output.OutputToFile = false;
  }

  uint8_t range = Ask(v, "<S>creen only or <W>hole manuscript ? ",
                      "\x1b"
                      "SW");
  if (range == kEsc) return;
  v.doc.ScreenOnly = range == 'S';
  if (v.doc.ScreenOnly) VisiblePageRange(v);

  if (v.output.OutputToFile) {
    FileJob(v);
  } else {
    PrinterJob(v);
  }
}

}  // namespace folio
