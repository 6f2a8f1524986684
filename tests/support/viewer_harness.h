// Runs the whole viewer on the in-memory surface: a document, a key script, and the
// screen, clock and bells to look at afterwards.
#pragma once

#include <string>
#include <string_view>

#include "document/block.h"
#include "document/extended.h"
#include "support/memory_channels.h"
#include "support/memory_surface.h"
#include "viewer/display.h"

namespace folio::testing {

/// A viewer over an in-memory surface of `rows` rows.
struct Harness {
  MemorySurface surface;
  Console con;
  ViewerState v;
  DocumentBlock block{};
  /// The printer and files the viewer outputs to, unless the test set `v.channels`.
  MemoryChannels channels;
  int exitCode = -1;  ///< set when the program ended (ProgramExit)
  /// A reader's file with an extended document (support/extended_file.h): when set, Run
  /// attaches it as the reader does, and leaves what is wrong with it in `fileError`.
  std::string file;
  std::string fileError;

  explicit Harness(std::string_view text, int rows = 25, bool colour = true,
                   BlockColours colours = {}) {
    surface.rows = rows;
    surface.colour = colour;
    block = MakeBlock(text, colours);
  }

  /// Starts the viewer and runs it until the script has no keys left or the program ends.
  void Run(int argc = 0, std::string_view arg = {}) {
    InitConsole(con, &surface);
    InitScreenServices(con);
    v.con = &con;
    if (v.channels == nullptr) v.channels = &channels;
    v.args = {argc, arg};
    LoadDocument(block.data(), &v.doc);
    if (!file.empty() && !AttachExtended(reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                                         &v.doc, &fileError))
      return;
    Resume();
  }

  /// Continues the key loop after more keys were scripted.
  void Resume() {
    try {
      if (!started_) {
        started_ = true;
        RunViewer(v);
      }
      KeyLoopAgain();
    } catch (const KeysExhausted&) {
      Sync(con);
    } catch (const ProgramExit& e) {
      exitCode = e.code;
    }
  }

  /// Moves the running viewer onto `spy` (a surface that records more): the same size and
  /// display, and the screen as it was last shown, so the next frame changes only what the
  /// keys change.
  void MoveTo(MemorySurface& spy) {
    spy.rows = surface.rows;
    spy.cols = surface.cols;
    spy.colour = surface.colour;
    spy.shown = surface.shown;
    con.surface = &spy;
  }

  std::string Row(int row) const { return surface.Row(row); }
  /// The text area's top row as the trimmed text of its line.
  std::string Trimmed(int row) const {
    std::string s = Row(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  uint8_t Attr(int col, int row) const { return surface.At(col, row).attr; }

 private:
  bool started_ = false;
  void KeyLoopAgain();
};

/// Lines "L1".."Ln", one per line, each CR-terminated; with an optional title line first.
std::string NumberedLines(int n, std::string_view title = "");

}  // namespace folio::testing
