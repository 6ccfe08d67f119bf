#!/usr/bin/env bash
# tools/test.sh - configure, build and run the test suite (cross build, tests under Wine).
# BUILD_DIR (default build/) selects the build tree; extra arguments go to cmake's configure.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$PWD/$BUILD_DIR ;; esac
JOBS=$(nproc 2>/dev/null || echo 2)

# The project's CMake points tests at this prefix; stop its wineserver/Xvfb when done.
export VEL_WINEPREFIX=${VEL_WINEPREFIX:-$BUILD_DIR/wineprefix}
trap '"$ROOT/tools/wine-run" --stop || true' EXIT

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$BUILD_DIR" -j "$JOBS"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j2
