#!/bin/bash
# Side-by-side runs of rokan against fd (one thread and all) and find over one tree.
# The whole-tree runs look for a name that does not exist, so that every tool walks
# the whole tree; the deep runs look for one program deep in the tree, which rokan (run
# mode) and fd -1 stop at. The tools take turns in every round, so that a change in the
# machine's load or the page cache falls on all of them alike; the figure is the median
# of the rounds. Then one run of each under strace -c -f (system calls) and the median
# peak resident memory of three runs. Everything once on all processors and once with
# taskset -c 0,1.
#   bench/finder_vs_fd.sh [build-dir] [tree] [rounds]   (defaults: build, /usr, 11)
# Needs fd (Debian: fd-find), strace and taskset.
set -eu
build=${1:-build}
tree=${2:-/usr}
rounds=${3:-11}
rokan=$(cd "$build" && pwd)/rokan
fd=$(command -v fdfind || command -v fd)
name=NOSUCHCMD9
[ -x "$rokan" ] || { echo "no rokan in $build" >&2; exit 1; }
tree=$(cd "$tree" && pwd)
work=$(mktemp -d /tmp/finder_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export K8_DRIVES="C=$tree;D=$work"

# The deep program: an executable with a plain DOS name (up to 8 letters, digits, "_"
# or "-", no extension) that no other entry of the tree is named, as deep as possible
# with a DOS path that rokan walks (under 80 bytes).
deep=$(find "$tree" -type f -perm -u+x -printf '%d %f %p\n' 2>/dev/null |
    awk -v t="$tree" '$2 ~ /^[a-z0-9_-]+$/ && length($2) <= 8 && length($3) - length(t) < 70' |
    sort -k1,1nr | while read -r depth base path; do
        if [ "$(find "$tree" -iname "$base" 2>/dev/null | wc -l)" = 1 ]; then echo "$base $path"; break; fi
    done)
deep_name=${deep%% *}
echo "tree $tree: $(find "$tree" 2>/dev/null | wc -l) entries, $(find "$tree" -type d 2>/dev/null | wc -l) directories;" \
    "$(nproc) processors; deep program ${deep#* }"

names=("rokan -R -S" "rokan -R -S -CAP" "fd -u -j1" "fd -u" "find"
       "rokan deep" "fd -j1 -1 deep" "fd -1 deep")
# Runs tool $1 under the commands of the array prefix (taskset, strace, time).
prefix=()
run_tool() {
    local p=(${prefix[@]+"${prefix[@]}"})
    case $1 in
    0) ${p[@]+"${p[@]}"} "$rokan" -R -S "$name" ;;
    1) ${p[@]+"${p[@]}"} "$rokan" -R -S -CAP -wD:\\ "$name" ;;
    2) ${p[@]+"${p[@]}"} "$fd" -u -j1 -i -g "$name.{com,exe,bat}" "$tree" ;;
    3) ${p[@]+"${p[@]}"} "$fd" -u -i -g "$name.{com,exe,bat}" "$tree" ;;
    4) ${p[@]+"${p[@]}"} find "$tree" -iname "$name.COM" -o -iname "$name.EXE" -o -iname "$name.BAT" ;;
    5) ${p[@]+"${p[@]}"} "$rokan" -R -S -wD:\\ "$deep_name" ;;
    6) ${p[@]+"${p[@]}"} "$fd" -u -j1 -1 -i -g "$deep_name" "$tree" ;;
    7) ${p[@]+"${p[@]}"} "$fd" -u -1 -i -g "$deep_name" "$tree" ;;
    esac
}
tools=(0 1 2 3 4)
[ -n "$deep_name" ] && tools+=(5 6 7)

median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

measure() {
    local pin=("$@") t r start end m
    declare -A times=() med=() calls=() rss=()
    # From the work directory's parent, on no drive: rokan starts on drive C.
    cd "$(dirname "$work")"
    prefix=(${pin[@]+"${pin[@]}"})
    for t in "${tools[@]}"; do run_tool "$t" >/dev/null 2>&1 || true; done  # warm the cache
    for ((r = 0; r < rounds; r++)); do
        for t in "${tools[@]}"; do
            start=$(date +%s%N)
            run_tool "$t" >/dev/null 2>&1 || true
            end=$(date +%s%N)
            times[$t]+="$(((end - start) / 1000)) "
        done
    done
    for t in "${tools[@]}"; do
        med[$t]=$(echo "${times[$t]}" | median)
        prefix=(${pin[@]+"${pin[@]}"} strace -c -f -o "$work/strace.$t")
        run_tool "$t" >/dev/null 2>&1 || true
        calls[$t]=$(awk '$NF == "total" {print ($4 ~ /^[0-9]+$/) ? $4 : $3}' "$work/strace.$t")
        m=""
        prefix=(${pin[@]+"${pin[@]}"} /usr/bin/time -o "$work/rss" -f %M)
        for r in 1 2 3; do
            run_tool "$t" >/dev/null 2>&1 || true
            m+="$(tail -1 "$work/rss") "
        done
        rss[$t]=$(echo "$m" | median)
    done
    printf '%-18s %10s %9s %9s %9s %9s %11s\n' tool "median ms" "/fd -j1" "/fd -u" "/find" syscalls "peak RSS KB"
    for t in "${tools[@]}"; do
        local base1=${med[2]} base=${med[3]}
        [ "$t" -ge 5 ] && base1=${med[6]} && base=${med[7]}
        awk -v n="${names[$t]}" -v m="${med[$t]}" -v a="$base1" -v b="$base" -v f="${med[4]}" \
            -v c="${calls[$t]}" -v k="${rss[$t]}" \
            'BEGIN {printf "%-18s %10.1f %9.2f %9.2f %9.2f %9s %11s\n", n, m / 1000, m / a, m / b, m / f, c, k}'
    done
    echo "system calls of rokan -R -S and fd -u -j1:"
    for t in 0 2; do
        printf '  %-12s' "${names[$t]}"
        awk '$NF ~ /^(getdents64|openat|newfstatat|fstat|statfs|fstatfs|close|futex)$/ {printf " %s %s", $NF, $4}' \
            "$work/strace.$t"
        echo
    done
}

echo
echo "== all $(nproc) processors (the deep rows compare with fd -j1 -1 and fd -1)"
measure
echo
echo "== taskset -c 0,1"
measure taskset -c 0,1
