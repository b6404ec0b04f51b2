#!/usr/bin/env bash
# Configures and builds into build/ (installing what is missing first).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S . -B build -DK8_WERROR=$werror >/dev/null
cmake --build build -j"$(nproc)"
