#!/usr/bin/env bash
# Every manual page is clean under mandoc -T lint. Their cross-references to each other
# are found only once they are installed, so only those are let through.
set -euo pipefail
man_dir="$1"
status=0
for page in "$man_dir"/*.[0-9]; do
  out="$(mandoc -T lint "$page" 2>&1 |
         grep -v -E 'referenced manual not found: Xr (k8|k8menu|k8menu-window|rokan|sorago|k8menu\.dat) [15]( |$)' || true)"
  if [ -n "$out" ]; then
    echo "$out"
    status=1
  fi
done
pages=("$man_dir"/*.[0-9])
[ "${#pages[@]}" -ge 6 ] || { echo "expected six manual pages, found ${#pages[@]}"; status=1; }
exit $status
