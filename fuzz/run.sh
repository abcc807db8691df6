#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each for a while, seeded with the
# bundled sample data. Usage: fuzz/run.sh [seconds-per-target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCHARVEIL_FUZZ=ON -DCHARVEIL_SANITIZE=ON -DCHARVEIL_BENCH=OFF >/dev/null
targets=(fuzz_font fuzz_picture fuzz_clip fuzz_jpeg fuzz_cipher fuzz_stream_end fuzz_bitmap_font fuzz_image
         fuzz_photo_format)
cmake --build $build --target "${targets[@]}"

# The colour plane of a picture file: a JPEG stream after the 10-byte header
# and the glyph codes.
jpeg_of() {
  /usr/bin/python3 -c 'import sys, struct
data = open(sys.argv[1], "rb").read()
w, h = struct.unpack_from("<hh", data, 6)
sys.stdout.buffer.write(data[10 + w * h:])' "$1"
}

jpegs() {  # corpus folder [prefix]: the pictures' colour planes
  for f in assets/*.asc; do { printf "${2:-}"; jpeg_of "$f"; } > "$1/$(basename "$f" .asc).jpg"; done
}

seed() {  # target, corpus folder: copies in the sample data that fits
  case $1 in
    fuzz_font) cp assets/*.fnt "$2/" ;;
    fuzz_picture) cp assets/*.asc "$2/" ;;
    fuzz_clip) cp assets/*.clp "$2/" ;;
    fuzz_jpeg) jpegs "$2" ;;
    fuzz_image) jpegs "$2"; fuzz/seeds.py png "$2" ;;
    fuzz_bitmap_font) fuzz/seeds.py psf "$2" ;;
    fuzz_photo_format) jpegs "$2"; for kind in png webp heif; do fuzz/seeds.py $kind "$2"; done ;;
    # The first byte is the size of the pieces the stream is fed in.
    fuzz_stream_end)
      jpegs "$2" '\005'
      local kind f
      for kind in png webp heif; do
        mkdir -p "$2.raw"
        fuzz/seeds.py $kind "$2.raw"
      done
      for f in "$2.raw"/*; do { printf '\003'; cat "$f"; } > "$2/$(basename "$f")"; done
      rm -rf "$2.raw" ;;
    *) true ;;
  esac
}

for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  mkdir -p "$corpus"
  seed $t "$corpus"
  log=$build/$t.log
  echo "== $t ($seconds s)"
  if ! ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -max_len=1048576 -artifact_prefix="$build/$t-" "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$t found a failure; the input is saved as $build/$t-*" >&2
    exit 1
  fi
  grep -E '^Done' "$log"
done
