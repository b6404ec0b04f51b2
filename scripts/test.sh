#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice: a normal build, then one with
# AddressSanitizer and UndefinedBehaviorSanitizer, where any report fails the run.
# K8_TEST_QUICK=1 skips the sanitizer pass and the fuzzing pass.
# Build and test output goes to logs under build*/logs/; what is printed is each pass's
# result and a summary, and the full log of whatever failed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${K8_JOBS:-$(nproc)}"  # K8_JOBS=n: fewer parallel jobs on a shared machine
werror=OFF
[ -n "${CI:-}" ] && werror=ON
summary=()

# run LOG COMMAND...: the command's output into LOG; on failure the log is printed.
run() {
  local log="$1"
  shift
  mkdir -p "$(dirname "$log")"
  if "$@" >"$log" 2>&1; then
    return 0
  fi
  echo "---- failed: $* (full log: $log)"
  cat "$log"
  return 1
}

# test_pass NAME DIR [cmake options]: configure and build DIR, run its tests.
test_pass() {
  local name="$1" dir="$2"
  shift 2
  echo "== $name: building in $dir/ (log: $dir/logs/build.log)"
  run "$dir/logs/build.log" bash -c "scripts/setup.sh && cmake -S . -B '$dir' $* && cmake --build '$dir' -j$jobs"
  echo "== $name: testing (log: $dir/logs/test.log)"
  local env=()
  if [ "$name" = sanitizers ]; then
    env=(ASAN_OPTIONS=abort_on_error=0:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
  fi
  if ! env "${env[@]}" ctest --test-dir "$dir" --output-on-failure -j"$jobs" >"$dir/logs/test.log" 2>&1; then
    # The failing tests' own output, then ctest's list of them.
    sed -n '/\*\*\*Failed\|\*\*\*Exception\|\*\*\*Timeout/,/^ *Start [0-9]*:/p' "$dir/logs/test.log"
    sed -n '/tests passed/,$p' "$dir/logs/test.log"
    echo "---- $name: tests failed (full log: $dir/logs/test.log)"
    exit 1
  fi
  local result
  result="$(grep 'tests passed' "$dir/logs/test.log")"
  echo "   $result"
  summary+=("$name: $result")
}

test_pass normal build -DK8_WERROR=$werror
if [ "${K8_TEST_QUICK:-0}" != "1" ]; then
  test_pass sanitizers build-sanitize -DCMAKE_BUILD_TYPE=Debug -DK8_SANITIZE=ON -DK8_WERROR=$werror
  # A short fuzzing pass (clang): every target of tests/fuzz for 20 s, all at once.
  echo "== fuzzing: 20 s a target (log: build-fuzz/logs/fuzz.log)"
  run build-fuzz/logs/fuzz.log tests/fuzz/run_fuzzers.sh 20
  grep '^fuzz_' build-fuzz/logs/fuzz.log | sed 's/^/   /'
  summary+=("fuzzing: $(grep -c '^fuzz_.*no finding' build-fuzz/logs/fuzz.log) targets, no finding")
fi
echo "== summary"
printf '   %s\n' "${summary[@]}"
