#!/usr/bin/env bash
# Installs from Debian what appform needs; installs nothing that is already
# there.
#
#   setup.sh run          what building and running need (scripts/run.sh)
#   setup.sh test         that and what the tests need (scripts/test.sh),
#                         the arm64 architecture for the cross build included
#   setup.sh PACKAGE...   just those (as scripts/build-web.sh asks for its own)
#   setup.sh --list run|test   prints the packages, installs nothing
set -euo pipefail

# Building and running: the compiler and CMake, libpng and zlib for the
# screenshots, SDL2 for the window, ncurses for the terminal's terminfo, and
# the console fonts the text-mode font is made from.
run_packages=(cmake g++ make pkg-config libpng-dev zlib1g-dev libsdl2-dev libncurses-dev console-setup-linux)
# The tests, one group a line: the unit tests, benchmarks and measuring
# scripts; the window and terminal tests; the sanitizer build; what checks the
# install and the Debian package; the browser page; Wayland; the aarch64
# cross build and its run under emulation; the anchor that
# tools/measure_idle.sh measures idle costs against, and the X extension
# tools/x11_first_drawing watches the first drawing with; the Windows cross
# build (MinGW-w64, the check of the libraries' Debian sources, the
# installer's NSIS, the executables' make-up) and its runs under Wine.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev hyperfine
               xvfb xauth xdotool x11-utils tmux time imagemagick acl
               clang
               desktop-file-utils appstream dpkg-dev man-db groff-base lintian
               emscripten chromium chromium-driver python3-selenium
               weston util-linux
               g++-aarch64-linux-gnu qemu-user libpng-dev:arm64 libncurses-dev:arm64 file
               dosbox libxdamage-dev
               g++-mingw-w64-x86-64-posix mingw-w64-tools debian-keyring gpgv googletest nsis python3-pefile wine wine64)

list=false
if [ "${1:-}" = "--list" ]; then
  list=true
  shift
fi
case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) packages=("$@") ;;
esac
if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
# Other installs may be running at the same time: wait for their lock.
apt_wait=(-o DPkg::Lock::Timeout=600)
updated=false

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! $updated; then
    "${sudo_cmd[@]}" apt-get "${apt_wait[@]}" update -qq || true
    updated=true
  fi
  "${sudo_cmd[@]}" apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

# The arm64 libraries come from Debian's multiarch packages: only the tests
# add that architecture.
if [[ " ${packages[*]} " == *":arm64 "* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "setup: adding the arm64 architecture"
  "${sudo_cmd[@]}" dpkg --add-architecture arm64
  updated=false
fi
install_missing "${packages[@]}"

# The sanitizers' runtime belongs to the release's own clang, whose version
# is in the package's name.
if [[ " ${packages[*]} " == *" clang "* ]]; then
  install_missing "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
fi
