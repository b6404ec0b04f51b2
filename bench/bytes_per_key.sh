#!/usr/bin/env bash
# Bytes k8menu sends to a terminal (tmux, 256 colours) for one top-menu cursor move and
# for opening and closing a sub-menu, on examples/K8MENU.DAT. Medians of several keys;
# a key whose frame also carries the clock's new second is left out.
#   bench/bytes_per_key.sh [K8MENU ...]   (default build/k8menu; COLORTERM=truecolor
#   for 24-bit colours)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -gt 0 ] || set -- "$top/build/k8menu"
work=$(mktemp -d /tmp/k8bytes.XXXXXX)
sock=k8bytes$$
trap 'tmux -L $sock kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$top"/examples/* "$work/"

# Sends one key and prints the bytes written for it, or "clock" when the frame
# also redrew the clock (row 1, from column 72).
bytes_for() {
    : >"$work/out"
    tmux -L $sock send-keys -t bench "$1"
    sleep 0.3
    if grep -q $'\033\\[1;7[2-9]H' "$work/out"; then echo clock; else wc -c <"$work/out"; fi
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }

for bin in "$@"; do
    bin=$(realpath "$bin")
    tmux -L $sock kill-server 2>/dev/null && sleep 0.5 || true
    tmux -L $sock new-session -d -s bench -x 100 -y 30 -c "$work" "LANG=C.UTF-8 COLORTERM=${COLORTERM:-} $(printf %q "$bin") -QON"
    sleep 2
    tmux -L $sock pipe-pane -t bench -o "cat >> $work/out"
    sleep 1
    moves=() opens=() closes=()
    for _ in 1 2 3 4; do
        for key in Down Down Up Up; do moves+=("$(bytes_for $key)"); done
        opens+=("$(bytes_for Right)")
        closes+=("$(bytes_for Left)")
    done
    pick() { printf '%s\n' "$@" | grep -v clock | median; }
    printf '%-28s move %s bytes, sub-menu open %s, close %s (moves seen: %s)\n' "$(basename "$bin")" \
        "$(pick "${moves[@]}")" "$(pick "${opens[@]}")" "$(pick "${closes[@]}")" "${moves[*]}"
done
