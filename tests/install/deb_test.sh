#!/usr/bin/env bash
# cpack -G DEB makes a package whose dependencies were computed; unpacked into a
# temporary root, its k8 and rokan run.
set -euo pipefail
build="$1"
tmp="$(mktemp -d /tmp/k8debXXXXXX)"
trap 'rm -rf "$tmp"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; exit 1; }
deb="$(ls "$tmp"/out/*.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libpng libtermkey; do
  case "$depends" in *"$lib"*) ;; *) echo "Depends lacks $lib: $depends"; exit 1 ;; esac
done
dpkg-deb -x "$deb" "$tmp/root"
version="$("$tmp/root/usr/bin/k8" --version)"
[ "$version" = "k8 $(dpkg-deb -f "$deb" Version)" ] || { echo "k8 --version says: $version"; exit 1; }
[ -e "$tmp/root/usr/share/man/man5/k8menu.dat.5" ] || { echo "no k8menu.dat(5) in the package"; exit 1; }
mkdir -p "$tmp/drive/BIN"
printf 'echo found\r\n' > "$tmp/drive/BIN/TOOL.BAT"
cd "$tmp/drive"
code=0
K8_DRIVES="C=$tmp/drive" "$tmp/root/usr/bin/rokan" -R -S -WC:\\ tool >/dev/null || code=$?
[ "$code" = 77 ] || { echo "rokan ended with $code"; exit 1; }
grep -q 'TOOL\|tool' '$$RKAN$$.BAT' || { echo "rokan wrote no batch file for the match"; exit 1; }
