#!/usr/bin/env bash
# bench/extract.sh - payload extraction under Wine: our silent setup program against the LZMA SDK's
# own extractor sample (7zdec.exe, built by tools/setup.sh) on the same archives.
#
# Makes a deterministic ~200 MB payload (bench/make_payload.py), packs it twice with 7zz (solid
# LZMA2 without filters, and LZMA2 with the BCJ2 filter), builds a setup program around each
# (bench/CMakeLists.txt, in a build tree of its own), extracts RUNS times with each program, checks
# the output against the payload, and prints median wall time and peak memory side by side.
#
#   bench/extract.sh            BENCH_DIR (default build-bench/) keeps payload, archives and build
#   RUNS=5 bench/extract.sh     more runs per measurement (default 3)
#   ARCH=x86_64 bench/extract.sh  which build to measure (default: i686 where this host runs it)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/arch.sh
. "$ROOT/tools/arch.sh"
if [ -z "${ARCH:-}" ]; then
  if vel_can_run_i686; then ARCH=i686; else ARCH=x86_64; fi
fi
WORK=${BENCH_DIR:-$ROOT/build-bench}
case $WORK in /*) ;; *) WORK=$PWD/$WORK ;; esac
RUNS=${RUNS:-3}
DEPS=${VEL_DEPS:-/var/cache/velsetup-deps}/$ARCH/current
SAMPLE=$DEPS/bin/7zdec.exe
WINE_RUN=$ROOT/tools/wine-run
export VEL_WINE_ARCH; VEL_WINE_ARCH=$(vel_wine_arch "$ARCH")
export VEL_WINEPREFIX=${VEL_WINEPREFIX:-$WORK/wineprefix-$ARCH}
SEVENZIP=$(command -v 7zz || command -v 7z)

say() { printf '[bench] %s\n' "$*" >&2; }
die() { printf '[bench] error: %s\n' "$*" >&2; exit 1; }
[ -f "$SAMPLE" ] || die "$SAMPLE missing: run tools/setup.sh"
mkdir -p "$WORK"
trap '"$WINE_RUN" --stop >/dev/null 2>&1 || true' EXIT

# ------------------------------------------------------------------ payload and archives
PE_DIR=""
for d in /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/wine/i386-windows; do
  [ -f "$d/kernel32.dll" ] && { PE_DIR=$d; break; }
done
[ -n "$PE_DIR" ] || die "Wine's 32-bit DLLs not found (package wine32:i386)"

stamp=$( { sha256sum <"$ROOT/bench/make_payload.py"; ls -l "$PE_DIR"; "$SEVENZIP" | head -2; } | sha256sum | cut -c1-16)
if [ "$(cat "$WORK/payload.stamp" 2>/dev/null)" != "$stamp" ]; then
  say "generating the payload"
  python3 "$ROOT/bench/make_payload.py" "$WORK/payload" "$PE_DIR"
  rm -f "$WORK"/*.7z "$WORK"/*.payload
  declare -A switches=([lzma2]="-m0=LZMA2 -mf=off" [bcj2]="-m0=LZMA2 -mf=BCJ2")
  for v in lzma2 bcj2; do
    say "packing $v (a few minutes)"
    # shellcheck disable=SC2086
    (cd "$WORK/payload" && "$SEVENZIP" a -t7z -mx=5 -ms=on ${switches[$v]} -bd -bso0 "$WORK/$v.7z" .)
    # The stored payload: first two bytes exchanged.
    python3 -c 'import sys; d = bytearray(open(sys.argv[1], "rb").read()); d[0], d[1] = d[1], d[0]
open(sys.argv[2], "wb").write(d)' "$WORK/$v.7z" "$WORK/$v.payload"
  done
  echo "$stamp" >"$WORK/payload.stamp"
fi

# ------------------------------------------------------------------ setup programs
say "building the setup programs"
say "measuring the $ARCH build"
cmake -S "$ROOT" -B "$WORK/build-$ARCH" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-$ARCH.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVEL_BENCH_PAYLOADS="$WORK" >"$WORK/configure.log" 2>&1 ||
  { tail -20 "$WORK/configure.log"; die "configure failed"; }
cmake --build "$WORK/build-$ARCH" --target bench_setup_lzma2 bench_setup_bcj2 -j 2 >"$WORK/build.log" 2>&1 ||
  { tail -20 "$WORK/build.log"; die "build failed"; }

# ------------------------------------------------------------------ runs
"$WINE_RUN" --prepare
"$WINE_RUN" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true   # first process after a server start

# measure OUTFILE COMMAND... - runs in a fresh dest folder; prints "seconds kib". Output goes to a
# regular file: under Wine, writing to /dev/null (a character device) makes the sample's per-file
# messages several times slower than the extraction itself.
DEST=$WORK/dest
measure() {
  local out=$1; shift
  rm -rf "$DEST"; mkdir -p "$DEST"
  (cd "$DEST" && /usr/bin/time -v -o "$out" "$@" </dev/null >"$WORK/output.log" 2>&1) ||
    { cat "$out" "$WORK/output.log" >&2; die "failed: $*"; }
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i] }
              /Maximum resident set size/ { k = $2 } END { printf "%.2f %d\n", s, k }' "$out"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

check_output() {  # the extracted tree equals the payload
  diff -rq "$WORK/payload" "$DEST" >/dev/null || die "$1: extracted files differ from the payload"
}

largest_block() {  # bytes of the largest solid block, from 7zz's listing
  "$SEVENZIP" l -slt "$1" | awk '/^Size = / { s = $3 } /^Block = [0-9]/ { b[$3] += s } END { m = 0; for (k in b) if (b[k] > m) m = b[k]; print m }'
}

mib() { awk -v b="$1" 'BEGIN { printf "%.0f", b / 1048576 }'; }

declare -A result
for v in lzma2 bcj2; do
  setup=$WORK/build-$ARCH/bin/bench_setup_$v.exe
  archive=$("$WINE_RUN" winepath -w "$WORK/$v.7z")
  for who in ours sample decode; do
    times=(); mems=()
    for run in $(seq 1 "$RUNS"); do
      case $who in
        ours) r=$(VEL_BENCH_DEST=$("$WINE_RUN" winepath -w "$DEST") \
                  measure "$WORK/time.txt" "$WINE_RUN" "$setup" /InstallSlience true) ;;
        sample) r=$(measure "$WORK/time.txt" "$WINE_RUN" "$SAMPLE" x "$archive") ;;
        decode) r=$(measure "$WORK/time.txt" "$WINE_RUN" "$SAMPLE" t "$archive") ;;  # no file written
      esac
      [ "$run" = 1 ] && [ $who != decode ] && check_output "$who/$v"
      times+=("${r% *}"); mems+=("${r#* }")
      say "$v $who run $run: ${r% *} s, $(( ${r#* } / 1024 )) MiB"
    done
    result[$v.$who.time]=$(printf '%s\n' "${times[@]}" | median)
    result[$v.$who.mem]=$(printf '%s\n' "${mems[@]}" | median)
  done
done
rm -rf "$DEST"

printf '\nExtraction under Wine (%s build), median of %s runs; %s files, payload %s MiB\n' "$ARCH" "$RUNS" \
  "$(find "$WORK/payload" -type f | wc -l)" "$(mib "$(du -sb "$WORK/payload" | cut -f1)")"
printf '%-6s %8s %8s %7s %8s | %8s %8s %6s | %8s %8s\n' variant "ours s" "sample s" "time x" \
  "decode s" "ours MiB" "sample" "mem x" "archive" "block"
for v in lzma2 bcj2; do
  awk -v v="$v" -v ot="${result[$v.ours.time]}" -v st="${result[$v.sample.time]}" \
      -v dt="${result[$v.decode.time]}" -v om="${result[$v.ours.mem]}" -v sm="${result[$v.sample.mem]}" \
      -v ar="$(stat -c %s "$WORK/$v.7z")" -v bl="$(largest_block "$WORK/$v.7z")" 'BEGIN {
    printf "%-6s %8.2f %8.2f %7.2f %8.2f | %8.0f %8.0f %6.2f | %8.0f %8.0f\n", v, ot, st, ot / st, dt,
           om / 1024, sm / 1024, om / sm, ar / 1048576, bl / 1048576 }'
done
printf 'time x: ours / sample (target <= 0.80); decode: the sample testing the archive, nothing written.\n'
printf 'Memory: peak resident set. Archive and largest solid block in MiB.\n'
