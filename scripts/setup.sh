#!/usr/bin/env bash
# Installs what building and testing need, when it is missing (Debian packages).
set -euo pipefail
packages=(g++ clang cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libpng-dev libtermkey-dev libncurses-dev libvterm-dev libsdl2-dev libx11-dev unifont tmux
          xvfb openbox xdotool wmctrl x11-utils
          mandoc dpkg-dev locales lintian)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
