#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each for a while, seeded with the
# bundled sample data. Usage: fuzz/run.sh [seconds-per-target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCHARVEIL_FUZZ=ON -DCHARVEIL_SANITIZE=ON -DCHARVEIL_BENCH=OFF >/dev/null
targets=(fuzz_font fuzz_picture fuzz_clip fuzz_jpeg fuzz_cipher)
cmake --build $build --target "${targets[@]}"

seed() {  # target -> files of the sample data that fit it
  case $1 in
    fuzz_font) ls assets/*.fnt ;;
    fuzz_picture) ls assets/*.asc ;;
    fuzz_clip) ls assets/*.clp ;;
    *) true ;;
  esac
}

for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  mkdir -p "$corpus"
  for f in $(seed $t 2>/dev/null); do cp "$f" "$corpus/"; done
  echo "== $t ($seconds s)"
  ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -max_len=1048576 "$corpus" 2>&1 | tail -n 3
done
