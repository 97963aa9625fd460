#!/usr/bin/env bash
# Installs what appform needs to build and test on a Debian machine; installs
# nothing that is already there.
set -euo pipefail

packages=(cmake g++ make pkg-config libpng-dev libgtest-dev libgmock-dev libbenchmark-dev unifont
          libsdl2-dev xvfb xauth xdotool tmux time imagemagick clang libclang-rt-14-dev
          weston util-linux)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq -o DPkg::Lock::Timeout=600 || true
  "${sudo_cmd[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi
