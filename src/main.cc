// The reader: the viewer on the controlling terminal, with the embedded document.
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include "output/posix/linux_channels.h"
#include "start.h"
#include "terminal/signals.h"
#include "terminal/terminal_surface.h"

namespace {

// The terminal, a large record kept out of main's stack frame.
folio::TerminalSurface g_terminal;

// The reader on a Linux terminal: SIGPIPE is ignored for the text into a pipe, and the
// channels come with a fatal signal's clean-up of an export's temporary file.
struct TerminalHost final : folio::ReaderHost {
  TerminalHost() {
    helpShown =
        "Shows the document this program carries, page by page, on a terminal of at\n"
        "least 80 columns and 24 rows. Into a pipe or a file it writes the document as\n"
        "plain text instead (when the document may go to a file): ";
    helpPrinter =
        "FOLIO_PRINTER says where printing goes: unset, /dev/lp0; a path, a printer\n"
        "device or a file each job is appended to; '|command', a shell command that\n"
        "takes each job on its standard input (FOLIO_PRINTER='|lp -o raw').\n";
    screenName = "terminal";
  }

  bool OutputIsScreen() override { return isatty(STDOUT_FILENO); }
  int TextOutput() override {
    signal(SIGPIPE, SIG_IGN);
    return STDOUT_FILENO;
  }
  bool ReaderGone(int error) override { return error == EPIPE; }

  bool OpenScreen(std::string* err) override { return g_terminal.Open("/dev/tty", nullptr, err); }
  folio::Surface* Screen() override { return &g_terminal; }
  int ScreenRows() override { return g_terminal.TerminalRows(); }
  void FinishScreen() override { g_terminal.Finish(); }
  std::unique_ptr<folio::OutputChannels> MakeChannels() override {
    // A fatal signal (a crash, SIGQUIT) takes no export's temporary file with it.
    folio::SetFatalCleanup(folio::RemovePendingReplacement);
    return std::make_unique<folio::LinuxChannels>();
  }
};

// Whether the locale the environment asks for (LC_ALL, LC_CTYPE, LANG, the first one set)
// is a UTF-8 one.
bool NamesUtf8Locale() {
  const char* name = nullptr;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(var);
    if (name != nullptr && *name != '\0') break;
  }
  if (name == nullptr) return false;
  std::string lower;
  for (const char* c = name; *c != '\0'; ++c)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the character set (is the output UTF-8?) and the language of system error texts
  // come from the locale; loading just these two keeps a dozen files out of the start.
  // A UTF-8 locale that is not installed (or that a packed reader cannot load where it
  // runs) still means a UTF-8 terminal: the built-in UTF-8 locale stands in for it.
  if (std::setlocale(LC_CTYPE, "") == nullptr && NamesUtf8Locale()) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  std::setlocale(LC_MESSAGES, "");
  TerminalHost host;
  return folio::RunReader(argc, argv, host);
}
