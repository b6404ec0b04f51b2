#!/usr/bin/env bash
# cpack -G DEB makes two packages: k8menu (the terminal programs) and k8menu-window (the
# window, the only one that depends on SDL). lintian finds no error and no warning in
# either; installed with dpkg -i (as root, when neither is installed yet; otherwise
# unpacked into a folder of the test's own) the programs run: k8 --version, rokan, a
# headless k8menu on the installed example, and k8menu starting k8menu-window beside it.
set -euo pipefail
build="$1"
tmp="$(mktemp -d /tmp/k8debXXXXXX)"
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then dpkg_retry -P k8menu-window k8menu >/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "$*"; exit 1; }

# dpkg gives up at once when apt or another dpkg holds its lock: wait for it instead.
dpkg_retry() {
  local out
  for _ in $(seq 90); do
    if out="$(dpkg "$@" 2>&1)"; then return 0; fi
    case "$out" in *lock*) sleep 2 ;; *) echo "$out"; return 1 ;; esac
  done
  echo "$out"
  return 1
}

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

# A real install only where it can be undone without touching anyone's: as root and with
# neither package installed. Runs of this test from other build folders wait their turn.
exec 9>/tmp/k8menu-deb-test.lock
flock 9
is_installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]; }
if [ "$(id -u)" = 0 ] && ! is_installed k8menu && ! is_installed k8menu-window; then
  installed=1
  dpkg_retry -i "$menu_deb" "$window_deb" >"$tmp/dpkg.log" || { cat "$tmp/dpkg.log"; fail "dpkg -i failed"; }
  root=""
else
  echo "not root, or k8menu installed already: the programs run from the unpacked packages"
  dpkg-deb -x "$menu_deb" "$tmp/root"
  dpkg-deb -x "$window_deb" "$tmp/root"
  root="$tmp/root"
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
