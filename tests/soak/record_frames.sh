#!/bin/sh
# Records the frame logs of the viewer fuzz seeds and the soak test's key streams into OUT:
#   tests/soak/record_frames.sh BUILD-DIR OUT
# Record two builds into two directories and compare them with `diff -r`. With
# FOLIO_FRAMES_TERMINAL=1 each frame also gets the number of bytes the terminal backend
# writes for it and a digest of the screen they leave (xterm-256color, see
# terminal_replay.h); with FOLIO_FRAMES_TERMINAL=bytes the bytes themselves too.
set -eu
build=$1
out=$2
root=$(dirname "$0")/../..
mkdir -p "$out"
rm -f "$out"/fuzz-*.txt "$out"/soak-*.txt
"$build"/tests/soak/frame_record "$out" "$root"/fuzz/corpus/viewer_fuzz
FOLIO_FRAMES_DIR=$out "$build"/tests/soak/soak_test --gtest_brief=1
