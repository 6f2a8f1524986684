// The reader's start-up shared by every host (see start.h).
#include "start.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "document/block.h"
#include "output/plain_text.h"
#include "screen/console.h"
#include "viewer/actions.h"
#include "viewer/display.h"
#include "viewer/viewer_state.h"

namespace folio {
namespace {

// The viewer's layout needs 80 columns and rows 1..24 (the help box and its shadow end on
// row 23, the command line is the last row).
constexpr int kNeedColumns = kColumns;
constexpr int kNeedRows = kMinRows;

// Large records, kept out of main's stack frame.
Console g_console;
ViewerState g_viewer;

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
void PrintHelp(const ReaderHost& host) {
  const int n = static_cast<int>(g_name.size());
  std::printf("Usage: %.*s [SCHEME]\n%s%.*s > doc.txt\n", n, g_name.data(), host.helpShown, n,
              g_name.data());
  std::printf(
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
      "%s",
      host.helpPrinter);
}

// Standard output is a pipe or a file: the document goes there as plain UTF-8 text, the way
// a pager behaves, and nothing touches the screen. The parameter is checked as on a screen,
// and a document that may not be written to a file is not written here either.
int WriteDocumentAsText(const ProgramArgs& args, ReaderHost& host) {
  if (!ColourParameterValid(args)) {
    std::printf("\n%.*s\n", static_cast<int>(ColourUsage().size()), ColourUsage().data());
    return 0;
  }
  BuildLineIndex(&g_viewer.doc);  // the title line decides FileAllowed
  if (g_viewer.doc.FileAllowed == 0) {
    Complain("this document may not be written to a file or a pipe");
    return 1;
  }
  if (WritePlainText(g_viewer.doc, host.TextOutput())) return 0;
  if (host.ReaderGone(errno)) return 0;  // the reader of the pipe has had enough
  Complain("cannot write the document: %s", std::strerror(errno));
  return 1;
}

// The viewer on the open screen until it ends; its exit code.
int RunOnScreen(const ProgramArgs& args, ReaderHost& host) {
  int code = 0;
  try {
    std::unique_ptr<OutputChannels> channels = host.MakeChannels();
    InitConsole(g_console, host.Screen());
    InitScreenServices(g_console);
    ViewerState& v = g_viewer;
    v.con = &g_console;
    v.channels = channels.get();
    v.args = args;
    RunViewer(v);
  } catch (const ProgramExit& e) {
    code = e.code;
  } catch (const std::exception& e) {
    host.FinishScreen();
    Complain("internal error: %s", e.what());
    return 1;
  } catch (...) {
    host.FinishScreen();
    Complain("internal error");
    return 1;
  }
  // The screen goes back as it was found before anything more is written to it.
  host.FinishScreen();
  return code;
}

}  // namespace

int RunReader(int argc, char** argv, ReaderHost& host) {
  if (argc > 0 && argv[0][0] != '\0') g_name = argv[0];
  const ProgramArgs args{argc - 1, argc > 1 ? argv[1] : "", g_name};
  if (args.first == "--help") {
    PrintHelp(host);
    return 0;
  }
  if (args.first == "--version") {
    std::printf("folio %s\n", FOLIO_VERSION);
    return 0;
  }
  // The document is checked whole before anything is shown or written.
  std::string err;
  if (!LoadReaderDocument(&g_viewer.doc, &err)) {
    Complain("the document of this reader is damaged: %s", err.c_str());
    return 1;
  }
  if (!host.OutputIsScreen()) return WriteDocumentAsText(args, host);

  if (!host.OpenScreen(&err)) {
    Complain("%s", err.c_str());
    return 1;
  }
  const int columns = host.Screen()->Columns();
  const int rows = host.ScreenRows();
  if (columns < kNeedColumns || rows < kNeedRows) {
    host.FinishScreen();
    Complain("the %s is %dx%d; at least %dx%d are needed", host.screenName, columns, rows,
             kNeedColumns, kNeedRows);
    return 1;
  }
  return RunOnScreen(args, host);
}

}  // namespace folio
