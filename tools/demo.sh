#!/usr/bin/env bash
# tools/demo.sh - builds everything and runs the sample installer silently under Wine.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
export VEL_WINEPREFIX=${VEL_WINEPREFIX:-$BUILD_DIR/wineprefix}
trap '"$ROOT/tools/wine-run" --stop || true' EXIT

"$ROOT/tools/setup.sh"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$(nproc)"

bin=$BUILD_DIR/bin
echo "== silent install of the sample product (setup.exe, $(stat -c %s "$bin/setup.exe") bytes)"
"$ROOT/tools/wine-run" "$bin/vellistener.exe" "$(winepath -w "$bin/setup.exe" 2>/dev/null)"

temp_unix=$(WINEPREFIX=$VEL_WINEPREFIX winepath -u 'C:\users\'"$(whoami)"'\Temp' 2>/dev/null)
echo "== what the install recorded ($temp_unix/velsetup-sample-install.txt)"
cat "$temp_unix/velsetup-sample-install.txt"
echo "== daily log: $(ls "$temp_unix"/Install_*.log 2>/dev/null | tail -1)"
