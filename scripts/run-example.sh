#!/usr/bin/env bash
# Builds the four programs (installing what is missing) and starts the menu on the
# bundled example. The tests and benchmarks are not built: scripts/test.sh does that.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
log="$top/build/logs/run-example.log"
mkdir -p "$top/build/logs"
echo "building k8, k8menu, rokan and sorago into build/ (log: build/logs/run-example.log)..." >&2
werror=OFF
[ -n "${CI:-}" ] && werror=ON
if ! { "$top/scripts/setup.sh" && cmake -S "$top" -B "$top/build" -DK8_WERROR=$werror &&
       cmake --build "$top/build" -j"${K8_JOBS:-$(nproc)}" --target k8 k8menu rokan sorago; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
cd "$top/examples"
exec "$top/build/k8" "$@"
