#!/usr/bin/env bash
# Regenerates every data file in assets/ from its sources:
#   assets/src/make-assets.sh PATH/TO/charveil-tool
# The sources are Debian packages (a console font from console-setup-linux,
# sample photos from python3-skimage) and the drawings of draw.py. Every
# step is deterministic, so the files come out byte for byte the same.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 PATH/TO/charveil-tool" >&2
  exit 1
fi
tool=$(realpath "$1")
src=$(cd "$(dirname "$0")" && pwd)
assets=$(dirname "$src")
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A file of an installed Debian package, or the same file unpacked from the
# package when it is not installed.
package_file() {
  local package=$1 path=$2
  if [ ! -e "$path" ]; then
    if [ ! -d "$work/$package" ]; then
      (cd "$work" && apt-get download "$package" >/dev/null 2>&1) || {
        echo "make-assets: cannot get the Debian package $package" >&2
        exit 1
      }
      dpkg-deb -x "$work/${package}"_*.deb "$work/$package"
    fi
    path="$work/$package$path"
  fi
  echo "$path"
}

cd "$assets"

# The font: 8 x 12 cells give 128 x 64 cells on the 1024 x 768 screen.
font_source=$(package_file console-setup-linux /usr/share/consolefonts/Ethiopian-Goha12.psf.gz)
"$tool" make-font "$font_source" --out f001.fnt

# Our own drawings, among them the intro frame.
"$python" "$src/draw.py" f001.fnt "$work"
"$tool" make-clip --out intro.clp "$work/intro.png" >/dev/null

convert() {
  local image=$1 name=$2
  printf '%-10s ' "$name"
  "$tool" convert "$image" --font f001.fnt --out "$name.asc" --fill-screen
}

for drawing in banner fractal plasma; do
  convert "$work/$drawing.png" "$drawing"
done

# Sample photos shipped with scikit-image (licences in assets/README.md).
skimage_data=/usr/lib/python3/dist-packages/skimage/data
photo() {
  convert "$(package_file python3-skimage "$skimage_data/$1")" "$2"
}
photo astronaut.png astronaut
photo chelsea.png cat
photo coffee.png coffee
photo coins.png coins
photo camera.png camera
photo hubble_deep_field.jpg hubble
photo retina.jpg retina
photo ihc.png cells
