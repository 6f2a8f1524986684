// The output engine: writes the chosen range of the document to the open printer job or
// file, paginated with headers and printer codes for the printer, plain for a file.
#pragma once

#include <cstdint>
#include <string_view>

#include "document/block.h"
#include "screen/console.h"

namespace folio {

struct OutputChannels;  // output/channels.h: the printer and the file system

/// The answers an output job is run with, and how the running job stands.
struct OutputSettings {
  bool OutputToFile = false;
  bool PauseEachPage = false;
  int32_t RangeStart = 1;
  int32_t RangeEnd = 1;
  bool WriteFailed = false;  ///< a write of the running job failed; nothing more is written
  bool Cancelled = false;    ///< the user cancelled the running job with Esc
};

/// The command line the engine reports on, supplied by the screen that started the job;
/// each function is called with `context`.
struct OutputPrompts {
  void* context = nullptr;
  /// Asks `question` + " ? (Y/N) "; true for Y.
  bool (*askYesNo)(void* context, std::string_view question) = nullptr;
  /// Puts the printing banner back after a question.
  void (*showPrinting)(void* context) = nullptr;
  /// Shows a message for a while, then the command line.
  void (*showMessage)(void* context, std::string_view message) = nullptr;
  /// Redraws the command line.
  void (*drawCommandLine)(void* context) = nullptr;
};

/// One job: the document and the channel it goes to, the answers, the printer's page
/// length, the page number the engine counts in, and the command line.
struct OutputJob {
  Console* con;
  Document& doc;
  OutputChannels* channels;  ///< may be null: nothing can be written
  OutputSettings& output;
  uint8_t PageLength;
  uint16_t& PageNumber;
  OutputPrompts prompts;
};

/// What a failed job shows: the printer's message, and the export's.
inline constexpr std::string_view kPrinterNotReady = "   PRINTER NOT READY   ";
inline constexpr std::string_view kOutOfDiskSpace = "Out of disk space";

/// Writes DocText[RangeStart..RangeEnd] to the open job as `v.output` says (a printer job
/// starts with the page-length sequence), watching for Esc between characters and while the
/// printer makes the job wait, and closes the job on every way out. A failed job is shown
/// with the bell and a message; one the user cancelled is not.
void RunOutput(OutputJob& v);

}  // namespace folio
