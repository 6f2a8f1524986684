// The reader: the viewer on the controlling terminal, with the embedded document.
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "document/block.h"
#include "output/plain_text.h"
#include "output/posix/linux_channels.h"
#include "screen/console.h"
#include "terminal/signals.h"
#include "terminal/terminal_surface.h"
#include "viewer/actions.h"
#include "viewer/display.h"
#include "viewer/viewer_state.h"

namespace {

// The viewer's layout needs 80 columns and rows 1..24 (the help box and its shadow end on
// row 23, the command line is the last row).
constexpr int kNeedColumns = folio::kColumns;
constexpr int kNeedRows = folio::kMinRows;

// Large records, kept out of main's stack frame.
folio::TerminalSurface g_terminal;
folio::Console g_console;
folio::ViewerState g_viewer;

// The program's name in its messages: as it was started, so that a packed reader speaks
// as itself ("./handbook: ...").
std::string_view g_name = "folio";

// One line on standard error: the program's name, then the message.
[[gnu::format(printf, 1, 2)]] void Complain(const char* format, ...) {
  std::fprintf(stderr, "%.*s: ", static_cast<int>(g_name.size()), g_name.data());
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

// `folio --help`: what the command line, the keys and the environment do, on standard output.
void PrintHelp() {
  const int n = static_cast<int>(g_name.size());
  std::printf(
      "Usage: %.*s [SCHEME]\n"
      "Shows the document this program carries, page by page, on a terminal of at\n"
      "least 80 columns and 24 rows. Into a pipe or a file it writes the document as\n"
      "plain text instead (when the document may go to a file): %.*s > doc.txt\n"
      "\n"
      "  SCHEME     a colour scheme from 0 to 18, decimal or $ and hex digits\n"
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n"
      "\n"
      "Keys: Down, Up a line; PgDn, PgUp a page; Home, End the start, the end;\n"
      "F find a text, R repeat the find; 1..9 the link with that label on the page;\n"
      "Alt-0 the main menu, Alt-1..Alt-9 its picks; P print or export; F1 help;\n"
      "Esc quit.\n"
      "\n"
      "FOLIO_PRINTER says where printing goes: unset, /dev/lp0; a path, a printer\n"
      "device or a file each job is appended to; '|command', a shell command that\n"
      "takes each job on its standard input (FOLIO_PRINTER='|lp -o raw').\n",
      n, g_name.data(), n, g_name.data());
}

// Standard output is a pipe or a file: the document goes there as plain UTF-8 text, the way
// a pager behaves, and nothing touches the terminal. The parameter is checked as on a
// terminal, and a document that may not be written to a file is not written here either.
int WriteDocumentAsText(const folio::ProgramArgs& args) {
  if (!folio::ColourParameterValid(args)) {
    std::printf("\n%.*s\n", static_cast<int>(folio::ColourUsage().size()),
                folio::ColourUsage().data());
    return 0;
  }
  folio::BuildLineIndex(&g_viewer.doc);  // the title line decides FileAllowed
  if (g_viewer.doc.FileAllowed == 0) {
    Complain("this document may not be written to a file or a pipe");
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  if (folio::WritePlainText(g_viewer.doc, STDOUT_FILENO)) return 0;
  if (errno == EPIPE) return 0;  // the reader of the pipe has had enough
  Complain("cannot write the document: %s", std::strerror(errno));
  return 1;
}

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
  if (argc > 0 && argv[0][0] != '\0') g_name = argv[0];
  const folio::ProgramArgs args{argc - 1, argc > 1 ? argv[1] : "", g_name};
  if (args.first == "--help") {
    PrintHelp();
    return 0;
  }
  if (args.first == "--version") {
    std::printf("folio %s\n", FOLIO_VERSION);
    return 0;
  }
  // The document is checked whole before anything is shown or written.
  std::string err;
  if (!folio::LoadReaderDocument(&g_viewer.doc, &err)) {
    Complain("the document of this reader is damaged: %s", err.c_str());
    return 1;
  }
  if (!isatty(STDOUT_FILENO)) return WriteDocumentAsText(args);

  if (!g_terminal.Open(folio::TerminalOptions{}, &err)) {
    Complain("%s", err.c_str());
    return 1;
  }
  if (g_terminal.Columns() < kNeedColumns || g_terminal.TerminalRows() < kNeedRows) {
    g_terminal.Finish();
    Complain("the terminal is %dx%d; at least %dx%d are needed", g_terminal.Columns(),
             g_terminal.TerminalRows(), kNeedColumns, kNeedRows);
    return 1;
  }

  // A fatal signal (a crash, SIGQUIT) takes no export's temporary file with it.
  folio::SetFatalCleanup(folio::RemovePendingReplacement);
  int code = 0;
  try {
    folio::LinuxChannels channels;
    folio::InitConsole(g_console, &g_terminal);
    folio::InitScreenServices(g_console);
    folio::ViewerState& v = g_viewer;
    v.con = &g_console;
    v.channels = &channels;
    v.args = args;
    folio::RunViewer(v);
  } catch (const folio::ProgramExit& e) {
    code = e.code;
  } catch (const std::exception& e) {
    g_terminal.Finish();
    Complain("internal error: %s", e.what());
    return 1;
  } catch (...) {
    g_terminal.Finish();
    Complain("internal error");
    return 1;
  }
  // The terminal goes back as it was found before anything more is written to it.
  g_terminal.Finish();
  return code;
}
