#!/usr/bin/env bash
# cmake --install into a temporary prefix: the programs, manual pages (compressed),
# examples and README with the document it links to land where a user looks for them, and the installed k8 finds the installed
# rokan and sorago beside it.
set -euo pipefail
build="$1"
tmp="$(mktemp -d /tmp/k8instXXXXXX)"
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/p" >/dev/null
for f in bin/k8 bin/k8menu bin/k8menu-window bin/rokan bin/sorago share/man/man1/k8.1.gz \
         share/man/man1/k8menu.1.gz share/man/man1/k8menu-window.1.gz share/man/man1/rokan.1.gz \
         share/man/man1/sorago.1.gz share/man/man5/k8menu.dat.5.gz share/k8menu/examples/K8MENU.DAT \
         share/applications/k8menu.desktop share/icons/hicolor/128x128/apps/k8menu.png \
         share/doc/k8menu/README.md share/doc/k8menu/docs/menu-file.md; do
  [ -e "$tmp/p/$f" ] || { echo "not installed: $f"; exit 1; }
done
mkdir "$tmp/menu"
printf 't;Tools\r\ns;Find\r\nROKAN -R sh\r\nSORAGO -F1\r\n' > "$tmp/menu/K8MENU.DAT"
cd "$tmp/menu"
out="$(env -u XDG_CONFIG_HOME HOME="$tmp" K8_DRIVES="C=$tmp" PATH=/usr/bin:/bin "$tmp/p/bin/k8" --check)" ||
  { echo "k8 --check of the installed programs failed: $out"; exit 1; }
