#!/usr/bin/env bash
# What the window costs while the menu waits: wake-ups (voluntary context switches,
# all threads) and CPU of k8menu-window and of the k8menu it serves over SECONDS, the
# session at the example menu in its window under Xvfb (no window manager needed).
#   bench/window_idle.sh [DISPLAY_NUMBER]   (default: a free one; SECONDS_TO_MEASURE=10)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
seconds=${SECONDS_TO_MEASURE:-10}
work=$(mktemp -d /tmp/k8widle.XXXXXX)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
cp -r "$top"/examples/. "$work/"
if [ $# -gt 0 ]; then
    Xvfb ":$1" -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null &
else
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
fi
pids+=($!)
sleep 1
display=":${1:-$(cat "$work/display")}"
(cd "$work" && DISPLAY=$display K8_DISPLAY=window SDL_AUDIODRIVER=dummy exec "$top/build/k8" -QON >/dev/null 2>&1) &
pids+=($!)
sleep 3
window=$(pgrep -n -f "^$top/build/k8menu-window" )
menu=$(pgrep -n -f "^$top/build/k8menu( |$)")

# Voluntary context switches of every thread, and CPU nanoseconds.
sample() {
    local w=0 c=0
    for t in /proc/$1/task/*; do
        w=$((w + $(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status")))
        c=$((c + $(cut -d' ' -f1 "$t/schedstat")))
    done
    echo "$w $c"
}
a_w=$(sample "$window"); a_m=$(sample "$menu")
sleep "$seconds"
b_w=$(sample "$window"); b_m=$(sample "$menu")
report() {
    set -- "$1" $2
    awk -v n="$1" -v s="$seconds" -v w0="$2" -v c0="$3" -v w1="$4" -v c1="$5" 'BEGIN {
        printf "%-30s %6.2f wake-ups/s %9.4f %% of a core\n", n, (w1 - w0) / s, (c1 - c0) / (s * 1e7) }'
}
report "k8menu-window at the menu" "$a_w $b_w"
report "k8menu in the window" "$a_m $b_m"
