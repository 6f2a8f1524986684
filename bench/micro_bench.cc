// Micro-benchmarks of the reader's inner work: the index, find, a full page redraw, and
// the terminal backend writing the viewer's frames to a pseudo-terminal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <clocale>
#include <string>

#include "document/block.h"
#include "document/extended.h"
#include "encode/code_page.h"
#include "support/memory_surface.h"
#include "support/viewer_harness.h"
#include "terminal/terminal_surface.h"
#include "viewer/display.h"
#include "viewer/viewer_state.h"

namespace folio {
namespace {

// A full block: 29,999 characters in lines of about 70 columns with some markup.
std::string FullText() {
  std::string text = "fA full document\r";
  int n = 0;
  while (text.size() < kMaxChars - 80) {
    std::string line = "Line " + std::to_string(++n) +
                       " \x06some bold\x05 text and a link 3\x0f"
                       "42 ";
    while (line.size() < 70) line += "word ";
    text += line + "\r";
  }
  return text;
}

void BM_BuildLineIndex(benchmark::State& state) {
  DocumentBlock b = MakeBlock(FullText());
  Document d;
  for (auto _ : state) {
    LoadDocument(b.data(), &d);
    BuildLineIndex(&d);
    benchmark::DoNotOptimize(d.LastLine);
  }
}
BENCHMARK(BM_BuildLineIndex);

// The reader's file with the largest extended document: 99,999 lines of 79 columns after
// the title line (8 MB), every 500th with a character outside code page 437.
const std::string& LargestReaderFile() {
  static const std::string image = [] {
    PageLayout layout;
    std::string err;
    if (!LayOutPage({PageChar{U'\u0142', 1, "l", U'\u0141'}}, &layout, &err)) return std::string();
    std::string text = "fThe largest document\r";
    for (int n = 1; n <= kMaxExtendedLines; ++n) {
      std::string line = std::to_string(n) + (n % 500 == 0 ? " " + layout.bytes[U'\u0142'] : "");
      while (line.size() < 79) line += " word";
      line.resize(79);
      text += line + "\r";
    }
    std::string file;
    AppendExtended(ExtendedDocumentBytes(layout, text), &file);
    return file;
  }();
  return image;
}

// What the reader does with its document before the first screen, for the largest one:
// the check of the whole document, then the line index.
void ExtendedStart(benchmark::State& state, bool index) {
  const std::string& file = LargestReaderFile();
  DocumentBlock b = MakeBlock("");
  b[block::kFormat] = kExtendedFormat;
  const auto* data = reinterpret_cast<const uint8_t*>(file.data());
  Document d;
  std::string err;
  for (auto _ : state) {
    LoadDocument(b.data(), &d);
    if (!AttachExtended(data, file.size(), &d, &err)) {
      state.SkipWithError(err.c_str());
      return;
    }
    if (index) BuildLineIndex(&d);
    benchmark::DoNotOptimize(d.LastLine);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(file.size()));
}
void BM_CheckExtendedDocument(benchmark::State& state) { ExtendedStart(state, false); }
BENCHMARK(BM_CheckExtendedDocument)->Unit(benchmark::kMillisecond);
void BM_CheckAndIndexExtendedDocument(benchmark::State& state) { ExtendedStart(state, true); }
BENCHMARK(BM_CheckAndIndexExtendedDocument)->Unit(benchmark::kMillisecond);

// Find through the whole viewer (prompt, editor, scan, page moved and highlighted) for a
// word that only the last line holds: the scan crosses the whole largest document, over
// its style codes and links.
void BM_FindWholeDocument(benchmark::State& state) {
  std::string text = FullText() + "zebra\r";
  testing::Harness h(text);
  h.surface.Type("fzebra\r");
  h.Run();
  if (h.v.FoundLine != h.v.doc.LastLine) {
    state.SkipWithError("the word was not found on the last line");
    return;
  }
  for (auto _ : state) {
    h.surface.Type("f\r");  // Enter on the previous text finds it again from the start
    h.Resume();
    benchmark::DoNotOptimize(h.v.FoundLine);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_FindWholeDocument);

void BM_RedrawPage(benchmark::State& state) {
  testing::Harness h(FullText(), static_cast<int>(state.range(0)));
  h.Run();
  for (auto _ : state) {
    ShowPageFrom(h.v, 100);
    benchmark::DoNotOptimize(h.con.screen.cells[100]);
  }
}
BENCHMARK(BM_RedrawPage)->Arg(25)->Arg(50);

// The viewer's frames on a 25-row screen: the first page, the page one line further, and
// the page after PgDn.
struct Frames {
  CellBuffer top, down, pgdn;
};

Frames ViewerFrames(int rows) {
  testing::Harness h(FullText(), rows);
  h.Run();
  Frames f;
  f.top = h.surface.shown;
  h.surface.PressExt(scan::kDown);
  h.Resume();
  f.down = h.surface.shown;
  h.surface.PressExt(scan::kUp);
  h.surface.PressExt(scan::kPgDn);
  h.Resume();
  f.pgdn = h.surface.shown;
  return f;
}

// The terminal surface on a pseudo-terminal whose output is read and dropped: the cost of
// turning a frame into terminal output (the curses update and the write), one frame per
// iteration, alternating between two frames.
void TerminalFrames(benchmark::State& state, bool scroll) {
  const int rows = static_cast<int>(state.range(0));
  std::setlocale(LC_ALL, "C.UTF-8");
  int master = -1, slave = -1;
  char name[128];
  winsize ws = {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = kColumns;
  if (openpty(&master, &slave, name, nullptr, &ws) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  auto drain = [&] {
    char buf[16384];
    size_t total = 0;
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) total += static_cast<size_t>(n);
    return total;
  };
  Frames f = ViewerFrames(rows);
  {
    TerminalSurface term;
    std::string err;
    if (!term.Open(name, "xterm-256color", &err)) {
      state.SkipWithError(err.c_str());
      close(master);
      close(slave);
      return;
    }
    CursorState hidden;
    hidden.visible = false;
    term.SetBrightBackgrounds(true);
    term.Present(f.top, hidden);
    drain();
    size_t bytes = 0;
    bool atTop = true;
    for (auto _ : state) {
      // The hints the viewer gives: a line, or a page less the line that PgDn keeps.
      const int lines = scroll ? 1 : rows - 3;
      term.Scrolled(2, rows - 1, atTop ? -lines : lines);
      term.Present(atTop ? (scroll ? f.down : f.pgdn) : f.top, hidden);
      atTop = !atTop;
      bytes += drain();
    }
    state.counters["bytes_per_frame"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations());
    term.Finish();
  }
  drain();
  close(master);
  close(slave);
}

// Down and Up in turn: a scroll of the text area and one new row.
void BM_TerminalLineMove(benchmark::State& state) { TerminalFrames(state, true); }
BENCHMARK(BM_TerminalLineMove)->Arg(25)->Arg(50);

// PgDn and PgUp in turn, with the viewer's page hint: the lines of this document are alike,
// so the frame writer leaves the hint unused and writes what differs.
void BM_TerminalPageMove(benchmark::State& state) { TerminalFrames(state, false); }
BENCHMARK(BM_TerminalPageMove)->Arg(25)->Arg(50);

}  // namespace
}  // namespace folio

BENCHMARK_MAIN();
