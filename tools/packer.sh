#!/usr/bin/env bash
# tools/packer.sh [DEST] - builds the packer and lays it out as it ships, in DEST (default
# build/velpack): velpack (for this machine), velpack-i686.exe and velpack-x86_64.exe (the same
# packer as Windows programs), the stubs velstub-i686.exe and velstub-x86_64.exe, and starter/ (the
# project velpack --new writes: sample/starter with the sample's skin). Needs tools/setup.sh first.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$PWD/$BUILD_DIR ;; esac
DEST=${1:-$BUILD_DIR/velpack}
say() { printf '[packer] %s\n' "$*"; }

for arch in i686 x86_64; do
  say "building the $arch stub and packer"
  cmake -S "$ROOT" -B "$BUILD_DIR/$arch" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR/$arch" --target velstub velpack
done
say "building the packer for this machine"
cmake -S "$ROOT" -B "$BUILD_DIR/host" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR/host" --target velpack

rm -rf "$DEST.new"
mkdir -p "$DEST.new/starter/skin"
cp "$BUILD_DIR/host/bin/velpack" "$DEST.new/"
for arch in i686 x86_64; do
  cp "$BUILD_DIR/$arch/bin/velpack.exe" "$DEST.new/velpack-$arch.exe"
  cp "$BUILD_DIR/$arch/bin/velstub-$arch.exe" "$DEST.new/"
done
cp -r "$ROOT/sample/starter/." "$DEST.new/starter/"
cp -r "$ROOT/skin/Layout" "$ROOT/skin/Image" "$ROOT/skin/raster" "$ROOT/skin/font.xml" "$DEST.new/starter/skin/"
cp "$ROOT/docs/velpack-project.md" "$DEST.new/"
rm -rf "$DEST"
mv "$DEST.new" "$DEST"
say "the packer is in $DEST ($DEST/velpack --help)"
