#!/usr/bin/env bash
# The aarch64 cross build, and the same session on it as on this machine:
# builds appform with aarch64-linux-gnu-g++ against Debian's arm64 libraries
# (no window, no tests), runs examples/apply.txt headless under qemu-aarch64
# and natively, and wants the trace, the application file and the last screen
# identical byte for byte.
#   tests/cross_aarch64.sh NATIVE_APPFORM CROSS_BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$1
cross_build=$2

for tool in aarch64-linux-gnu-g++ qemu-aarch64; do
  command -v "$tool" >/dev/null || { echo "cross_aarch64: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
done
[ -e /usr/lib/aarch64-linux-gnu/pkgconfig/libpng.pc ] ||
  { echo "cross_aarch64: libpng-dev:arm64 is missing; run scripts/setup.sh" >&2; exit 1; }

# As a packager would ask for it, without a toolchain file.
cmake -S "$root" -B "$cross_build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 -DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++ \
  -DAPPFORM_WINDOW=OFF -DBUILD_TESTING=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$cross_build" -j"${JOBS:-8}" >/dev/null
cross="$cross_build/main/appform"
file -L "$cross" | grep -q "ARM aarch64" || { echo "cross_aarch64: $cross is not an aarch64 program" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/native" "$work/aarch64"
script="$root/examples/apply.txt"
(cd "$work/native" && "$native" --headless "$script" --trace trace.txt --final-screen final.txt >/dev/null)
(cd "$work/aarch64" && qemu-aarch64 -L /usr/aarch64-linux-gnu "$cross" --headless "$script" \
   --trace trace.txt --final-screen final.txt >/dev/null)

status=0
for f in trace.txt VtX.ApP final.txt; do
  if [ ! -s "$work/native/$f" ]; then
    echo "cross_aarch64: the native run wrote no $f" >&2; status=1
  elif ! cmp "$work/native/$f" "$work/aarch64/$f"; then
    echo "cross_aarch64: $f differs between the native run and the aarch64 run" >&2; status=1
  fi
done
# The screenshots the script takes are compared too: each is the picture as
# the model drew it.
for f in "$work"/native/*.png; do
  name=$(basename "$f")
  cmp "$f" "$work/aarch64/$name" || { echo "cross_aarch64: $name differs" >&2; status=1; }
done
[ $status -eq 0 ] && echo "cross_aarch64: trace, VtX.ApP, final screen and screenshots identical"
exit $status
