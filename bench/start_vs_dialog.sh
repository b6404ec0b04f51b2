#!/usr/bin/env bash
# Start-to-quit of k8menu on a 3,500-line menu beside `dialog --menu` (its 40 top
# items), alternated, on a pty of the driver's own: first frame drawn, then quit. The
# menu's folder lies in a folder of 5,000 entries, as under a large /tmp.
#   bench/start_vs_dialog.sh [RUNS] [K8MENU ...]   (default 60 runs, build/k8menu)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
runs=${1:-60}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- "$top/build/k8menu"
driver="$top/build/bench/bench_start_to_quit"
[ -x "$driver" ] || { echo "build the benchmarks first (scripts/build.sh)" >&2; exit 2; }
work=$(mktemp -d /tmp/k8start.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/many/menu"
(cd "$work/many" && seq -f 'entry%g.txt' 1 5000 | xargs touch)
{
    printf 'G;(2,3,17,40,   Main)\r\nH;(6,5,14,40,   Sub)\r\nE;5\r\nF;0\r\n'
    for t in $(seq 0 39); do
        printf 't;Top item %d\r\n' "$t"
        for s in $(seq 0 9); do printf 's;Sub item %d\r\nCD \\WORK\\%d\r\nRUN %d %d\r\n' "$s" "$s" "$t" "$s"; done
    done
    for _ in $(seq 1 2256); do printf 'REM filler line of a larger menu\r\n'; done
} >"$work/many/menu/K8MENU.DAT"
items=()
for t in $(seq 0 39); do items+=("$t" "Top item $t"); done
args=()
for bin in "$@"; do args+=('\e[27u' "$(realpath "$bin")" -QON --); done
cd "$work/many/menu"
TERM=xterm-256color LANG=C.UTF-8 "$driver" "$runs" "${args[@]}" '\r' dialog --menu Main 20 60 12 "${items[@]}"
