#!/usr/bin/env bash
# bench/journal.sh - what the install transaction costs: the sample product's silent install under
# Wine with its journal and without it (a second setup packed with global_install_transaction =
# false), into a fresh folder and over the existing install, RUNS times each, the two setups in turn;
# prints the medians and their ratios (goal <= 1.10).
#
# The payload is the sample product plus FILES small text files from the extraction benchmark's
# generator (bench/make_payload.py), so the journal's per-file cost shows.
#
#   bench/journal.sh               BUILD (default build/x86_64: built, with the product's test
#                                  setups) gives the packer, the stub and the product's files;
#                                  BENCH_DIR (default build/bench-journal) keeps payload, setups, prefix
#   RUNS=3 FILES=1000 bench/journal.sh
#   PACK=0 bench/journal.sh        measures the setups packed by an earlier run again
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/x86_64}
case $BUILD in /*) ;; *) BUILD=$PWD/$BUILD ;; esac
WORK=${BENCH_DIR:-$ROOT/build/bench-journal}
case $WORK in /*) ;; *) WORK=$PWD/$WORK ;; esac
RUNS=${RUNS:-5}
FILES=${FILES:-3000}
WINE_RUN=$ROOT/tools/testing/wine-run

say() { printf '[bench] %s\n' "$*" >&2; }
die() { printf '[bench] error: %s\n' "$*" >&2; exit 1; }

PACKER=$(sed -n 's/^VEL_PACK_HOST:INTERNAL=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
[ -x "$PACKER" ] || die "no packer in $BUILD: configure and build it first"
STUB=$(ls "$BUILD"/bin/velstub-*.exe 2>/dev/null | head -n 1)
[ -n "$STUB" ] || die "no stub in $BUILD/bin: build the target velstub"
ARCH=$(basename "$STUB" .exe); ARCH=${ARCH#velstub-}
PRODUCT=$BUILD/tests/product/tessaly_setup_test_pack/payload
[ -f "$PRODUCT/TessalyMain.exe" ] || die "$PRODUCT missing: build the target tessaly_setup_test"
export VEL_WINEPREFIX=${VEL_WINEPREFIX:-$WORK/wineprefix-$ARCH}
if [ "$ARCH" = x86_64 ]; then export VEL_WINE_ARCH=win64; fi
mkdir -p "$WORK"
trap '"$WINE_RUN" --stop >/dev/null 2>&1 || true' EXIT

# ------------------------------------------------------------------ payload and the two setups
stamp=$( { echo "$FILES"; sha256sum <"$ROOT/bench/make_payload.py"; ls -l "$PRODUCT"; } | sha256sum | cut -c1-16)
if [ "$(cat "$WORK/payload.stamp" 2>/dev/null)" != "$stamp" ]; then
  say "generating the payload ($FILES files)"
  rm -rf "$WORK/payload"
  mkdir -p "$WORK/payload"
  cp -p "$PRODUCT"/* "$WORK/payload/"
  python3 - "$ROOT/bench" "$WORK/payload" "$FILES" <<'EOF'
import os, random, sys
sys.path.insert(0, sys.argv[1])
import make_payload as m
out, count = sys.argv[2], int(sys.argv[3])
rng = random.Random(m.SEED)
words = m.vocabulary(rng)
for i in range(count):
    folder = os.path.join(out, "docs", "g%02d" % (i // 200), "s%d" % (i % 6))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "doc%05d.txt" % i), "wb") as f:
        f.write(m.text(rng, words, rng.randint(1000, 30000)))
EOF
  echo "$stamp" >"$WORK/payload.stamp"
fi
printf -- '-- journal off for the benchmark\nglobal_install_transaction = false\n' >"$WORK/no_journal.lua"
pack() {  # pack NAME [EXTRA_CONFIGURATION]
  local configuration=$ROOT/scripts/global_var.lua
  [ -z "${2:-}" ] || configuration+=",$2"
  "$PACKER" --quiet --stubs "$BUILD/bin" -D payload.folder="$WORK/payload" -D output.folder="$WORK" \
    -D output.builds="$ARCH" -D output.name_"$ARCH"="$1.exe" -D scripts.configuration="$configuration" \
    "$ROOT/sample/velpack.ini" || die "packing $1 failed"
}
if [ "${PACK:-1}" = 0 ] && [ -f "$WORK/journal.exe" ] && [ -f "$WORK/nojournal.exe" ]; then
  say "reusing the setups packed before (PACK=0)"
else
  say "packing the two setups ($ARCH)"
  pack journal
  pack nojournal "$WORK/no_journal.lua"
fi

# ------------------------------------------------------------------ runs
"$WINE_RUN" --prepare
"$WINE_RUN" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true   # first process after a server start
DEST=$WORK/dest/Tessaly
DEST_W=$("$WINE_RUN" winepath -w "$DEST" 2>/dev/null | tr -d '\r')

# The daily install log of the prefix (the setups log whether their journal ran).
install_log() { cat "$VEL_WINEPREFIX"/drive_c/users/*/Temp/Install_*.log 2>/dev/null || true; }
# install SETUP - seconds of one silent install into DEST.
install() {
  local start end code=0 expected="install transaction begun" before
  [ "$1" = journal ] || expected="without its transaction"
  before=$(install_log | grep -c "$expected" || true)
  start=$(date +%s.%N)
  "$WINE_RUN" "$WORK/$1.exe" "/path:$DEST_W" /InstallSlience true </dev/null >"$WORK/output.log" 2>&1 || code=$?
  end=$(date +%s.%N)
  [ "$code" = 0 ] || { cat "$WORK/output.log" >&2; die "$1 ended with $code"; }
  # A setup that did not do what its name says measures nothing.
  [ "$(install_log | grep -c "$expected" || true)" -gt "$before" ] || say "warning: $1's log lacks \"$expected\""
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}
# Back to a machine without the product (not measured).
remove() {
  if [ -f "$DEST/Uninstall.exe" ]; then
    "$WINE_RUN" "$DEST/Uninstall.exe" /S </dev/null >/dev/null 2>&1 || true
    sleep 1
  fi
  rm -rf "$WORK/dest"
  mkdir -p "$WORK/dest"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
declare -A samples
# A first install warms Wine's caches and services up; not counted.
remove; install nojournal >/dev/null; remove
for run in $(seq 1 "$RUNS"); do
  # Each run starts with the other setup, so neither is always measured first.
  order="journal nojournal"; [ $((run % 2)) = 1 ] || order="nojournal journal"
  for setup in $order; do
    remove
    fresh=$(install "$setup")
    over=$(install "$setup")
    samples[$setup.fresh]+="$fresh "
    samples[$setup.over]+="$over "
    say "run $run, $setup: fresh $fresh s, over the install $over s"
  done
done
remove

med() { printf '%s\n' ${samples[$1]} | median; }
printf '\nSilent install under Wine (%s build), %s payload files, median of %s runs, the two setups in turn\n(the first of each run alternating) after one uncounted install\n' \
  "$ARCH" "$(find "$WORK/payload" -type f | wc -l)" "$RUNS"
printf '%-22s | %9s | %9s | %6s\n' case "journal s" "without s" ratio
for c in fresh over; do
  awk -v c="$c" -v j="$(med "journal.$c")" -v n="$(med "nojournal.$c")" 'BEGIN {
    label = c == "fresh" ? "into a fresh folder" : "over the install"
    printf "%-22s | %9.2f | %9.2f | %6.2f\n", label, j, n, j / n }'
done
printf 'ratio: with the journal / without it (goal <= 1.10).\n'
