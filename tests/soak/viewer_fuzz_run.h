// One viewer fuzz input run through the whole viewer on the in-memory surface and channels,
// shared by the fuzz target and the frame recorder so that both read an input alike.
//
// Input: byte 0 the set-up, byte 1 a parameter, bytes 2..3 the length of the key script
// (little-endian), the script, then the block material: in text mode the document text (a
// block is laid out around it), in raw mode bytes copied over a block from offset 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/block.h"
#include "soak/viewer_watch.h"
#include "viewer/viewer_state.h"

namespace folio::testing {

/// Everything one run needs (large records: keep it on the heap, fresh for every input).
struct ViewerFuzzRun {
  WatchedSurface surface;
  Console con;
  ViewerState v;
  MemoryChannels channels;
  ViewerWatch watch;
  DocumentBlock block{};
  char arg[4] = {};
};

/// Runs `data` through the viewer; a broken invariant at a key wait aborts the process.
void RunViewerFuzzInput(const uint8_t* data, size_t size, ViewerFuzzRun& r);

/// Runs the viewer in `v` (its document loaded) on `surface` and `channels` until its keys
/// run out or it ends, `watch` checking every invariant at each key wait; a broken one
/// aborts the process.
void RunWatchedViewer(WatchedSurface& surface, Console& con, ViewerState& v,
                      MemoryChannels& channels, ViewerWatch& watch);

}  // namespace folio::testing
