#!/bin/bash
# Side-by-side run of rokan against fd on one thread and find, each looking for a
# command name that does not exist, so that every tool walks the whole tree. The tools
# take turns in every round, so that a change in the machine's load or the page cache
# falls on all of them alike; the figure is the median of the rounds.
#   bench/finder_vs_fd.sh [build-dir] [tree] [rounds]   (defaults: build, /usr, 11)
# Needs fd (Debian: apt-get install fd-find).
set -eu
build=${1:-build}
tree=${2:-/usr}
rounds=${3:-11}
rokan=$(cd "$build" && pwd)/rokan
fd=$(command -v fdfind || command -v fd)
name=NOSUCHCMD9
[ -x "$rokan" ] || { echo "no rokan in $build" >&2; exit 1; }
echo "tree $tree: $(find "$tree" 2>/dev/null | wc -l) entries; $(nproc) cores"

export K8_DRIVES="C=$tree"
tools=("rokan -R -S" "rokan -R -S -CAP" "fd -u -j1" "find")
run_tool() {
    case $1 in
    0) "$rokan" -R -S "$name" ;;
    1) "$rokan" -R -S -CAP "$name" ;;
    2) "$fd" -u -j1 -i -g "$name.{com,exe,bat}" "$tree" ;;
    3) find "$tree" -iname "$name.COM" -o -iname "$name.EXE" -o -iname "$name.BAT" ;;
    esac
}
cd /tmp
for t in 0 1 2 3; do run_tool $t >/dev/null 2>&1 || true; done  # warm the cache
declare -a times
for ((r = 0; r < rounds; r++)); do
    for t in 0 1 2 3; do
        start=$(date +%s%N)
        run_tool $t >/dev/null 2>&1 || true
        end=$(date +%s%N)
        times[$t]+="$(( (end - start) / 1000 )) "
    done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
for t in 0 1 2 3; do med[$t]=$(echo "${times[$t]}" | median); done
printf '%-18s %10s %9s %9s\n' tool "median ms" "/ fd -j1" "/ find"
for t in 0 1 2 3; do
    awk -v n="${tools[$t]}" -v m="${med[$t]}" -v fd="${med[2]}" -v f="${med[3]}" \
        'BEGIN {printf "%-18s %10.1f %9.2f %9.2f\n", n, m / 1000, m / fd, m / f}'
done
