#!/usr/bin/env bash
# Installs every build, test and benchmark dependency with apt. Idempotent:
# packages that are already installed are left alone, and apt is not touched
# at all when nothing is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libjpeg62-turbo-dev libpng-dev libsdl2-dev libx11-dev libxext-dev libxrandr-dev zlib1g-dev
  libcli11-dev nlohmann-json3-dev
  libgdk-pixbuf-2.0-dev webp-pixbuf-loader heif-gdk-pixbuf
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-apps x11-utils x11-xserver-utils
  python3 python3-numpy python3-skimage python3-pil
  jp2a caca-utils chafa
  console-setup-linux
  clang libclang-rt-14-dev
  xscreensaver xscreensaver-data xscreensaver-data-extra
  dpkg-dev file lintian time
  g++-mingw-w64-x86-64-posix wine wine64 nasm googletest libz-mingw-w64-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
