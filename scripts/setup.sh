#!/usr/bin/env bash
# Installs what appform needs to build and test on a Debian machine; installs
# nothing that is already there. With package names, installs just those (as
# scripts/build-web.sh asks for its own).
set -euo pipefail

# One group a line: what builds it, what tests it, what checks the install,
# what builds and tests the browser page.
packages=(cmake g++ make pkg-config libpng-dev zlib1g-dev libsdl2-dev libncurses-dev console-setup-linux
          libgtest-dev libgmock-dev libbenchmark-dev
          xvfb xauth xdotool tmux time imagemagick clang libclang-rt-14-dev
          desktop-file-utils appstream dpkg-dev man-db groff-base
          emscripten chromium chromium-driver python3-selenium
          weston util-linux)
# The aarch64 cross build and its run under emulation (tests/cross_aarch64.sh).
packages+=(g++-aarch64-linux-gnu qemu-user libpng-dev:arm64 libncurses-dev:arm64 file)
[ $# -eq 0 ] || packages=("$@")

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
# Other installs may be running at the same time: wait for their lock.
apt_wait=(-o DPkg::Lock::Timeout=600)

# The arm64 libraries come from Debian's multiarch packages.
if [[ " ${packages[*]} " == *":arm64 "* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "setup: adding the arm64 architecture"
  "${sudo_cmd[@]}" dpkg --add-architecture arm64
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get "${apt_wait[@]}" update -qq || true
  "${sudo_cmd[@]}" apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
