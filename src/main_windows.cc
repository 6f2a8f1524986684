// The reader on Windows: the viewer in the console window, with the embedded document.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "console_windows/console_surface.h"
#include "document/block.h"
#include "output/plain_text.h"
#include "output/windows/windows_channels.h"
#include "screen/console.h"
#include "viewer/actions.h"
#include "viewer/display.h"
#include "viewer/viewer_state.h"

namespace {

// The viewer's layout needs 80 columns and rows 1..24 (the help box and its shadow end on
// row 23, the command line is the last row).
constexpr int kNeedColumns = folio::kColumns;
constexpr int kNeedRows = folio::kMinRows;

// Large records, kept out of main's stack frame.
folio::ConsoleSurface g_surface;
folio::Console g_console;
folio::ViewerState g_viewer;

// The program's name in its messages: as it was started ("handbook: ...").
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

// `folio --help`: what the command line, the keys and the environment do.
void PrintHelp() {
  const int n = static_cast<int>(g_name.size());
  std::printf(
      "Usage: %.*s [SCHEME]\n"
      "Shows the document this program carries, page by page, in a console window of\n"
      "at least 80 columns and 24 rows. Into a pipe or a file it writes the document\n"
      "as plain text instead (when the document may go to a file): %.*s > doc.txt\n"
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
      "FOLIO_PRINTER says where printing goes: unset, PRN; a printer port (LPT1), a\n"
      "shared printer (\\\\server\\name) or a file each job is appended to; '|command',\n"
      "a command that takes each job on its standard input.\n",
      n, g_name.data(), n, g_name.data());
}

// Standard output is a pipe or a file: the document goes there as plain UTF-8 text, byte
// for byte (a line feed stays a line feed), and nothing touches the console.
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
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
  if (folio::WritePlainText(g_viewer.doc, _fileno(stdout))) return 0;
  if (errno == EPIPE || errno == EINVAL) return 0;  // the reader of the pipe went away
  Complain("cannot write the document: %s", std::strerror(errno));
  return 1;
}

bool IsConsole(HANDLE h) {
  DWORD mode;
  return GetConsoleMode(h, &mode) != 0;
}

}  // namespace

int main(int argc, char** argv) {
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
  if (!IsConsole(GetStdHandle(STD_OUTPUT_HANDLE))) return WriteDocumentAsText(args);

  if (!g_surface.Open(&err)) {
    Complain("%s", err.c_str());
    return 1;
  }
  if (g_surface.Columns() < kNeedColumns || g_surface.ConsoleRows() < kNeedRows) {
    g_surface.Finish();
    Complain("the console window is %dx%d; at least %dx%d are needed", g_surface.Columns(),
             g_surface.ConsoleRows(), kNeedColumns, kNeedRows);
    return 1;
  }

  int code = 0;
  try {
    folio::WindowsChannels channels;
    folio::InitConsole(g_console, &g_surface);
    folio::InitScreenServices(g_console);
    folio::ViewerState& v = g_viewer;
    v.con = &g_console;
    v.channels = &channels;
    v.args = args;
    folio::RunViewer(v);
  } catch (const folio::ProgramExit& e) {
    code = e.code;
  } catch (const std::exception& e) {
    g_surface.Finish();
    Complain("internal error: %s", e.what());
    return 1;
  } catch (...) {
    g_surface.Finish();
    Complain("internal error");
    return 1;
  }
  // The console goes back as it was found before anything more is written to it.
  g_surface.Finish();
  return code;
}
