#!/usr/bin/env bash
# Builds the fuzz targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) and runs every
# committed corpus input through its target once, without fuzzing. Exits non-zero when any
# input crashes, leaks, times out or trips a sanitizer.
#   usage: fuzz/replay.sh [build-dir]        (default: build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-fuzz}
targets=(tokenize read_alg read_csv parse_logexpr parse_algexpr program)

if ! command -v clang++ >/dev/null 2>&1; then
  echo "replay: clang++ is needed to build the fuzz targets" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -DALG_FUZZ=ON -DALG_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_all -j2 >/dev/null

failed=0
for target in "${targets[@]}"; do
  log="$build/fuzz/replay_$target.log"
  # -runs=0: run the corpus once and stop; a fixed seed keeps the run the same every time.
  if ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/fuzz_$target" -runs=0 -seed=1 -timeout=10 \
      -rss_limit_mb=2048 -max_len=65536 "fuzz/corpus/$target" >"$log" 2>&1; then
    echo "replay: $target: $(ls "fuzz/corpus/$target" | wc -l) inputs, ok"
  else
    echo "replay: $target FAILED; the end of $log:" >&2
    tail -n 40 "$log" >&2
    failed=1
  fi
done
exit "$failed"
