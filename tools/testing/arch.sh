# tools/testing/arch.sh - sourced by the project's scripts: the two builds and which of them this host runs.
#
# Every host builds both; the x86_64 programs run under Wine's 64-bit loader everywhere, the
# i686 ones only where 32-bit x86 code runs at all. That is found out by doing, not by
# reading uname or the kernel configuration: Wine's own 32-bit loader is started once.

VEL_ALL_ARCHES="x86_64 i686"

# vel_can_run_i686: 0 when 32-bit programs run here; otherwise VEL_I686_SKIP says why, in one line.
vel_can_run_i686() {
  local loader=/usr/lib/wine/wine out
  VEL_I686_SKIP=""
  if [ ! -x "$loader" ]; then
    VEL_I686_SKIP="Wine's 32-bit loader ($loader, package wine32:i386) is not installed"
    return 1
  fi
  if out=$("$loader" --version 2>&1 </dev/null); then return 0; fi
  out=$(printf '%s\n' "$out" | tail -n 1)
  VEL_I686_SKIP="this host runs no 32-bit x86 code ($loader --version: ${out##*: })"
  return 1
}

# vel_wine_arch ARCH: the tools/testing/wine-run loader choice for a build's programs.
vel_wine_arch() { if [ "$1" = x86_64 ]; then echo win64; else echo wow64; fi; }
