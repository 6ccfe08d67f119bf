#!/bin/sh
# pack.sh [FOLDER] - the packer's archive writer (native build) against `7zz a -m0=LZMA2 -mx=5 -mmt=2`
# on the same folder: time and size of each and their ratios. Without FOLDER, the deterministic
# ~200 MB benchmark payload (bench/make_payload.py). Needs g++, gcc, 7zz, python3 and a configured
# build tree for the LZMA SDK's sources (build/x86_64, or BUILD=...).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build/x86_64}
work=${WORK:-/tmp/velpack-bench}
mkdir -p "$work/obj"
sdk=$(ls -d "$build"/src/7zip_*/*/C | head -n 1)
[ -d "$sdk" ] || { echo "no LZMA SDK sources under $build/src: configure the build first" >&2; exit 1; }
folder=${1:-$work/payload}
if [ $# -eq 0 ] && [ ! -d "$folder" ]; then
  python3 "$root/bench/make_payload.py" "$folder" "${PEDIR:-/usr/lib/i386-linux-gnu/wine/i386-windows}"
fi

bin=$work/packbench
if [ ! -x "$bin" ]; then
  for f in LzmaEnc Lzma2Enc MtCoder MtDec LzFind LzFindMt LzFindOpt Threads Alloc CpuArch 7zCrc 7zCrcOpt Bra86 Bra 7zStream; do
    gcc -O2 -DNDEBUG -c "$sdk/$f.c" -o "$work/obj/sdk_$f.o"
  done
  s=$root/setup/velpack/sevenzip
  g++ -std=c++17 -O2 -I"$s" -I"$s/internal" -I"$root/setup/velsetup/velscriptengine/extract" -I"$root/krpublic/core" \
    -I"$sdk" "$here/pack/packbench.cpp" "$s"/*.cpp "$root/setup/velsetup/velscriptengine/extract/velentryname.cpp" \
    "$work"/obj/sdk_*.o -lpthread -o "$bin"
fi

rm -f "$work/vel.7z" "$work/ref.7z"
set -- $("$bin" "$folder" "$work/vel.7z" 2)
vel_time=$1 vel_size=$2
t0=$(date +%s.%N)
(cd "$folder" && 7zz a -bso0 -bsp0 -m0=LZMA2 -mx=5 -mmt=2 "$work/ref.7z" . )
t1=$(date +%s.%N)
ref_time=$(echo "$t1 - $t0" | bc -l)
ref_size=$(stat -c %s "$work/ref.7z")
7zz t -bso0 -bsp0 "$work/vel.7z"
printf 'velpack  %8.2f s  %12d bytes\n7zz      %8.2f s  %12d bytes\n' "$vel_time" "$vel_size" "$ref_time" "$ref_size"
printf 'time ratio %.3f (goal <= 1.0)  size ratio %.4f (goal <= 1.02)\n' \
  "$(echo "$vel_time / $ref_time" | bc -l)" "$(echo "$vel_size / $ref_size" | bc -l)"
