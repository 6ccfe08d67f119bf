#!/usr/bin/env bash
# tools/test.sh - configure and build both architectures, then run their test suites under Wine.
#
# BUILD_DIR (default build/) holds one tree per architecture (BUILD_DIR/x86_64, BUILD_DIR/i686),
# each with its own Wine prefix. Both are always built; the x86_64 suite runs on every host, the
# i686 suite wherever 32-bit code runs (tools/testing/arch.sh). VEL_ARCHES="x86_64" limits what is built
# and run. Extra arguments go to cmake's configure step.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/testing/arch.sh
. "$ROOT/tools/testing/arch.sh"
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$PWD/$BUILD_DIR ;; esac
JOBS=$(nproc 2>/dev/null || echo 2)
ARCHES=${VEL_ARCHES:-$VEL_ALL_ARCHES}
say() { printf '[test] %s\n' "$*"; }

stop_prefixes() {
  local arch
  for arch in $ARCHES; do
    [ -d "$BUILD_DIR/$arch/wineprefix" ] || continue
    VEL_WINE_ARCH=$(vel_wine_arch "$arch") VEL_WINEPREFIX=$BUILD_DIR/$arch/wineprefix \
      "$ROOT/tools/testing/wine-run" --stop || true
  done
}
trap stop_prefixes EXIT

for arch in $ARCHES; do
  say "building $arch"
  cmake -S "$ROOT" -B "$BUILD_DIR/$arch" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-$arch.cmake" -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build "$BUILD_DIR/$arch" -j "$JOBS"
done

summary=() failed=0
for arch in $ARCHES; do
  if [ "$arch" = i686 ] && ! vel_can_run_i686; then
    summary+=("$arch suite: skipped: $VEL_I686_SKIP")
    continue
  fi
  say "running the $arch suite"
  start=$SECONDS
  if ctest --test-dir "$BUILD_DIR/$arch" --output-on-failure -j2; then
    summary+=("$arch suite: passed in $((SECONDS - start)) s")
  else
    summary+=("$arch suite: FAILED after $((SECONDS - start)) s")
    failed=1
  fi
done
for line in "${summary[@]}"; do say "$line"; done
exit $failed
