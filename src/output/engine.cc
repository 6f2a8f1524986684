// The output engine: the character translation for printer and file, page headers, page
// breaks with the optional pause, the trailing line ends, Esc, and the job's failures.
#include "output/engine.h"

#include <cstdio>

#include "document/cp437.h"
#include "output/channels.h"

namespace folio {
namespace {

constexpr uint8_t kFormFeed = 12;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kTabSpaces = "        ";
static_assert(kTabSpaces.size() == kTabColumns);
// Lines a finished printout is filled up to after its last header, whatever the page length.
constexpr int kLastPageLines = 60;

// Writes to the open job; once a write has failed or the job was cancelled, nothing more is
// written.
bool Put(OutputJob& v, std::string_view bytes) {
  OutputSettings& o = v.output;
  if (o.WriteFailed || o.Cancelled) return false;
  if (v.channels != nullptr && v.channels->Write(bytes)) return true;
  if (!o.Cancelled) o.WriteFailed = true;
  return false;
}

bool PutByte(OutputJob& v, uint8_t b) {
  char c = static_cast<char>(b);
  return Put(v, std::string_view(&c, 1));
}

// A character of the export file: the UTF-8 form of the glyph the screen shows for it.
bool PutGlyph(OutputJob& v, uint8_t c) {
  if (c >= 32 && c < 127) return PutByte(v, c);
  char utf8[4];
  const int n = EncodeUtf8(Cp437ToUnicode(c), utf8);
  return Put(v, std::string_view(utf8, static_cast<size_t>(n)));
}

// Whether the key waiting, if any, is Esc. Any other key is taken and dropped, an extended
// key with both its bytes.
bool EscWaiting(Console& con) {
  if (!KeyAvailable(con)) return false;
  uint8_t b = ReadKeyByte(con);
  if (b == 0) {
    ReadKeyByte(con);
    return false;
  }
  return b == kEsc;
}

// The channel's question while a printer job waits for the printer or its command: Esc
// cancels the job; a signal that ends the reader ends it from inside the key test.
bool KeepWaiting(void* job) {
  OutputJob& v = *static_cast<OutputJob*>(job);
  if (!EscWaiting(*v.con)) return true;
  v.output.Cancelled = true;
  v.prompts.drawCommandLine(v.prompts.context);
  return false;
}

// With EpsonCodes set, writes ESC followed by `code`; otherwise nothing.
void SendPrinterCode(OutputJob& v, std::string_view code) {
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

// Writes one document character, translated for the channel: the printer gets the
// document's byte, CR LF and printer codes; a file the UTF-8 form of the character's glyph,
// the channel's line ends and, when kept, the style codes' own bytes. Sets OutputIoError.
void OutputChar(OutputJob& v, uint8_t c) {
  bool ok = true;
  if (!v.output.OutputToFile) {
    switch (c) {
      case kUnderlineOn:
        SendPrinterCode(v, std::string_view("-\x01", 2));
        return;
      case kUnderlineOff:
        SendPrinterCode(v, std::string_view("-\x00", 2));
        return;
      case kBoldOn:
        SendPrinterCode(v, "E");
        return;
      case kBoldOff:
        SendPrinterCode(v, "F");
        return;
      case kItalicOn:
        SendPrinterCode(v, "4");  // the digit as text
        return;
      case kItalicOff:
        SendPrinterCode(v, "5");
        return;
      case kCR:
        ok = Put(v, kLineEnd);
        break;
      case kTab:
        ok = Put(v, kTabSpaces);
        break;
      default:
        ok = PutByte(v, c);  // the printer takes the document's own bytes
        break;
    }
  } else if (c == kCR) {
    ok = Put(v, v.channels != nullptr ? v.channels->FileLineEnd() : "\n");
  } else if (c == kTab) {
    ok = Put(v, kTabSpaces);
  } else if (IsStyleCode(c)) {
    // Kept style characters stay their control bytes, so that the file packs again.
    if (v.doc.StyleCharsToFile != 0) ok = PutByte(v, c);
  } else {
    ok = PutGlyph(v, c);
  }
  v.doc.OutputIoError = !ok;
}

// Writes the page header: PageNumber right-aligned in 73 columns, a period, six line ends.
void PageHeader(OutputJob& v) {
  char line[80];
  int n = std::snprintf(line, sizeof line, "%73u.", static_cast<unsigned>(v.PageNumber));
  Put(v, std::string_view(line, static_cast<size_t>(n)));
  for (int i = 0; i < 6; ++i) Put(v, kLineEnd);
}

// Passes over the links at `*p`: each marker, the style codes right after it (written, as
// they switch styles) and its digits. False when a write failed.
bool SkipLinks(OutputJob& v, int* p, int rangeEnd) {
  const Document& doc = v.doc;
  while (*p <= rangeEnd && doc.Text(*p) == kLinkMarker) {
    const LinkSpan link = PassLink(doc, *p, rangeEnd);
    for (int q = *p + 1; q < link.styles; ++q) {
      OutputChar(v, doc.Text(q));
      if (v.doc.OutputIoError != 0) return false;
    }
    *p = link.end;
  }
  return true;
}

// The page break: a form feed and the next header for the printer, with the optional
// pause between them. False when No was answered to the pause.
bool NextPage(OutputJob& v) {
  const bool toFile = v.output.OutputToFile;
  if (!toFile) PutByte(v, kFormFeed);
  ++v.PageNumber;
  if (v.output.PauseEachPage) {
    // The question replaces the printing banner whole.
    v.prompts.drawCommandLine(v.prompts.context);
    if (!v.prompts.askYesNo(v.prompts.context, "Continue with next page")) return false;
    v.prompts.showPrinting(v.prompts.context);
  }
  if (!toFile) PageHeader(v);
  return true;
}

// What the user learns at the end of a job: a failed export as "Out of disk space", a
// failed printer job (a write, or a command that did not succeed) as the printer's message.
// A job the user cancelled is not reported.
void ReportJob(OutputJob& v, bool closed) {
  const OutputSettings& o = v.output;
  if (o.Cancelled || (closed && !o.WriteFailed)) return;
  Bell(*v.con);
  // The message replaces the job's banner whole, on the plain command line.
  v.prompts.drawCommandLine(v.prompts.context);
  v.prompts.showMessage(v.prompts.context, o.OutputToFile ? kOutOfDiskSpace : kPrinterNotReady);
}

}  // namespace

void RunOutput(OutputJob& v) {
  const Document& doc = v.doc;
  OutputSettings& o = v.output;
  const bool toFile = o.OutputToFile;
  const int rangeEnd = o.RangeEnd;
  const int fullPage = v.PageLength - 12;
  int lineCount = 0;
  bool midLine = false;
  bool stopped = false;
  v.PageNumber = 1;
  o.WriteFailed = false;
  o.Cancelled = false;
  if (v.channels != nullptr) {
    v.channels->keepWaiting = KeepWaiting;
    v.channels->waitContext = &v;
  }

  if (!toFile) {
    const char pageLength[3] = {static_cast<char>(kEsc), 'C', static_cast<char>(v.PageLength)};
    Put(v, std::string_view(pageLength, 3));
    PageHeader(v);
  }
  int p = o.RangeStart;
  while (p <= rangeEnd && !o.WriteFailed && !o.Cancelled) {
    if (EscWaiting(*v.con)) {
      v.prompts.drawCommandLine(v.prompts.context);
      o.Cancelled = true;
      break;
    }
    if (lineCount == fullPage && !midLine) {
      if (!NextPage(v)) {
        stopped = true;
        break;
      }
      lineCount = 0;
    }
    // Link markers and their digits stay hidden; style codes after a marker still count.
    if (!SkipLinks(v, &p, rangeEnd) || p > rangeEnd) break;
    uint8_t c = doc.Text(p);
    const CodePage::Role role = doc.page.role[c];
    if (role == CodePage::kNarrow || role == CodePage::kLead) {
      // An extended document's own character goes to the printer and the file as UTF-8.
      char utf8[4];
      int bytes = 1;
      const int n = CharUtf8(doc, p, utf8, &bytes);
      v.doc.OutputIoError = !Put(v, std::string_view(utf8, static_cast<size_t>(n)));
      midLine = true;
      p += bytes;
      continue;
    }
    OutputChar(v, c);
    midLine = c != kCR;
    if (c == kCR) ++lineCount;
    ++p;
  }
  // A failed export is shown as soon as it happens, before the job is closed.
  bool reported = false;
  if (toFile && o.WriteFailed) {
    ReportJob(v, false);
    reported = true;
  }
  if (!stopped && !o.WriteFailed && !o.Cancelled && !toFile)
    for (int i = lineCount; i < kLastPageLines; ++i) Put(v, kLineEnd);
  // The end of the job is where a small file's data is written and where a printer
  // command's exit is learnt: a failure there is as much a failed job as any other.
  bool closed = v.channels != nullptr && v.channels->Close();
  if (!reported) ReportJob(v, closed);
  // The job is gone: the channel must not call back into it.
  if (v.channels != nullptr) {
    v.channels->keepWaiting = nullptr;
    v.channels->waitContext = nullptr;
  }
}

}  // namespace folio
