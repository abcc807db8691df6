#!/usr/bin/env bash
# Makes the screenshots in docs/ with charveil-tool from the files in
# assets/. Each picture is revealed over the finished screen before it, as
# in the show, starting from the intro frame on a black screen.
#   docs/make-images.sh PATH/TO/charveil-tool
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 PATH/TO/charveil-tool" >&2
  exit 1
fi
tool=$(realpath "$1")
docs=$(cd "$(dirname "$0")" && pwd)
assets=$(dirname "$docs")/assets
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# render PICTURE EFFECT BACKGROUND OUT [more options]
render() {
  local picture=$1 effect=$2 background=$3 out=$4
  shift 4
  "$tool" render --font "$assets/f001.fnt" --picture "$assets/$picture" --effect "$effect" \
    --background "$background" --out "$out" "$@" >/dev/null
}

# A black screen (no ticks), then the intro frame where the show puts it.
"$tool" render --font "$assets/f001.fnt" --picture "$assets/banner.asc" --effect 0 --ticks 0 \
  --out "$work/black.png" >/dev/null
"$tool" composite --target "$work/black.png" --clip "$assets/intro.clp" --frame 0 --x 312 --y 184 \
  --out "$docs/intro.png"

render banner.asc 8 "$docs/intro.png" "$docs/reveal-diagonal.png" --ticks 70
render banner.asc 8 "$docs/intro.png" "$work/banner.png"
render astronaut.asc 3 "$work/banner.png" "$docs/reveal-blinds.png" --ticks 4
render astronaut.asc 3 "$work/banner.png" "$work/astronaut.png"
render coffee.asc 0 "$work/astronaut.png" "$docs/reveal-scatter.png" --ticks 12 --seed 1
render fractal.asc 5 "$work/black.png" "$docs/finished.png"

# A photo on a 1920 x 1080 display, as the show converts it there with --photo-fill: 240 x 90 cells, the
# photo covering them (a sixth of its height cut).
"$tool" convert /usr/lib/python3/dist-packages/skimage/data/coffee.png --font "$assets/f001.fnt" \
  --out "$work/coffee-1920.asc" --fill-screen --grid 240x90 --cover >/dev/null
"$tool" render --font "$assets/f001.fnt" --picture "$work/coffee-1920.asc" --effect 0 --screen 1920x1080 \
  --out "$docs/screen-1920x1080.png" >/dev/null
