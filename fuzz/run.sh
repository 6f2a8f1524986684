#!/bin/sh
# Runs each fuzzer of a FOLIO_FUZZ build for a bounded time on a copy of its seed corpus.
#   fuzz/run.sh BUILD_DIR SECONDS TARGET...
# New inputs go to BUILD_DIR/fuzz-work/TARGET, crashes to BUILD_DIR/fuzz-crashes/. Fails
# when any fuzzer found a crash; each crash input belongs in fuzz/corpus/TARGET/ once fixed.
set -u
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
crashes="$build/fuzz-crashes"
mkdir -p "$crashes"
failed=""
for target in "$@"; do
  work="$build/fuzz-work/$target"
  rm -rf "$work"
  mkdir -p "$work"
  cp "$here/corpus/$target"/* "$work"/
  # The largest input a target needs: a whole document block and a key script, a document
  # source past the block's limit, a full code page and some text, a burst of typing.
  case $target in
    viewer_fuzz) max_len=36000 ;;
    pack_fuzz) max_len=40000 ;;
    extended_fuzz) max_len=8192 ;;
    *) max_len=4096 ;;
  esac
  echo "== $target: ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$crashes/$target-" \
      "$work" >"$build/fuzz-$target.log" 2>&1; then
    tail -n 60 "$build/fuzz-$target.log"
    failed="$failed $target"
  else
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$build/fuzz-$target.log"
  fi
done
if [ -n "$failed" ]; then
  echo "fuzzing found crashes in:$failed (inputs in $crashes/)" >&2
  exit 1
fi
