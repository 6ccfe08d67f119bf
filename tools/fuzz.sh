#!/usr/bin/env bash
# tools/fuzz.sh [TARGET] [SECONDS] - builds the fuzz targets natively (clang, libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer; build/fuzz) and runs one target, or each in turn,
# for SECONDS (default 60) each, one fuzzer process at a time at the lowest priority.
#
# Corpora: the seeds fuzz/corpus/<target>/ and the saved inputs fuzz/regressions/<target>/ are read;
# what the fuzzer adds goes to build/fuzz/corpus/<target>/. Per target it prints executions,
# executions per second and the coverage (edges) before and after. A crash, leak, timeout or
# out-of-memory input is minimised and saved as fuzz/regressions/<target>/<kind>-<sha1>, which the
# suite's replay test then runs every time; the script exits 1 after such a finding.
#
#   VEL_FUZZ_RUNS=N      stop a target after N executions (default: time only)
#   VEL_FUZZ_BUILD=DIR   build folder (default build/fuzz)
#   tools/fuzz.sh --list prints the target names
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${VEL_FUZZ_BUILD:-$ROOT/build/fuzz}
say() { printf '[fuzz] %s\n' "$*"; }
# No periodic hand-back of freed memory: on a busy machine those calls stalled for seconds and
# passed for hangs. The timeout (60 s) is wall-clock time at the lowest priority.
# Fresh allocations read as all ones: a read of memory never written then shows the same way on
# every run (by default most of a block keeps whatever the last input left there).
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_release_to_os_interval_ms=-1:max_malloc_fill_size=1048576:malloc_fill_byte=255

# Largest input per target (bytes); archives need room for a directory and some data.
max_len() {
  case $1 in
    skinzip|payload7z) echo 16384 ;;
    markup) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

configure() {
  CC=clang CXX=clang++ cmake -S "$ROOT/fuzz" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVEL_FUZZ_ENGINE=libfuzzer >"$BUILD.configure.log" 2>&1 \
    || { cat "$BUILD.configure.log" >&2; exit 2; }
}

build() {  # target names
  local programs=()
  for t in "$@"; do programs+=("fuzz_$t"); done
  nice -n 19 cmake --build "$BUILD" -j2 --target "${programs[@]}" >"$BUILD.build.log" 2>&1 \
    || { tail -40 "$BUILD.build.log" >&2; exit 2; }
}

stat_of() { sed -n "s/^stat::$1: *//p" "$2" | tail -1; }
cov_of() { grep -o "cov: [0-9]*" <<<"$1" | tail -1 | cut -d' ' -f2; }

# Minimises the finding and keeps it with the regression inputs.
save_finding() {  # $1 target, $2 artifact
  local t=$1 artifact=$2 kind sum dest min=$BUILD/artifacts/$1/minimised
  kind=$(basename "$artifact" | cut -d- -f1)
  rm -f "$min"
  if [ "$kind" = crash ] || [ "$kind" = leak ]; then
    nice -n 19 "$BUILD/fuzz_$t" -minimize_crash=1 -max_total_time=120 -runs=100000 \
      -exact_artifact_path="$min" "$artifact" >"$BUILD/logs/$t.minimise.log" 2>&1 || true
  fi
  [ -s "$min" ] || cp "$artifact" "$min"
  sum=$(sha1sum <"$min" | cut -c1-16)
  dest=$ROOT/fuzz/regressions/$t/$kind-$sum
  mkdir -p "$(dirname "$dest")"
  cp "$min" "$dest"
  say "$t: FINDING ($kind) saved as ${dest#"$ROOT"/}; the report is in ${BUILD#"$ROOT"/}/logs/$t.log"
}

run_target() {  # $1 target, $2 seconds
  local t=$1 seconds=$2 log dict=() runs=() first last rc=0 artifact
  log=$BUILD/logs/$t.log
  mkdir -p "$BUILD/corpus/$t" "$BUILD/artifacts/$t" "$BUILD/logs" "$ROOT/fuzz/regressions/$t"
  [ ! -f "$ROOT/fuzz/dict/$t.dict" ] || dict=(-dict="$ROOT/fuzz/dict/$t.dict")
  [ -z "${VEL_FUZZ_RUNS:-}" ] || runs=(-runs="$VEL_FUZZ_RUNS")
  find "$BUILD/artifacts/$t" -maxdepth 1 -type f -name '*-*' -delete
  say "$t: fuzzing for $seconds s"
  nice -n 19 "$BUILD/fuzz_$t" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
    -max_len="$(max_len "$t")" -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$t/" \
    "${dict[@]}" "${runs[@]}" "$BUILD/corpus/$t" "$ROOT/fuzz/corpus/$t" "$ROOT/fuzz/regressions/$t" \
    >"$log" 2>&1 || rc=$?
  first=$(grep -m1 -E '^#[0-9]+[[:space:]]+INITED' "$log" || true)
  last=$(grep -E '^#[0-9]+[[:space:]]' "$log" | tail -1 || true)
  say "$t: $(stat_of number_of_executed_units "$log") executions, $(stat_of average_exec_per_sec "$log") exec/s," \
      "coverage $(cov_of "$first") -> $(cov_of "$last") edges, $(stat_of new_units_added "$log") new inputs," \
      "peak $(stat_of peak_rss_mb "$log") MB"
  # Slow units (over 10 s) are reported, not saved: the machine may be busy; the timeout decides.
  ! grep -q 'Slowest unit' "$log" || say "$t: $(grep -c 'Slowest unit' "$log") slow units reported (see the log)"
  artifact=$(find "$BUILD/artifacts/$t" -maxdepth 1 -type f -name '*-*' ! -name 'slow-unit-*' | head -1)
  if [ -n "$artifact" ]; then
    save_finding "$t" "$artifact"
    return 1
  fi
  if [ $rc -ne 0 ]; then
    say "$t: fuzzer exited with $rc without an input to save; see $log"
    return 1
  fi
}

main() {
  mkdir -p "$BUILD"
  configure
  if [ "${1:-}" = --list ]; then
    cat "$BUILD/targets.txt"
    return 0
  fi
  local target=${1:-all} seconds=${2:-60} targets t failed=0
  if [ "$target" = all ]; then
    mapfile -t targets <"$BUILD/targets.txt"
  else
    grep -qx "$target" "$BUILD/targets.txt" || { say "no target $target; one of: $(tr '\n' ' ' <"$BUILD/targets.txt")"; return 2; }
    targets=("$target")
  fi
  say "building ${targets[*]} in ${BUILD#"$ROOT"/}"
  build "${targets[@]}"
  for t in "${targets[@]}"; do
    run_target "$t" "$seconds" || failed=1
  done
  return $failed
}

# One line, read whole before it runs: an edit of this file cannot reach a run in progress.
main "$@"; exit
