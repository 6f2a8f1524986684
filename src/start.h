// The reader's start-up, the same on every host: the command line, the check of the
// document, the document as text into a pipe or a file, and the viewer on the screen, with
// their messages and exit codes. Each host's entry (main.cc, main_windows.cc) supplies its
// screen, its output channels and the words that name them.
#pragma once

#include <memory>
#include <string>

#include "output/channels.h"
#include "screen/surface.h"

namespace folio {

/// What the start-up asks of the host it runs on.
struct ReaderHost {
  virtual ~ReaderHost() = default;

  /// --help's first paragraph up to the program's name in its example: where the document
  /// is shown, and that it goes into a pipe or a file as text.
  const char* helpShown = "";
  /// --help's last paragraph: what FOLIO_PRINTER names on this host.
  const char* helpPrinter = "";
  /// The screen as the size message calls it ("terminal").
  const char* screenName = "";

  /// Whether standard output is the screen; otherwise the document goes there as text.
  virtual bool OutputIsScreen() = 0;
  /// Standard output made ready for the document's bytes, as a file descriptor.
  virtual int TextOutput() = 0;
  /// Whether `error`, from writing the text, says that the reader of the pipe went away.
  virtual bool ReaderGone(int error) = 0;

  /// Opens the screen; false with the reason in `err`.
  virtual bool OpenScreen(std::string* err) = 0;
  virtual Surface* Screen() = 0;
  /// The rows of the device (Surface::Rows stops at the cell screen's maximum).
  virtual int ScreenRows() = 0;
  /// Gives the screen back as it was found.
  virtual void FinishScreen() = 0;
  /// The printer and file channels for the viewer, made once the screen is open.
  virtual std::unique_ptr<OutputChannels> MakeChannels() = 0;
};

/// The reader started with `argc` and `argv` on `host`; returns the exit code.
int RunReader(int argc, char** argv, ReaderHost& host);

}  // namespace folio
