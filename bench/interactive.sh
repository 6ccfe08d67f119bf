#!/usr/bin/env bash
# bench/interactive.sh - the interactive start under Wine, side by side with the least a program
# does to show a layered window of the same size (goal: the setup program's first painted frame
# within 1.5 times the minimal window's), and the stub's size: the setup program around a payload
# of one small file, stripped (goal: at most 2 MiB), for both builds.
#
# The first frame is seen from outside (bench/interactive/firstframe.cpp): the screen pixel at the
# window's centre changes from the desktop's colour. Each figure is the median of RUNS starts.
#
#   bench/interactive.sh            7 runs, the x86_64 build runs (the i686 one where the host can)
#   RUNS=15 bench/interactive.sh
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/testing/arch.sh
. "$ROOT/tools/testing/arch.sh"
RUNS=${RUNS:-7}
GOAL_RATIO=1.5
GOAL_STUB=$((2 * 1024 * 1024))

configure() {
  local build=$ROOT/build/$1
  [ -f "$build/build.ninja" ] ||
    cmake -S "$ROOT" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-$1.cmake" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
}

# first_frame ARCH CLASS PROGRAM: the median in milliseconds.
first_frame() {
  local build=$ROOT/build/$1
  VEL_WINE_ARCH=$(vel_wine_arch "$1") VEL_WINEPREFIX=$build/wineprefix \
    "$ROOT/tools/testing/wine-run" "$build/bin/firstframe.exe" "$RUNS" "$2" "$(winepath_of "$build/bin/$3")" |
    tr -d '\r' | sed -n 's/^median \([0-9.]*\) ms.*/\1/p'
}
winepath_of() { printf 'Z:%s' "${1//\//\\}"; }

printf '%-8s %14s %14s %7s %6s   %12s %6s\n' build "setup (ms)" "minimal (ms)" ratio goal "stub (bytes)" goal
for arch in $VEL_ALL_ARCHES; do
  configure "$arch"
  cmake --build "$ROOT/build/$arch" --target setup stub_setup minlayered firstframe >/dev/null
  stub=$(stat -c %s "$ROOT/build/$arch/bin/stub_setup.exe")
  stub_ok=$([ "$stub" -le "$GOAL_STUB" ] && echo met || echo missed)
  if [ "$arch" = i686 ] && ! vel_can_run_i686; then
    printf '%-8s %14s %14s %7s %6s   %12s %6s\n' "$arch" - - - - "$stub" "$stub_ok"
    echo "  ($arch programs not run: $VEL_I686_SKIP)"
    continue
  fi
  VEL_WINE_ARCH=$(vel_wine_arch "$arch") VEL_WINEPREFIX=$ROOT/build/$arch/wineprefix \
    "$ROOT/tools/testing/wine-run" --prepare 2>/dev/null || true
  setup=$(first_frame "$arch" CDlgInstall setup.exe)
  minimal=$(first_frame "$arch" VelMinLayered minlayered.exe)
  ratio=$(awk -v a="$setup" -v b="$minimal" 'BEGIN { printf "%.2f", a / b }')
  ratio_ok=$(awk -v r="$ratio" -v g="$GOAL_RATIO" 'BEGIN { print (r <= g) ? "met" : "missed" }')
  printf '%-8s %14s %14s %7s %6s   %12s %6s\n' "$arch" "$setup" "$minimal" "$ratio" "$ratio_ok" "$stub" "$stub_ok"
done
