#!/usr/bin/env bash
# tools/setup.sh - installs the cross toolchain, Wine and the third-party libraries (idempotent).
#
# 1. Enables the i386 architecture and a deb-src entry, installs the Debian packages.
# 2. Downloads the Debian sources of lua5.2, 7zip, curl, c-ares and libsdl2-image.
# 3. Builds static libraries for each architecture (i686 and x86_64) with
#    <triple>-{gcc,g++}-posix, once, into a cache OUTSIDE the work tree, keyed per
#    architecture by the source/toolchain package versions and RECIPE below. A second run
#    only recomputes the keys (a few seconds). Nothing here runs 32-bit code, so it works
#    on hosts that cannot.
#
# Cache layout (VEL_DEPS, default /var/cache/velsetup-deps), ARCH = i686 | x86_64:
#   $VEL_DEPS/ARCH/current -> <key>     symlink, switched atomically after a good build
#   $VEL_DEPS/ARCH/<key>/
#     lib/liblua52.a                    Lua 5.2.4 core + stdlibs (-O2 -DLUA_COMPAT_ALL; on x86_64 also
#                                       -DLUA_IEEELL: numbers become integers rounded to the low
#                                       32 bits, exactly as the i686 build converts them)
#     lib/liblzma7z.a                   LZMA SDK 7z decoder (-DZ7_PPMD_SUPPORT -DZ7_EXTRACT_ONLY)
#     bin/7zdec.exe                     the SDK's extractor sample (C/Util/7z) over that library,
#                                       the peer of the extraction benchmark (bench/extract.sh)
#     lib/libcares.a lib/libcurl.a      c-ares + curl (HTTP only, Schannel, c-ares resolver, static zlib)
#     lib/libgtest.a lib/libgtest_main.a lib/libgmock.a lib/libgmock_main.a
#     lib/cmake/{GTest,CURL,c-ares}/    CMake package configs from the installs
#     include/lua5.2/{lua.h,luaconf.h,lualib.h,lauxlib.h,lua.hpp}
#     include/lzma/*.h                  all C/*.h of the SDK (7z.h, 7zCrc.h, ...)
#     include/curl/*.h include/ares*.h
#     include/gtest/ include/gmock/
#     include/spdlog/ include/fmt/      header-only copies (use -DFMT_HEADER_ONLY)
#     include/stb_image.h [include/stb_image_write.h]
#     include/nanosvg/{nanosvg.h,nanosvgrast.h}   (compile with -DSDLCALL=)
#     deps.env                          sourceable KEY=VALUE: versions, key, link flags
#   $VEL_DEPS/src/                      downloaded source packages (kept for re-use)
#   $VEL_DEPS/ARCH/.build-*             temporary build dirs (removed; stale ones swept)
# Lua chunks are compiled by the host's own luac5.2 (package lua5.2 of the host architecture);
# tools/build/luachunk.py rewrites them for the other build's size_t.
# Consumers of curl: -DCURL_STATICLIB and -lcurl -lcares -lz -lws2_32 -liphlpapi -lcrypt32 -lbcrypt
set -euo pipefail

# Bump when the build steps below change, to force a rebuild into a new key.
RECIPE=8
ARCHES="i686 x86_64"
# Every function and object in a section of its own, so the setup program links only what it calls.
SECTIONS="-ffunction-sections -fdata-sections"

CACHE_ROOT=${VEL_DEPS:-/var/cache/velsetup-deps}
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
log() { printf '[setup] %s\n' "$*"; }
die() { printf '[setup] error: %s\n' "$*" >&2; exit 1; }

# wine32 is installed everywhere; hosts that cannot run it simply skip the i686 suite. clang with
# its libFuzzer and sanitizer runtimes (libclang-rt-14-dev) and the host zlib build the native
# fuzz targets (tools/fuzz.sh) and the suite's replay of their inputs.
PKGS="g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64 libgnutls30:i386 fonts-wine \
xvfb xauth libz-mingw-w64-dev libspdlog-dev libfmt-dev libstb-dev lua5.2:$(dpkg --print-architecture) \
7zip imagemagick x11-apps qrencode zopfli zlib1g-dev \
xcompmgr fonts-wqy-microhei p7zip-full zip g++ cmake ninja-build dpkg-dev googletest python3 time openssl osslsigncode \
clang libclang-rt-14-dev"

