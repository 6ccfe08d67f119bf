#!/usr/bin/env bash
# bench/extract.sh - payload extraction under Wine: our silent setup program against the LZMA SDK's
# own extractor sample (7zdec.exe, built by tools/setup.sh) on the same archives, side by side.
#
# Makes a deterministic ~200 MB payload (bench/make_payload.py) and packs it with 7zz four ways:
#   lzma2     one solid block, LZMA2 without filters
#   bcj2      one solid block, LZMA2 with the BCJ2 filter
#   nonsolid  LZMA2, every file a block of its own
#   big       one solid block of 1 GiB (bench/make_big_payload.py: 256 variants of one 4 MiB block),
#             LZMA2 fast mode with the same 16 MiB dictionary; a block that size does not fit into
#             a 32-bit process, which the sample needs
# and once with the packer's own archive writer (bench/pack.sh --archive, native):
#   velpack   blocks of 64 MiB, programs in blocks of their own behind the x86 filter; the setup
#             decodes several blocks at once, one thread per processor (at most 4)
# builds a setup program around each (bench/CMakeLists.txt, in a build tree of its own), then
# extracts RUNS times with each program, ours and the sample in turn, checks the first output of
# each against the payload and prints the medians side by side: wall time, CPU time, peak private
# memory and peak working set (bench/memwatch.py: RssAnon and VmHWM of the Windows process).
#
# The kernel shares the CPUs between sessions (autogroup), not threads: while other sessions keep
# both cores busy, the program's two threads (decoding, writing) share one session's part and its
# wall time follows its CPU time; only with a core free for each does it approach the larger of
# the two threads. The CPU columns tell the cases apart.
#
#   bench/extract.sh              BENCH_DIR (default build/bench) keeps payloads, archives, builds
#   RUNS=3 bench/extract.sh       fewer runs per measurement (default 5; the first run packs for a
#                                 quarter of an hour, each later one takes about 20 minutes here,
#                                 on 2 shared cores)
#   BIG=0 bench/extract.sh        without the 1 GiB block (nothing of it is made)
#   ARCH=x86_64 bench/extract.sh  which build to measure (default: i686 where this host runs it)
#   ONLY="velpack lzma2" bench/extract.sh   only these variants
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/testing/arch.sh
. "$ROOT/tools/testing/arch.sh"
if [ -z "${ARCH:-}" ]; then
  if vel_can_run_i686; then ARCH=i686; else ARCH=x86_64; fi
fi
WORK=${BENCH_DIR:-$ROOT/build/bench}
case $WORK in /*) ;; *) WORK=$PWD/$WORK ;; esac
RUNS=${RUNS:-5}
BIG=${BIG:-1}
DEPS=${VEL_DEPS:-/var/cache/velsetup-deps}/$ARCH/current
SAMPLE=$DEPS/bin/7zdec.exe
WINE_RUN=$ROOT/tools/testing/wine-run
export VEL_WINE_ARCH; VEL_WINE_ARCH=$(vel_wine_arch "$ARCH")
export VEL_WINEPREFIX=${VEL_WINEPREFIX:-$WORK/wineprefix-$ARCH}
SEVENZIP=$(command -v 7zz || command -v 7z)

say() { printf '[bench] %s\n' "$*" >&2; }
die() { printf '[bench] error: %s\n' "$*" >&2; exit 1; }
[ -f "$SAMPLE" ] || die "$SAMPLE missing: run tools/setup.sh"
mkdir -p "$WORK"
trap '"$WINE_RUN" --stop >/dev/null 2>&1 || true' EXIT

VARIANTS=(lzma2 bcj2 nonsolid velpack)
[ "$BIG" = 0 ] || VARIANTS+=(big)
if [ -n "${ONLY:-}" ]; then
  read -r -a VARIANTS <<<"$ONLY"
fi
# velpack's "switches": the writer's sources, so a changed writer packs again.
declare -A SWITCHES=([lzma2]="-mx=5 -ms=on -m0=LZMA2 -mf=off" [bcj2]="-mx=5 -ms=on -m0=LZMA2 -mf=BCJ2"
                     [nonsolid]="-mx=5 -ms=off -m0=LZMA2 -mf=off" [big]="-mx=1 -md=16m -ms=on -m0=LZMA2 -mf=off"
                     [velpack]="velpack $(cat "$ROOT"/setup/velpack/sevenzip/*.cpp "$ROOT"/setup/velpack/sevenzip/*/*.h | sha256sum | cut -c1-16)")
declare -A SOURCE=([lzma2]=payload [bcj2]=payload [nonsolid]=payload [big]=big [velpack]=payload)
# Decoding threads the setup uses on an archive of several blocks (the processors, at most 4).
DECODERS=$(nproc); [ "$DECODERS" -le 4 ] || DECODERS=4

