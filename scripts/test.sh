#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice: a normal build, then one with
# AddressSanitizer and UndefinedBehaviorSanitizer, where any report fails the run.
# K8_TEST_QUICK=1 skips the sanitizer pass.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
jobs="$(nproc)"
ctest --test-dir build --output-on-failure -j"$jobs"
if [ "${K8_TEST_QUICK:-0}" != "1" ]; then
  werror=OFF
  [ -n "${CI:-}" ] && werror=ON
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DK8_SANITIZE=ON -DK8_WERROR=$werror >/dev/null
  cmake --build build-sanitize -j"$jobs"
  ASAN_OPTIONS=abort_on_error=0:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
fi
# A short fuzzing pass (clang): every target of tests/fuzz for 20 s, all at once.
if [ "${K8_TEST_QUICK:-0}" != "1" ]; then
  tests/fuzz/run_fuzzers.sh 20
fi
