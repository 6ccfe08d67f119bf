#!/bin/sh
# pack.sh [FOLDER] - the packer's archive writer (native build) against `7zz a -m0=LZMA2 -mx=5 -mmt=2`
# on the same folder: time and size of each and their ratios. Without FOLDER, the deterministic
# ~200 MB benchmark payload (bench/make_payload.py). Needs g++, gcc, 7zz, python3 and the LZMA
# SDK's sources: a configured build tree's (build/x86_64, or BUILD=...), else unpacked from the
# downloaded source package.
# pack.sh --archive FOLDER OUT - only writes FOLDER's archive with the writer (bench/extract.sh).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build/x86_64}
work=${WORK:-/tmp/velpack-bench}
mkdir -p "$work/obj"
sdk=$(ls -d "$build"/src/7zip_*/*/C 2>/dev/null | head -n 1 || true)
if [ -z "$sdk" ]; then
  tarball=$(ls "${VEL_DEPS_SRC:-/var/cache/velsetup-deps/src}"/7zip_*.orig.tar.* | grep -v '\.asc$' | head -n 1)
  [ -f "$tarball" ] || { echo "no LZMA SDK sources: configure the build or run tools/setup.sh" >&2; exit 1; }
  if [ ! -d "$work/sdk" ]; then
    mkdir -p "$work/sdk.tmp" && tar -xf "$tarball" -C "$work/sdk.tmp" --wildcards '*/C/*' && mv "$work/sdk.tmp" "$work/sdk"
  fi
  sdk=$(ls -d "$work"/sdk/*/C | head -n 1)
fi
archive_only=0
if [ "${1:-}" = --archive ]; then
  [ $# -eq 3 ] || { echo "usage: pack.sh --archive FOLDER OUT" >&2; exit 2; }
  archive_only=1
  shift
fi
folder=${1:-$work/payload}
if [ $# -eq 0 ] && [ ! -d "$folder" ]; then
  python3 "$root/bench/make_payload.py" "$folder" "${PEDIR:-/usr/lib/i386-linux-gnu/wine/i386-windows}"
fi

bin=$work/packbench
s=$root/setup/velpack/sevenzip
# Rebuilt when the writer's sources changed since.
if [ ! -x "$bin" ] || [ -n "$(find "$s" "$here/pack" -type f -newer "$bin" | head -n 1)" ]; then
  for f in LzmaEnc Lzma2Enc MtCoder MtDec LzFind LzFindMt LzFindOpt Threads Alloc CpuArch 7zCrc 7zCrcOpt Bra86 Bra 7zStream; do
    gcc -O2 -DNDEBUG -c "$sdk/$f.c" -o "$work/obj/sdk_$f.o"
  done
  p=$root/setup/velpack/project
  g++ -std=c++17 -O2 -I"$s" -I"$s/internal" -I"$p" -I"$root/setup/velsetup/velscriptengine/extract" -I"$root/krpublic/core" \
    -I"$sdk" "$here/pack/packbench.cpp" "$s"/*.cpp "$p/velutf8.cpp" "$root/setup/velsetup/velscriptengine/extract/velentryname.cpp" \
    "$work"/obj/sdk_*.o -lpthread -o "$bin"
fi

if [ $archive_only = 1 ]; then
  "$bin" "$folder" "$2" 2 >/dev/null
  exit 0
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
