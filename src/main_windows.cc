// The reader on Windows: the viewer in the console window, with the embedded document.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "console_windows/console_surface.h"
#include "output/windows/windows_channels.h"
#include "start.h"

namespace {

// The console, a large record kept out of main's stack frame.
folio::ConsoleSurface g_surface;

// The reader in a Windows console window. Into a pipe or a file the document goes byte for
// byte (a line feed stays a line feed).
struct ConsoleHost final : folio::ReaderHost {
  ConsoleHost() {
    helpShown =
        "Shows the document this program carries, page by page, in a console window of\n"
        "at least 80 columns and 24 rows. Into a pipe or a file it writes the document\n"
        "as plain text instead (when the document may go to a file): ";
    helpPrinter =
        "FOLIO_PRINTER says where printing goes: unset, PRN; a printer port (LPT1), a\n"
        "shared printer (\\\\server\\name) or a file each job is appended to; '|command',\n"
        "a command that takes each job on its standard input.\n";
    screenName = "console window";
  }

  bool OutputIsScreen() override {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  }
  int TextOutput() override {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    return _fileno(stdout);
  }
  // A pipe whose reader went away fails with EINVAL as well.
  bool ReaderGone(int error) override { return error == EPIPE || error == EINVAL; }

  bool OpenScreen(std::string* err) override { return g_surface.Open(err); }
  folio::Surface* Screen() override { return &g_surface; }
  int ScreenRows() override { return g_surface.ConsoleRows(); }
  void FinishScreen() override { g_surface.Finish(); }
  std::unique_ptr<folio::OutputChannels> MakeChannels() override {
    return std::make_unique<folio::WindowsChannels>();
  }
};

}  // namespace

int main(int argc, char** argv) {
  ConsoleHost host;
  return folio::RunReader(argc, argv, host);
}