# ------------------------------------------------------------------ payloads and archives
PE_DIR=""
for d in /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/wine/i386-windows; do
  [ -f "$d/kernel32.dll" ] && { PE_DIR=$d; break; }
done
[ -n "$PE_DIR" ] || die "Wine's 32-bit DLLs not found (package wine32:i386)"

stamp=$( { sha256sum <"$ROOT/bench/make_payload.py"; ls -l "$PE_DIR"; "$SEVENZIP" | head -2; } | sha256sum | cut -c1-16)
if [ "$(cat "$WORK/payload.stamp" 2>/dev/null)" != "$stamp" ]; then
  say "generating the payload"
  python3 "$ROOT/bench/make_payload.py" "$WORK/payload" "$PE_DIR"
  rm -f "$WORK"/{lzma2,bcj2,nonsolid,velpack}.{7z,payload,switches}
  echo "$stamp" >"$WORK/payload.stamp"
fi
big_stamp=$(sha256sum <"$ROOT/bench/make_big_payload.py" | cut -c1-16)
if [ "$BIG" != 0 ] && [ "$(cat "$WORK/big.stamp" 2>/dev/null)" != "$big_stamp" ]; then
  say "generating the 1 GiB payload"
  python3 "$ROOT/bench/make_big_payload.py" "$WORK/big"
  rm -f "$WORK/big.7z" "$WORK/big.payload" "$WORK/big.switches"
  echo "$big_stamp" >"$WORK/big.stamp"
fi
for v in "${VARIANTS[@]}"; do
  if [ "$(cat "$WORK/$v.switches" 2>/dev/null)" != "${SWITCHES[$v]}" ] || [ ! -f "$WORK/$v.payload" ]; then
    say "packing $v (minutes)"
    rm -f "$WORK/$v.7z" "$WORK/$v.payload"
    if [ "$v" = velpack ]; then
      WORK=$WORK/pack "$ROOT/bench/pack.sh" --archive "$WORK/${SOURCE[$v]}" "$WORK/$v.7z"
    else
      # shellcheck disable=SC2086
      (cd "$WORK/${SOURCE[$v]}" && "$SEVENZIP" a -t7z ${SWITCHES[$v]} -bd -bso0 "$WORK/$v.7z" .)
    fi
    # The stored payload: first two bytes exchanged.
    python3 -c 'import sys; d = bytearray(open(sys.argv[1], "rb").read()); d[0], d[1] = d[1], d[0]
open(sys.argv[2], "wb").write(d)' "$WORK/$v.7z" "$WORK/$v.payload"
    echo "${SWITCHES[$v]}" >"$WORK/$v.switches"
  fi
done

# ------------------------------------------------------------------ setup programs
say "building the setup programs ($ARCH)"
LAUNCHER=$(command -v ccache || true)
cmake -S "$ROOT" -B "$WORK/build-$ARCH" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-$ARCH.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVEL_BENCH_PAYLOADS="$WORK" ${LAUNCHER:+"-DCMAKE_CXX_COMPILER_LAUNCHER=$LAUNCHER"} \
  ${LAUNCHER:+"-DCMAKE_C_COMPILER_LAUNCHER=$LAUNCHER"} >"$WORK/configure.log" 2>&1 ||
  { tail -20 "$WORK/configure.log"; die "configure failed"; }
targets=()
for v in "${VARIANTS[@]}"; do targets+=("bench_setup_$v"); done
cmake --build "$WORK/build-$ARCH" --target "${targets[@]}" -j 2 >"$WORK/build.log" 2>&1 ||
  { tail -20 "$WORK/build.log"; die "build failed"; }

# ------------------------------------------------------------------ runs
"$WINE_RUN" --prepare
"$WINE_RUN" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true   # first process after a server start

# measure COMMAND... - runs in a fresh dest folder; prints "seconds private_kib working_set_kib cpu".
# Output goes to a regular file: under Wine, writing to /dev/null (a character device) makes the
# sample's per-file messages several times slower than the extraction itself.
DEST=$WORK/dest
measure() {
  rm -rf "$DEST"; mkdir -p "$DEST"
  (cd "$DEST" && python3 "$ROOT/bench/memwatch.py" "$WORK/measure.txt" "$@" </dev/null >"$WORK/output.log" 2>&1) ||
    { cat "$WORK/output.log" >&2; die "failed: $*"; }
  cat "$WORK/measure.txt"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

check_output() {  # the extracted tree equals the payload
  diff -rq "$WORK/${SOURCE[$2]}" "$DEST" >/dev/null || die "$1/$2: extracted files differ from the payload"
}

largest_block() {  # bytes of the largest solid block, from 7zz's listing
  "$SEVENZIP" l -slt "$1" | awk '/^Size = / { s = $3 } /^Block = [0-9]/ { b[$3] += s } END { m = 0; for (k in b) if (b[k] > m) m = b[k]; print m }'
}

dictionary() {  # bytes of the main coder's dictionary, from the method (LZMA2:24 is 2^24, 1536k ...)
  "$SEVENZIP" l -slt "$1" | awk '/^Method = / { if (match($0, /LZMA2?:[0-9]+[kmg]?/)) {
    s = substr($0, RSTART, RLENGTH); sub(/.*:/, "", s); u = substr(s, length(s)); n = s + 0
    if (u == "k") n *= 1024; else if (u == "m") n *= 1048576; else if (u == "g") n *= 1073741824; else n = 2 ^ n
    if (n > m) m = n } } END { print m + 0 }'
}

