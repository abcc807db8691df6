#!/usr/bin/env bash
# Cross-builds the static libraries the Windows programs link with, from
# Debian's own source packages (with Debian's patches) of the versions the
# Linux build uses:
# libjpeg-turbo and libpng (zlib comes from Debian's mingw-w64 package).
# Usage: scripts/windows-libs.sh OUT_DIR. Installs into OUT_DIR/prefix and
# does nothing when that prefix is already complete.
#
# The sources are fetched with `apt-get source` through a private apt
# configuration (a copy of the machine's sources with deb-src added, and
# lists and caches of its own), so the machine's apt setup is never changed.
set -euo pipefail
shopt -s inherit_errexit

out=$(realpath -m "$1")
prefix=$out/prefix
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64.cmake
jobs=${JOBS:-2}
jpeg_version=2.1.5
png_version=1.6.39

stamp=$prefix/.complete-jpeg-$jpeg_version-png-$png_version-with-debian-patches
if [ -e "$stamp" ]; then
  exit 0
fi

apt_dir=$out/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$out/src"
sed 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources >"$apt_dir/debian.sources"
apt_options=(
  -o "Dir::Etc::sourcelist=$apt_dir/debian.sources"
  -o Dir::Etc::sourceparts=/nonexistent
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
)

# The source package of the release itself (its point releases included),
# unpacked with Debian's patches applied; the tree's path goes to stdout.
fetch() {  # source package, upstream version
  local package=$1 version=$2 dsc tree=$out/src/$1
  rm -f "$out/src/${package}"_*.dsc
  (cd "$out/src" && apt-get -qq "${apt_options[@]}" source --download-only "$package/bookworm" >&2)
  dsc=$(ls "$out/src/${package}"_*.dsc)
  case "$dsc" in
    *"_${version}-"*) ;;
    *) echo "windows-libs: $dsc is not version $version" >&2; return 1 ;;
  esac
  rm -rf "$tree"
  # apt has checked the files against the signed index already.
  dpkg-source --no-check -x "$dsc" "$tree" >"$out/unpack-$package.log"
  echo "$tree"
}

echo "windows-libs: fetching the sources of libjpeg-turbo $jpeg_version and libpng $png_version" >&2
apt-get -qq "${apt_options[@]}" update >&2
jpeg_tree=$(fetch libjpeg-turbo $jpeg_version)
png_tree=$(fetch libpng1.6 $png_version)

build() {  # source tree, build folder name, cmake options...
  local tree=$1 name=$2
  shift 2
  rm -rf "$out/build-$name"
  cmake -S "$tree" -B "$out/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -Wno-dev "$@" >"$out/build-$name.log"
  cmake --build "$out/build-$name" -j "$jobs" >>"$out/build-$name.log"
  cmake --install "$out/build-$name" >>"$out/build-$name.log"
}

echo "windows-libs: building libjpeg-turbo" >&2
build "$jpeg_tree" jpeg -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF
echo "windows-libs: building libpng" >&2
build "$png_tree" png -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
touch "$stamp"
