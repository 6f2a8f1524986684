// Micro-benchmarks of the reader's inner work: the index, find, and a full page redraw.
#include <benchmark/benchmark.h>

#include <string>

#include "document/block.h"
#include "screen/memory_surface.h"
#include "support/viewer_harness.h"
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

}  // namespace
}  // namespace folio

BENCHMARK_MAIN();