declare -A samples
for run in $(seq 1 "$RUNS"); do
  for v in "${VARIANTS[@]}"; do
    setup=$WORK/build-$ARCH/bin/bench_setup_$v.exe
    archive=$("$WINE_RUN" winepath -w "$WORK/$v.7z")
    for who in ours sample; do
      case $who in
        ours) r=$(VEL_BENCH_DEST=$("$WINE_RUN" winepath -w "$DEST") measure "$WINE_RUN" "$setup" /InstallSlience true) ;;
        sample) r=$(measure "$WINE_RUN" "$SAMPLE" x "$archive") ;;
      esac
      [ "$run" = 1 ] && check_output "$who" "$v"
      read -r secs priv ws cpu <<<"$r"
      samples[$v.$who.time]+="$secs "; samples[$v.$who.priv]+="$priv "; samples[$v.$who.ws]+="$ws "
      samples[$v.$who.cpu]+="$cpu "
      [ $who = ours ] && ours_secs=$secs
      [ $who = sample ] && samples[$v.ratio]+="$(awk -v o="$ours_secs" -v s="$secs" 'BEGIN { print o / s }') "
      say "$v $who run $run: $secs s (CPU $cpu s), private $((priv / 1024)) MiB, working set $((ws / 1024)) MiB"
    done
  done
done
rm -rf "$DEST"

med() { printf '%s\n' ${samples[$1]} | median; }
files() { find "$WORK/$1" -type f | wc -l; }
size_mib() { du -sb "$WORK/$1" | awk '{ printf "%.0f", $1 / 1048576 }'; }
printf '\nExtraction under Wine (%s build), median of %s runs, ours and the SDK sample in turn\n' "$ARCH" "$RUNS"
printf 'payload: %s files, %s MiB' "$(files payload)" "$(size_mib payload)"
[ "$BIG" = 0 ] || printf '; big: %s files, %s MiB' "$(files big)" "$(size_mib big)"
printf '\n'
printf '%-8s | %7s %7s %6s | %6s %6s | %8s %7s %6s | %6s %6s | %7s %6s %5s\n' variant "ours s" "sample" "time x" \
  "CPU s" "sample" "private" "sample" "limit" "WS" "sample" archive block dict
for v in "${VARIANTS[@]}"; do
  awk -v v="$v" -v ot="$(med "$v.ours.time")" -v st="$(med "$v.sample.time")" \
      -v op="$(med "$v.ours.priv")" -v sp="$(med "$v.sample.priv")" \
      -v ow="$(med "$v.ours.ws")" -v sw="$(med "$v.sample.ws")" \
      -v oc="$(med "$v.ours.cpu")" -v sc="$(med "$v.sample.cpu")" -v tx="$(med "$v.ratio")" \
      -v dn="$DECODERS" -v ar="$(stat -c %s "$WORK/$v.7z")" -v bl="$(largest_block "$WORK/$v.7z")" -v di="$(dictionary "$WORK/$v.7z")" 'BEGIN {
    m = 1048576; limit = 64 + (v == "velpack" ? dn : 1) * di / m
    printf "%-8s | %7.2f %7.2f %6.2f | %6.2f %6.2f | %8.0f %7.0f %6.0f | %6.0f %6.0f | %7.0f %6.0f %5.0f\n", v, ot, st,
           tx, oc, sc, op / 1024, sp / 1024, limit, ow / 1024, sw / 1024, ar / m, bl / m, di / m }'
done
printf 'time x: median of ours / sample, each pair run back to back (goal <= 0.50; velpack <= 0.35).\n'
printf 'CPU s: user and system time of the program, all threads.\n'
printf 'private: peak private memory in MiB (RssAnon), goal at most limit = 64 MiB + the dictionary\n'
printf '(velpack: + the dictionary per decoding thread, %s here); WS: peak working set (VmHWM), with the\n' "$DECODERS"
printf 'mapped payload resource.\n'
printf 'Archive, largest solid block and dictionary in MiB.\n'
