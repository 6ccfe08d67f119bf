#!/usr/bin/env bash
# tools/screenshots.sh - PNGs of the install dialog's three views (first, install, completion) at
# 100, 125, 150 and 200 % under the build's Xvfb, taken with ImageMagick's import from the screen
# (so the rounded corners and the drop shadow show as composited), cropped to the dialog and its
# shadow.
#
#   tools/screenshots.sh [BUILD_DIR] [OUT_DIR]     defaults: build/x86_64, docs/screenshots
#
# The dialog is the test installer's (the shipped skin; its install event waits for a file, so the
# install view holds still), driven by veldlgpoke. The display's DPI is the prefix's LogPixels,
# restored afterwards.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build/x86_64}" && pwd)
out=${2:-$root/docs/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)

case $build in *i686*) export VEL_WINE_ARCH=wow64 ;; *) export VEL_WINE_ARCH=win64 ;; esac
export VEL_WINEPREFIX=$build/wineprefix
run=$here/testing/wine-run
for program in velsetup_test.exe veldlgpoke.exe; do
  [ -f "$build/bin/$program" ] || { echo "screenshots: build $program first" >&2; exit 1; }
done
command -v import >/dev/null || { echo "screenshots: ImageMagick's import is missing" >&2; exit 1; }

"$run" --prepare
export DISPLAY; DISPLAY=$(cat "$VEL_WINEPREFIX/.vel-display")

poke() { "$run" "$build/bin/veldlgpoke.exe" "$@"; }
set_dpi() {
  "$run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

scratch=$(mktemp -d)
# The folder the dialog shows (and creates when the install starts): the product's usual one,
# removed again when this run made it (it stays empty: the test installer writes nothing there).
folder='C:\Program Files\Tessaly'
unix_folder="$VEL_WINEPREFIX/drive_c/Program Files/Tessaly"
made_folder=1
[ ! -d "$unix_folder" ] || made_folder=0
setup_pid=
cleanup() {
  [ -z "$setup_pid" ] || kill "$setup_pid" 2>/dev/null || true
  "$run" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true
  [ "$made_folder" = 0 ] || rmdir "$unix_folder" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# shot NAME PERCENT X Y W H: the dialog and its shadow (5 pixels plus room) from the screen.
shot() {
  local margin=$(( 12 * $2 / 100 ))
  import -window root -crop "$(( $5 + 2 * margin ))x$(( $6 + 2 * margin ))+$(( $3 - margin ))+$(( $4 - margin ))" \
    +repage "$out/$1@$2.png"
  echo "screenshots: $out/$1@$2.png"
}

for percent in 100 125 150 200; do
  set_dpi $(( percent * 96 / 100 ))
  work=$scratch/$percent
  mkdir -p "$work"
  VEL_T_SCENARIO=hold VEL_T_TRACE=$(windows_path "$work/trace.txt") VEL_T_RELEASE=$(windows_path "$work/release") \
    VEL_T_INSTALL_PATH=$folder "$run" "$build/bin/velsetup_test.exe" &
  setup_pid=$!
  read -r x y w h < <(poke rect | tr -d '\r')
  sleep 2
  shot first "$percent" "$x" "$y" "$w" "$h"
  poke click 300 263
  sleep 3
  shot install "$percent" "$x" "$y" "$w" "$h"
  touch "$work/release"
  sleep 3
  shot completion "$percent" "$x" "$y" "$w" "$h"
  poke click 578 22
  wait "$setup_pid" || true
  setup_pid=
done
