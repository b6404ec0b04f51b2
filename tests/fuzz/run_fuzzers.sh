#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz (clang) and runs each for SECONDS (default 20),
# all at once, each with its own corpus under build-fuzz/corpus/<target> and the seeds
# it writes itself. A finding leaves crash-*/timeout-* files in build-fuzz/findings and
# fails the run. K8_FUZZ_JOBS limits how many run at the same time (default: all).
set -euo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
seconds="${1:-20}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK8_FUZZ=ON >/dev/null
targets=()
for source in tests/fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

out="$repo/build-fuzz/findings"
mkdir -p "$out"
jobs="${K8_FUZZ_JOBS:-${#targets[@]}}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {
  local name="$1" corpus="$repo/build-fuzz/corpus/$1" seeds="$repo/build-fuzz/seeds/$1"
  mkdir -p "$corpus" "$seeds"
  if K8_FUZZ_SEEDS="$seeds" "$repo/build-fuzz/tests/fuzz/$name" -max_total_time="$seconds" -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/$name-" \
       "$corpus" "$seeds" >"$out/$name.log" 2>&1; then
    echo "$name: ${seconds}s, no finding ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/$name.log" | grep -o '[0-9]*$') runs)"
  else
    echo "$name: FINDING, see $out/$name.log"
    return 1
  fi
}

pids=()
status=0
for name in "${targets[@]}"; do
  run_one "$name" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "$jobs" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
exit "$status"
