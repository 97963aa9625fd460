#!/usr/bin/env bash
# Builds everything and runs every test; then the same suite again in a
# second build with AddressSanitizer and UndefinedBehaviorSanitizer
# ($BUILD_DIR-asan, default build-asan), made with clang so that it also
# builds the libFuzzer target and runs it briefly; then the aarch64 cross
# build ($BUILD_DIR-aarch64), whose run of the example session under qemu
# must match the native one byte for byte; then the Windows build
# ($BUILD_DIR-windows), whose runs under Wine must match it too. All must
# pass. Here, and only here, warnings are errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" test
"$root/scripts/build.sh" -DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
build=${BUILD_DIR:-$root/build}
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

# The browser page, built with emscripten and driven in headless chromium
# (Debian's python3 has its selenium); 77 means chromium is missing.
# The second drives it as a phone does, by touch alone, with what a screen
# reader is told, offline and from disk.
WEB_BUILD_DIR="$build-web" "$root/scripts/build-web.sh" >/dev/null
# The page's build keeps the same layers as the native one.
ctest --test-dir "$build-web" --output-on-failure -j"$(nproc)"
for web_test in web_e2e.py web_mobile_e2e.py; do
  web_status=0
  /usr/bin/python3 "$root/tests/$web_test" "$build/main/appform" "$build-web/web" || web_status=$?
  if [ "$web_status" -eq 77 ]; then
    echo "test: the browser page's test $web_test was skipped (no chromium)"
  elif [ "$web_status" -ne 0 ]; then
    exit "$web_status"
  fi
done

asan_build="$build-asan"
CXX=clang++ BUILD_DIR="$asan_build" "$root/scripts/build.sh" -DBUILD_TESTING=ON -DAPPFORM_SANITIZE=ON -DAPPFORM_FUZZ=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
ctest --test-dir "$asan_build" --output-on-failure -j"$(nproc)"

"$root/tests/cross_aarch64.sh" "$build/main/appform" "$build-aarch64"

# The Windows build (MinGW-w64, its libraries from Debian's sources, kept
# built in $BUILD_DIR-windows/deps), its tests and runs under Wine, against
# the native program.
"$root/tests/windows_wine.sh" "$build/main/appform" "$build-windows"
