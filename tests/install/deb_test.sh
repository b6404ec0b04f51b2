#!/usr/bin/env bash
# cpack -G DEB makes two packages: k8menu (the terminal programs) and k8menu-window (the
# window, the only one that depends on SDL). lintian finds no error and no warning in
# either; installed with dpkg -i into a folder of the test's own, the programs run
# (k8 --version, rokan, a headless k8menu on the installed example, and k8menu
# starting k8menu-window beside it), and dpkg -P removes every file again.
set -euo pipefail
build="$1"
tmp="$(mktemp -d /tmp/k8debXXXXXX)"
installed=0
trap 'rm -rf "$tmp"' EXIT
fail() { echo "$*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; exit 1; }
menu_deb="$(ls "$tmp"/out/k8menu_*.deb)"
window_deb="$(ls "$tmp"/out/k8menu-window_*.deb)"
version="$(dpkg-deb -f "$menu_deb" Version)"

# Each package depends on what its own programs link.
menu_depends="$(dpkg-deb -f "$menu_deb" Depends)"
window_depends="$(dpkg-deb -f "$window_deb" Depends)"
for lib in libc6 libpng libtermkey; do
  case "$menu_depends" in *"$lib"*) ;; *) fail "k8menu's Depends lacks $lib: $menu_depends" ;; esac
done
case "$menu_depends" in *sdl*) fail "k8menu depends on SDL: $menu_depends" ;; esac
for dep in libsdl2 "k8menu (= $version)"; do
  case "$window_depends" in *"$dep"*) ;; *) fail "k8menu-window's Depends lacks $dep: $window_depends" ;; esac
done
# The window's program, page and desktop files are in its package only, and the README
# has the document it links to beside it.
menu_files="$(dpkg-deb -c "$menu_deb" | awk '{print $6}')"
window_files="$(dpkg-deb -c "$window_deb" | awk '{print $6}')"
strays="$(grep -e k8menu-window -e /applications/ -e /icons/ <<<"$menu_files" || true)"
[ -z "$strays" ] || fail "k8menu holds files of the window's: $strays"
grep -qx './usr/share/man/man1/k8menu-window.1.gz' <<<"$window_files" || fail "no k8menu-window(1) in k8menu-window"
grep -qx './usr/share/doc/k8menu/docs/menu-file.md' <<<"$menu_files" || fail "no docs/menu-file.md beside the README"

if command -v lintian >/dev/null; then
  # lintian warns about being run as root on its standard error, apart from its findings.
  if ! out="$(lintian --fail-on error,warning "$menu_deb" "$window_deb" 2>&1)"; then
    echo "$out" | grep -v 'running with root privileges'
    fail "lintian found errors or warnings"
  fi
else
  echo "lintian is not installed (scripts/setup.sh installs it): the packages were not checked with it"
fi

# dpkg -i into a root of the test's own, not the machine's: programs in /usr/bin would be
# found by every other test and program running meanwhile. Its package database holds
# the packages the two depend on, as the machine has them, so dpkg checks the
# dependencies against what is installed here. Without root, dpkg cannot install
# anywhere: the packages are unpacked instead.
root="$tmp/root"
admin="$root/var/lib/dpkg"
if [ "$(id -u)" = 0 ]; then
  mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
  touch "$admin/available"
  for dep in $(echo "$menu_depends, $window_depends" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//; /^$/d; /^k8menu$/d' | sort -u); do
    dpkg-query -s "$dep" >>"$admin/status" 2>/dev/null || fail "$dep, a dependency, is not installed"
    echo >>"$admin/status"
  done
  dpkg --root="$root" -i "$menu_deb" "$window_deb" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg -i failed"; }
  installed=1
else
  echo "not root: the programs run from the unpacked packages"
  dpkg-deb -x "$menu_deb" "$root"
  dpkg-deb -x "$window_deb" "$root"
fi
bin="$root/usr/bin"
examples="$root/usr/share/k8menu/examples"

out="$("$bin/k8" --version)"
[ "$out" = "k8 $version" ] || fail "k8 --version says: $out"

# rokan finds a batch file on the drive and writes the batch file that runs it.
mkdir -p "$tmp/drive/BIN" "$tmp/drive/TMP"
printf 'echo found\r\n' > "$tmp/drive/BIN/TOOL.BAT"
cd "$tmp/drive"
code=0
K8_DRIVES="C=$tmp/drive" "$bin/rokan" -R -S -WC:\\ tool >/dev/null || code=$?
[ "$code" = 77 ] || fail "rokan ended with $code"
grep -q 'TOOL\|tool' '$$RKAN$$.BAT' || fail "rokan wrote no batch file for the match"

# The installed example where it stands, as k8menu(1) shows it: its work folder C:\TMP
# on a drive of the test's own, the example's folder on D:. k8 --check finds nothing to
# report, the menu shows the example's header, and nothing is written beside it.
mkdir -p "$tmp/home"
cd "$examples"
before="$(ls -AR)"
menu_env=(HOME="$tmp/home" K8_DRIVES="C=$tmp/drive;D=/")
out="$(env -u XDG_CONFIG_HOME "${menu_env[@]}" "$bin/k8" --check 2>&1)" || fail "k8 --check of the installed example: $out"
code=0
env -u XDG_CONFIG_HOME "${menu_env[@]}" K8_DISPLAY=headless K8_SNAP_DIR="$tmp" K8_KEYS='SNAP top ESC Y' "$bin/k8menu" >/dev/null || code=$?
[ "$code" = 1 ] || fail "the installed k8menu ended with $code on the example"
header="$(sed -n 's/^D;//p' K8MENU.DAT | tr -d '\r')"
[ -n "$header" ] && grep -qF "$header" "$tmp/top.txt" || fail "the example's header \"$header\" is not on the screen"
[ "$(ls -AR)" = "$before" ] || fail "the menu wrote into the installed example's folder: $(ls -AR)"

# K8_DISPLAY=window: k8menu starts k8menu-window, which loads SDL and, with no window
# system to open a window on, says so and ends with 2 (k8menu itself knows no window).
code=0
out="$(env -u XDG_CONFIG_HOME -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "${menu_env[@]}" \
       K8_DISPLAY=window "$bin/k8menu" 2>&1 </dev/null)" || code=$?
[ "$code" = 2 ] && [[ "$out" == *"needs a window system"* ]] ||
  fail "K8_DISPLAY=window k8menu ended with $code: $out"

if [ "$installed" = 1 ]; then
  dpkg --root="$root" -P k8menu-window k8menu >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg -P failed"; }
  left="$(cd "$root" && find usr -not -type d 2>/dev/null || true)"
  [ -z "$left" ] || fail "left behind by dpkg -P: $left"
fi
