// The frame recorder: runs every viewer fuzz input in the directories named (as the fuzz
// target reads them) and writes the frame log of each to OUT/fuzz-NAME.txt. With the soak
// test run under FOLIO_FRAMES_DIR=OUT (see record_frames.sh), two builds' logs compare
// every frame and every byte printed or exported; with FOLIO_FRAMES_TERMINAL=1 also the
// bytes the terminal backend writes for each frame and the screen they leave.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "soak/terminal_replay.h"
#include "soak/viewer_fuzz_run.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT-DIRECTORY CORPUS-DIRECTORY...\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> inputs;
  for (int i = 2; i < argc; ++i)
    for (const auto& entry : fs::directory_iterator(argv[i]))
      if (entry.is_regular_file()) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    folio::testing::FrameRecorder recorder;
    const char* terminal = std::getenv("FOLIO_FRAMES_TERMINAL");
    folio::testing::TerminalReplay replay(terminal != nullptr &&
                                          std::strcmp(terminal, "bytes") == 0);
    if (terminal != nullptr) recorder.listener = &replay;
    auto run = std::make_unique<folio::testing::ViewerFuzzRun>();
    run->surface.recorder = &recorder;
    folio::testing::RunViewerFuzzInput(data.data(), data.size(), *run);
    recorder.Finish(run->surface, run->channels);
    fs::path out = fs::path(argv[1]) / ("fuzz-" + input.filename().string() + ".txt");
    if (!recorder.WriteTo(out)) {
      std::fprintf(stderr, "cannot write %s\n", out.c_str());
      return 1;
    }
  }
  std::fprintf(stderr, "%zu inputs recorded\n", inputs.size());
  return 0;
}
