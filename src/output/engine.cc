// The output engine: the character translation for printer and file, page headers, page
// breaks with the optional pause, the trailing line ends, Esc and the file's write errors.
#include "output/engine.h"

#include <cstdio>

#include "output/channels.h"
#include "viewer/dialog.h"
#include "viewer/display.h"

namespace folio {
namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kFormFeed = 12;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kTabSpaces = "        ";
// Lines a finished printout is filled up to after its last header, whatever the page length.
constexpr int kLastPageLines = 60;

bool Put(ViewerState& v, std::string_view bytes) {
  return v.channels != nullptr && v.channels->Write(bytes);
}

bool PutByte(ViewerState& v, uint8_t b) {
  char c = static_cast<char>(b);
  return Put(v, std::string_view(&c, 1));
}

void Bell(ViewerState& v) { ConsoleWrite(*v.con, char{7}); }

}  // namespace

void SendPrinterCode(ViewerState& v, std::string_view code) {
  if (v.doc.EpsonCodes == 0) {
    v.doc.OutputIoError = 0;
    return;
  }
  char bytes[3] = {static_cast<char>(kEsc)};
  size_t n = 1;
  for (char c : code)
    if (n < sizeof bytes) bytes[n++] = c;
  v.doc.OutputIoError = !Put(v, std::string_view(bytes, n));
}

void OutputChar(ViewerState& v, uint8_t c) {
  bool ok = true;
  if (!v.output.OutputToFile) {
    switch (c) {
      case 3:
        SendPrinterCode(v, std::string_view("-\x01", 2));
        return;
      case 4:
        SendPrinterCode(v, std::string_view("-\x00", 2));
        return;
      case 6:
        SendPrinterCode(v, "E");
        return;
      case 5:
        SendPrinterCode(v, "F");
        return;
      case 16:
        SendPrinterCode(v, "4");  // the digit as text
        return;
      case 17:
        SendPrinterCode(v, "5");
        return;
      case kCR:
        ok = Put(v, kLineEnd);
        break;
      case kTab:
        ok = Put(v, kTabSpaces);
        break;
      default:
        ok = PutByte(v, c);
        break;
    }
  } else if (c == kCR) {
    ok = Put(v, kLineEnd);
  } else if (c == kTab) {
    ok = Put(v, kTabSpaces);
  } else if (!IsStyleCode(c) || v.doc.StyleCharsToFile != 0) {
    ok = PutByte(v, c);
  }
  v.doc.OutputIoError = !ok;
}

void PageHeader(ViewerState& v) {
  char line[80];
  int n = std::snprintf(line, sizeof line, "%73u.", static_cast<unsigned>(v.PageNumber));
  Put(v, std::string_view(line, static_cast<size_t>(n)));
  for (int i = 0; i < 6; ++i) Put(v, kLineEnd);
}

void RunOutput(ViewerState& v) {
  Console& con = *v.con;
  const Document& doc = v.doc;
  const bool toFile = v.output.OutputToFile;
  const int rangeEnd = v.output.RangeEnd;
  const int fullPage = v.PageLength - 12;
  int lineCount = 0;
  bool midLine = false;
  bool stopped = false;
  bool reported = false;
  v.PageNumber = 1;

  // A failed write to the file ends the job with the message; the printer ignores them.
  auto fileWriteFailed = [&] {
    if (!toFile || v.doc.OutputIoError == 0) return false;
    Bell(v);
    ShowMessage(v, "Out of disk space");
    reported = true;
    return true;
  };

  if (!toFile) PageHeader(v);
  int p = v.output.RangeStart;
  while (p <= rangeEnd) {
    if (KeyAvailable(con) && ReadKeyByte(con) == kEsc) {
      DrawCommandLine(v);
      stopped = true;
      break;
    }
    if (lineCount == fullPage && !midLine) {
      if (!toFile) PutByte(v, kFormFeed);
      ++v.PageNumber;
      if (v.output.PauseEachPage) {
        if (!AskYesNo(v, "Continue with next page")) {
          stopped = true;
          break;
        }
        ShowPrinting(v);
      }
      if (!toFile) PageHeader(v);
      lineCount = 0;
    }
    if (doc.Text(p) == kLinkMarker) {
      // The marker and the line number after it stay hidden; style codes between them
      // still count.
      ++p;
      while (p <= rangeEnd && IsStyleCode(doc.Text(p))) {
        OutputChar(v, doc.Text(p));
        if (fileWriteFailed()) break;
        ++p;
      }
      if (reported) {
        stopped = true;
        break;
      }
      while (p <= rangeEnd && IsDigit(doc.Text(p))) ++p;
      if (p > rangeEnd) break;
    }
    uint8_t c = doc.Text(p);
    OutputChar(v, c);
    if (fileWriteFailed()) {
      stopped = true;
      break;
    }
    midLine = c != kCR;
    if (c == kCR) ++lineCount;
    ++p;
  }
  if (!stopped && !toFile)
    for (int i = lineCount; i < kLastPageLines; ++i) Put(v, kLineEnd);
  // With a buffer, the end of the job is where a small file's data is written: a failure
  // there is as much a lost write as any other.
  bool closed = v.channels != nullptr && v.channels->Close();
  if (toFile && !closed && !reported) {
    Bell(v);
    ShowMessage(v, "Out of disk space");
  }
}

}  // namespace folio
