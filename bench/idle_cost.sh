#!/usr/bin/env bash
# What a waiting menu costs, measured on the whole process in a tmux pane: wake-ups
# (voluntary context switches) and CPU (schedstat) over SECONDS, for k8menu waiting
# with its clock ticking, `dialog --menu` and a bare poll(..., 50) loop; with
# `--dots` also k8menu's dot screen (it starts at the second minute turn, so the run
# takes up to two minutes more).
#   bench/idle_cost.sh [--dots] [K8MENU ...]   (default build/k8menu; SECONDS=20)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
dots=0
if [ "${1:-}" = --dots ]; then dots=1; shift; fi
[ $# -gt 0 ] || set -- "$top/build/k8menu"
bins=()
for bin in "$@"; do bins+=("$(realpath "$bin")"); done
set -- "${bins[@]}"
seconds=${SECONDS_TO_MEASURE:-20}
work=$(mktemp -d /tmp/k8idle.XXXXXX)
sock=k8idle$$
trap 'tmux -L $sock kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# A 3,500-line menu (idle action after 5 minutes: none while measuring), and one
# whose dot screen starts after a minute.
menu() {
    printf 'G;(2,3,17,40,   Main)\r\nH;(6,5,14,40,   Sub)\r\nE;%s\r\nF;0\r\n' "$1"
    for t in $(seq 0 39); do
        printf 't;Top item %d\r\n' "$t"
        for s in $(seq 0 9); do printf 's;Sub item %d\r\nCD \\WORK\\%d\r\nRUN %d %d\r\n' "$s" "$s" "$t" "$s"; done
    done
    for _ in $(seq 1 2256); do printf 'REM filler line of a larger menu\r\n'; done
}
mkdir -p "$work/idle" "$work/dots"
menu 5 >"$work/idle/K8MENU.DAT"
menu 1 >"$work/dots/K8MENU.DAT"
printf '#include <poll.h>\nint main(void) { for (;;) poll(0, 0, 50); }\n' >"$work/poll.c"
cc -O2 -o "$work/poll50" "$work/poll.c"

tmux -L $sock new-session -d -x 100 -y 30 -s bench sleep 100000
started_pid() { tmux -L $sock display-message -p -t "$1" '#{pane_pid}'; }

# Voluntary context switches and CPU nanoseconds of a process.
sample() { echo "$(awk '/^voluntary_ctxt_switches/ {print $2}' /proc/$1/status) $(cut -d' ' -f1 /proc/$1/schedstat)"; }

measure() {  # name pid
    local a b
    a=$(sample "$2")
    sleep "$seconds"
    b=$(sample "$2")
    set -- "$1" $a $b
    awk -v n="$1" -v s="$seconds" -v w0="$2" -v c0="$3" -v w1="$4" -v c1="$5" 'BEGIN {
        printf "%-28s %7.2f wake-ups/s %9.4f %% of a core\n", n, (w1 - w0) / s, (c1 - c0) / (s * 1e7) }'
}

run_in_pane() {  # window-name dir command...
    local name=$1 dir=$2
    shift 2
    tmux -L $sock new-window -d -t bench -n "$name" -c "$dir" "$(printf '%q ' env LANG=C.UTF-8 "$@")"
    sleep 3
    started_pid "bench:$name"
}

i=0
for bin in "$@"; do
    i=$((i + 1))
    pid=$(run_in_pane "k$i" "$work/idle" "$bin" -QON)
    measure "k8menu waiting ($(basename "$bin"))" "$pid"
    tmux -L $sock kill-window -t "bench:k$i"
done
if command -v dialog >/dev/null; then
    items=()
    for t in $(seq 0 39); do items+=("$t" "Top item $t"); done
    pid=$(run_in_pane dialog "$work" dialog --menu "Main" 20 60 12 "${items[@]}")
    measure "dialog --menu" "$pid"
    tmux -L $sock kill-window -t bench:dialog
else
    echo "dialog --menu                (dialog is not installed)"
fi
pid=$(run_in_pane poll "$work" "$work/poll50")
measure "poll(..., 50) loop" "$pid"
tmux -L $sock kill-window -t bench:poll

if [ $dots = 1 ]; then
    pids=()
    i=0
    for bin in "$@"; do
        i=$((i + 1))
        pids+=("$(run_in_pane "d$i" "$work/dots" "$bin" -QON)")
    done
    # The dot screen begins when the minute after the start's minute begins.
    sleep $((125 - $(date +%S | sed 's/^0//')))
    i=0
    for bin in "$@"; do
        measure "k8menu dot screen ($(basename "$bin"))" "${pids[$i]}"
        i=$((i + 1))
    done
fi
