#!/usr/bin/env bash
# bench/ui.sh - the toolkit's speed under Wine: how long a skin takes to become drawable (the
# layout and font table parsed and every image the layout names decoded at one scale; goal 50 ms),
# a full layout and paint of a dialog-sized tree of ~70 controls (goal 5 ms) with the area a hover
# repaints, and the skin's dialog from its markup to the first frame (goal 30 ms).
#
# The skin is the shipped one (skin/, built by the target velskin); STAND_IN=1 uses a generated
# stand-in of the same files and sizes instead (bench/ui/make_skin.py), kept in the build tree.
#
#   bench/ui.sh                 150 %, 15 runs, the x86_64 build (build/x86_64)
#   PERCENT=200 RUNS=31 bench/ui.sh
#   VERBOSE=1 bench/ui.sh       each image's decode time too
#   ARCH=i686 bench/ui.sh       where this host runs 32-bit programs
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/testing/arch.sh
. "$ROOT/tools/testing/arch.sh"
ARCH=${ARCH:-x86_64}
BUILD=${BUILD_DIR:-$ROOT/build}/$ARCH
PERCENT=${PERCENT:-150}
RUNS=${RUNS:-15}
export VEL_WINE_ARCH; VEL_WINE_ARCH=$(vel_wine_arch "$ARCH")
export VEL_WINEPREFIX=${VEL_WINEPREFIX:-$BUILD/wineprefix}

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-$ARCH.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD" --target skinbench paintbench dialogbench >/dev/null
# The shipped skin when the build made it (target velskin), else the stand-in.
cmake --build "$BUILD" --target velskin >/dev/null 2>&1 || true
SKIN=$BUILD/skin/skin.zip
if [ -n "${STAND_IN:-}" ] || [ ! -f "$SKIN" ]; then SKIN=$BUILD/bench-skin.zip; fi
if [ "$SKIN" = "$BUILD/bench-skin.zip" ] && { [ ! -f "$SKIN" ] || [ "$ROOT/bench/ui/make_skin.py" -nt "$SKIN" ]; }; then
  printf '[bench] making the stand-in skin\n' >&2
  python3 "$ROOT/bench/ui/make_skin.py" "$SKIN"
fi
trap '"$ROOT/tools/testing/wine-run" --stop >/dev/null 2>&1 || true' EXIT
"$ROOT/tools/testing/wine-run" "$BUILD/bin/skinbench.exe" "Z:${SKIN//\//\\}" "$PERCENT" "$RUNS" ${VERBOSE:+-v}
"$ROOT/tools/testing/wine-run" "$BUILD/bin/paintbench.exe" "$PERCENT" "$RUNS"
"$ROOT/tools/testing/wine-run" "$BUILD/bin/dialogbench.exe" "Z:${SKIN//\//\\}" "$PERCENT" "$RUNS"
