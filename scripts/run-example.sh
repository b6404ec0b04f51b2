#!/usr/bin/env bash
# Builds (installing what is missing) and starts the menu on the bundled example.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
echo "building into build/ (the first time takes a few minutes)..." >&2
"$top/scripts/build.sh" >/dev/null
cd "$top/examples"
export PATH="$top/build:$PATH"
exec "$top/build/k8" "$@"
