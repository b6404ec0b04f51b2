#!/bin/bash
# The programs that show no screen carry no front end: neither rokan nor sorago (nor
# k8) links the libraries of the terminal, the window or the PNG snapshots, while
# k8menu and k8menu-window, which show one, do (so that the check looks at the right thing).
#   tests/e2e/display_libraries_test.sh BUILD-DIR
set -u
build=$1
front_end_libs='libpng|libtermkey|libSDL2|libvterm'
status=0
for prog in rokan sorago k8; do
    libs=$(ldd "$build/$prog") || { echo "ldd failed on $prog"; exit 1; }
    if found=$(grep -E "$front_end_libs" <<<"$libs"); then
        echo "$prog links a front end's library:"
        echo "$found"
        status=1
    fi
done
# k8menu carries the terminal's and the snapshots' libraries but not the window's SDL
# and libvterm, which only the window's program k8menu-window loads.
k8menu_libs=$(ldd "$build/k8menu")
if [ "$(grep -cE 'libpng|libtermkey' <<<"$k8menu_libs")" -ne 2 ] || grep -qE 'libSDL2|libvterm' <<<"$k8menu_libs"; then
    echo "k8menu should link libpng and libtermkey, and neither SDL nor libvterm:"
    echo "$k8menu_libs"
    status=1
fi
if [ "$(ldd "$build/k8menu-window" | grep -cE 'libpng|libSDL2|libvterm')" -ne 3 ]; then
    echo "k8menu-window does not link libpng, SDL and libvterm:"
    ldd "$build/k8menu-window"
    status=1
fi
exit $status