# Source packages built below.
SRCPKGS="lua5.2 7zip curl c-ares libsdl2-image"
# Binary packages whose contents end up in the cache (their versions go into the key).
keypkgs() {         # $1 = arch
  local a=${1//_/-}
  echo "g++-mingw-w64-$a gcc-mingw-w64-$a-posix mingw-w64-$a-dev binutils-mingw-w64-$a" \
       "libz-mingw-w64-dev googletest libspdlog-dev libfmt-dev libstb-dev cmake"
}

JOBS=$(nproc 2>/dev/null || echo 2)

# ---------------------------------------------------------------- packages
have_all_pkgs() {
  local p
  for p in $PKGS; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || return 1
  done
}

enable_sources() {
  local changed=0
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386; changed=1
  fi
  if [ -f /etc/apt/sources.list.d/debian.sources ] && [ ! -f /etc/apt/sources.list.d/debian-src.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      | $SUDO tee /etc/apt/sources.list.d/debian-src.sources >/dev/null; changed=1
  elif [ -f /etc/apt/sources.list ] && ! grep -q '^deb-src' /etc/apt/sources.list && \
       [ ! -f /etc/apt/sources.list.d/debian-src.list ]; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      | $SUDO tee /etc/apt/sources.list.d/debian-src.list >/dev/null; changed=1
  fi
  return $changed
}

install_packages() {
  if enable_sources && have_all_pkgs; then log "packages present"; return; fi
  log "installing packages"
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends $PKGS
}

# ---------------------------------------------------------------- cache key
# "file sha256" of every source file apt would fetch (no download), one a line.
source_uris() {
  apt-get source --print-uris -qq $SRCPKGS 2>/dev/null | awk '{print $2, $4}' | sort
}

ndsc() { grep -c '\.dsc ' <<<"$1" || true; }

find_sources() {    # sets SRC_URIS
  SRC_URIS=$(source_uris || true)
  if [ "$(ndsc "$SRC_URIS")" -ne 5 ]; then
    log "source index missing or incomplete: apt-get update"
    $SUDO apt-get update -q >/dev/null
    SRC_URIS=$(source_uris || true)
    [ "$(ndsc "$SRC_URIS")" -eq 5 ] || die "cannot find the source packages: $SRCPKGS"
  fi
}

compute_key() {     # sets KEY for $ARCH
  # shellcheck disable=SC2046
  KEY=$({
    echo "recipe $RECIPE arch $ARCH"
    echo "$SRC_URIS"
    dpkg-query -W -f='${Package} ${Version}\n' $(keypkgs "$ARCH") 2>/dev/null | sort || true
    sha256sum <"$TOOLCHAIN"
    sha256sum <"$ROOT/cmake/mingw-common.cmake"
  } | sha256sum | cut -c1-16)
}

# ---------------------------------------------------------------- builds
fetch_sources() {   # $1 = download dir
  local dl=$1 f sum missing=0
  mkdir -p "$dl"
  while read -r f sum; do
    [ -f "$dl/$f" ] && [ "SHA256:$(sha256sum <"$dl/$f" | cut -d' ' -f1)" = "$sum" ] || missing=1
  done <<<"$SRC_URIS"
  if [ $missing = 1 ]; then
    log "downloading sources ($SRCPKGS)"
    (cd "$dl" && apt-get source --download-only -q -o APT::Sandbox::User=root $SRCPKGS >/dev/null)
  fi
}

dsc_of() { awk -v p="$1" '$1 ~ "^"p"_.*\\.dsc$" {print $1}' <<<"$SRC_URIS"; }
orig_of() { awk -v p="$1" '$1 ~ "^"p"_.*\\.orig\\.tar\\.[a-z0-9]+$" {print $1}' <<<"$SRC_URIS"; }

unpack_orig() {     # $1 = tarball, $2 = dest dir
  mkdir -p "$2"
  tar -xf "$1" -C "$2" --strip-components=1
}

compile_c() {       # $1 = obj dir, $2 = flags, rest = sources; parallel, fails on any error
  local obj=$1 flags=$2; shift 2
  mkdir -p "$obj"
  printf '%s\n' "$@" | xargs -P "$JOBS" -I{} sh -c \
    'set -e; s="$1"; b=$(basename "$s" .c); '"$CC"' '"$flags"' -c "$s" -o "'"$obj"'/$b.o"' _ {}
}

build_lua() {
  local src=$W/lua obj=$W/lua-obj f
  unpack_orig "$DL/$(orig_of lua5.2)" "$src"
  local files=()
  for f in "$src"/src/*.c; do
    case $(basename "$f") in lua.c|luac.c) ;; *) files+=("$f") ;; esac
  done
  # Sized for the stub (scripts run briefly), built to wrap on signed overflow as the fuzzed build
  # does (the number reader multiplies long hex exponents into an int).
  local flags="-Os -fwrapv $LEAN -DLUA_COMPAT_ALL"
  # Lua's own number-to-integer conversion truncates on x86_64 but rounds to the low 32 bits
  # on i686; the i686 trick, enabled here, makes both builds read script numbers alike.
  [ "$ARCH" != x86_64 ] || flags="$flags -DLUA_IEEELL"
  compile_c "$obj" "$flags -I$src/src" "${files[@]}"
  mkdir -p "$OUT/lib" "$OUT/include/lua5.2"
  $AR rcs "$OUT/lib/liblua52.a" "$obj"/*.o
  for f in lua.h luaconf.h lualib.h lauxlib.h lua.hpp; do
    cp "$src/src/$f" "$OUT/include/lua5.2/" 2>/dev/null || cp "$src/etc/$f" "$OUT/include/lua5.2/"
  done
  LUA_VERSION=$(orig_of lua5.2 | sed 's/^lua5\.2_\(.*\)\.orig\..*/\1/')
}

build_lzma() {
  local src=$W/7zip obj=$W/lzma-obj f files=()
  unpack_orig "$DL/$(orig_of 7zip)" "$src"
  for f in 7zAlloc 7zArcIn 7zBuf 7zBuf2 7zCrc 7zCrcOpt 7zDec 7zFile 7zStream Bcj2 Bra Bra86 \
           BraIA64 CpuArch Delta Lzma2Dec LzmaDec Ppmd7 Ppmd7Dec; do
    files+=("$src/C/$f.c")
  done
  compile_c "$obj" "-O2 $LEAN -DNDEBUG -DZ7_PPMD_SUPPORT -DZ7_EXTRACT_ONLY" "${files[@]}"
  mkdir -p "$OUT/lib" "$OUT/include/lzma"
  $AR rcs "$OUT/lib/liblzma7z.a" "$obj"/*.o
  cp "$src"/C/*.h "$OUT/include/lzma/"
  LZMA_VERSION=$(sed -n 's/^#define MY_VERSION_NUMBERS "\([^"]*\)".*/\1/p' "$src/C/7zVersion.h")
  # The SDK's own extractor, linked with the same decoder build.
  mkdir -p "$OUT/bin"
  $CC -O2 -DNDEBUG -DZ7_PPMD_SUPPORT -DZ7_EXTRACT_ONLY -static "$src/C/Util/7z/7zMain.c" \
    "$OUT/lib/liblzma7z.a" -o "$OUT/bin/7zdec.exe"
}

cmake_cross() {     # $1 = source, $2 = build dir, rest = -D options; configures, builds, installs
  local s=$1 b=$2; shift 2
  cmake -S "$s" -B "$b" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DVEL_DEPS_DIR="$OUT" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$OUT" "$@" >"$b.log" 2>&1 \
    || { tail -40 "$b.log" >&2; die "configure failed: $s (log $b.log)"; }
  cmake --build "$b" -j "$JOBS" >>"$b.log" 2>&1 \
    || { tail -40 "$b.log" >&2; die "build failed: $s (log $b.log)"; }
  cmake --install "$b" >>"$b.log" 2>&1 || die "install failed: $s"
}

build_cares() {
  (cd "$W" && dpkg-source --no-check -x "$DL/$(dsc_of c-ares)" cares >/dev/null)
  cmake_cross "$W/cares" "$W/cares-build" \
    -DCMAKE_C_FLAGS="-DINADDRSZ=4 -fmacro-prefix-map=$W/= $LEAN" -DCMAKE_C_FLAGS_RELEASE="-Os -DNDEBUG" \
    -DCARES_STATIC=ON -DCARES_SHARED=OFF \
    -DCARES_BUILD_TOOLS=OFF -DCARES_BUILD_TESTS=OFF
}

build_curl() {
  (cd "$W" && dpkg-source --no-check -x "$DL/$(dsc_of curl)" curl >/dev/null)
  cmake_cross "$W/curl" "$W/curl-build" \
    -DCMAKE_C_FLAGS="-DCARES_STATICLIB -fmacro-prefix-map=$W/= $LEAN" -DCMAKE_C_FLAGS_RELEASE="-Os -DNDEBUG" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON \
    -DCURL_USE_OPENSSL=OFF -DCURL_WINDOWS_SSPI=ON -DENABLE_UNICODE=ON -DENABLE_ARES=ON \
    -DCARES_INCLUDE_DIR="$OUT/include" -DCARES_LIBRARY="$OUT/lib/libcares.a" \
    -DCURL_ZLIB=ON -DZLIB_INCLUDE_DIR="/usr/$TRIPLE/include" \
    -DZLIB_LIBRARY="/usr/$TRIPLE/lib/libz.a" -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DENABLE_UNIX_SOCKETS=OFF \
    -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_COOKIES=ON -DCURL_DISABLE_CRYPTO_AUTH=ON -DCURL_DISABLE_DOH=ON \
    -DCURL_DISABLE_GETOPTIONS=ON -DCURL_DISABLE_HSTS=ON -DCURL_DISABLE_HTTP_AUTH=ON -DCURL_DISABLE_MIME=ON \
    -DCURL_DISABLE_NETRC=ON -DCURL_DISABLE_NTLM=ON -DCURL_DISABLE_PARSEDATE=ON -DCURL_DISABLE_PROGRESS_METER=ON \
    -DCURL_DISABLE_SHUFFLE_DNS=ON
}

build_gtest() {
  [ -f /usr/src/googletest/CMakeLists.txt ] || die "/usr/src/googletest missing (package googletest)"
  cmake_cross /usr/src/googletest "$W/gtest-build" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

copy_headers() {
  local f
  cp -r /usr/include/spdlog /usr/include/fmt "$OUT/include/"
  cp /usr/include/stb/stb_image.h "$OUT/include/"
  [ ! -f /usr/include/stb/stb_image_write.h ] || cp /usr/include/stb/stb_image_write.h "$OUT/include/"
  mkdir -p "$W/sdlimg" "$OUT/include/nanosvg"
  tar -xf "$DL/$(orig_of libsdl2-image)" -C "$W/sdlimg" --wildcards '*/nanosvg.h' '*/nanosvgrast.h'
  for f in nanosvg.h nanosvgrast.h; do
    find "$W/sdlimg" -name "$f" -exec cp {} "$OUT/include/nanosvg/" \; -quit
    [ -f "$OUT/include/nanosvg/$f" ] || die "$f not found in the libsdl2-image sources"
  done
}

# The installs recorded the staging dir: point CMake configs at their own location and
# pkg-config/curl-config files at the final cache dir.
fix_paths() {
  local final=$CACHE/$KEY f
  rm -rf "$OUT/share"
  { grep -rlF "$OUT" "$OUT/lib/cmake" "$OUT/lib/pkgconfig" "$OUT/bin" 2>/dev/null || true; } | while read -r f; do
    case $f in
      *Targets.cmake) sed -i "s|$OUT|\${_IMPORT_PREFIX}|g" "$f" ;;
      *) sed -i "s|$OUT|$final|g" "$f" ;;
    esac
  done
  # curl's generated link info lists ws2_32 before libcares.a and omits iphlpapi (both
  # needed by c-ares): repeat/add them after it.
  sed -i 's|/lib/libcares.a;|/lib/libcares.a;\\$<LINK_ONLY:ws2_32>;\\$<LINK_ONLY:iphlpapi>;|' \
    "$OUT/lib/cmake/CURL/CURLTargets.cmake"
  sed -i -e 's|/lib/libcares.a |/lib/libcares.a -lws2_32 -liphlpapi |g' \
         -e 's|^Cflags: -I${includedir}.*|Cflags: -I${includedir} -DCURL_STATICLIB|' "$OUT/lib/pkgconfig/libcurl.pc"
  grep -q 'iphlpapi' "$OUT/lib/cmake/CURL/CURLTargets.cmake" || die "could not add iphlpapi to CURLTargets.cmake"
  ! grep -rlF "$BUILD_TMP" "$OUT/lib/cmake" "$OUT/lib/pkgconfig" "$OUT/bin" || die "staging path left in the files above"
}

write_env() {
  local v
  {
    echo "# written by tools/setup.sh"
    echo "VEL_DEPS_KEY=$KEY"
    echo "VEL_DEPS_ARCH=$ARCH"
    echo "VEL_DEPS_RECIPE=$RECIPE"
    echo "LUA_VERSION='$LUA_VERSION'"
    echo "LZMA_SDK_VERSION='$LZMA_VERSION'"
    v=$(sed -n 's/^#define LIBCURL_VERSION "\([^"]*\)".*/\1/p' "$OUT/include/curl/curlver.h"); echo "CURL_VERSION='$v'"
    v=$(sed -n 's/^#define ARES_VERSION_STR "\([^"]*\)".*/\1/p' "$OUT/include/ares_version.h"); echo "CARES_VERSION='$v'"
    echo "CURL_CFLAGS='-DCURL_STATICLIB'"
    echo "CURL_LIBS='-lcurl -lcares -lz -lws2_32 -liphlpapi -lcrypt32 -lbcrypt'"
    echo "SOURCES='$(awk '/\.dsc /{sub(/\.dsc$/,"",$1); printf "%s ", $1}' <<<"$SRC_URIS")'"
  } >"$OUT/deps.env"
}

BUILD_TMP=""
build_all() {
  # Sweep build dirs left by interrupted runs (we hold the lock, so none is live).
  rm -rf "$CACHE"/.build-*
  BUILD_TMP=$(mktemp -d "$CACHE/.build-$KEY.XXXXXX")
  trap 'rm -rf "$BUILD_TMP"' EXIT
  OUT=$BUILD_TMP/out W=$BUILD_TMP/work DL=$CACHE_ROOT/src
  mkdir -p "$OUT/lib" "$OUT/include" "$W"
  fetch_sources "$DL"
  local t0=$SECONDS
  log "building lua";   build_lua
  log "building lzma";  build_lzma
  log "building c-ares"; build_cares
  log "building curl";  build_curl
  log "building googletest"; build_gtest
  log "copying header-only libraries"; copy_headers
  fix_paths
  write_env
  mv -T "$OUT" "$CACHE/$KEY"
  rm -rf "$BUILD_TMP"; trap - EXIT
  log "built $CACHE/$KEY in $((SECONDS - t0)) s"
}

point_current() {
  [ "$(readlink "$CACHE/current" 2>/dev/null || true)" = "$KEY" ] && return
  ln -sfn "$KEY" "$CACHE/.current.$$"
  mv -T "$CACHE/.current.$$" "$CACHE/current"
}

# ---------------------------------------------------------------- main
setup_arch() {      # $1 = arch: builds (once) and points $CACHE_ROOT/$1/current at its libraries
  ARCH=$1 TRIPLE=$1-w64-mingw32
  CC=$TRIPLE-gcc-posix AR=$TRIPLE-ar
  # The C libraries' flags: sections as above; on i686 also no DWARF unwind tables, which only C++
  # exceptions read (x86_64 keeps its tables: the C runtime's longjmp unwinds through them).
  LEAN=$SECTIONS
  [ "$ARCH" != i686 ] || LEAN="$LEAN -fno-asynchronous-unwind-tables"
  TOOLCHAIN=$ROOT/cmake/mingw-$ARCH.cmake
  CACHE=$CACHE_ROOT/$ARCH
  [ -f "$TOOLCHAIN" ] || die "missing $TOOLCHAIN"
  mkdir -p "$CACHE"
  compute_key
  if [ ! -f "$CACHE/$KEY/deps.env" ]; then
    exec 8>"$CACHE/.lock"
    flock 8
    if [ ! -f "$CACHE/$KEY/deps.env" ]; then
      [ ! -e "$CACHE/$KEY" ] || rm -rf "$CACHE/$KEY"
      log "$ARCH: building the libraries"
      build_all
    fi
    point_current
    flock -u 8
  else
    point_current
  fi
  log "$ARCH: dependencies ready: $CACHE/current -> $KEY"
}

install_packages
mkdir -p "$CACHE_ROOT"
find_sources
for arch in $ARCHES; do setup_arch "$arch"; done
