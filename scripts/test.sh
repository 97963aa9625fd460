#!/usr/bin/env bash
# Builds everything and runs every test; then the same suite again in a
# second build with AddressSanitizer and UndefinedBehaviorSanitizer
# ($BUILD_DIR-asan, default build-asan), made with clang so that it also
# builds the libFuzzer target and runs it briefly. Both must pass.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

asan_build="$build-asan"
CXX=clang++ BUILD_DIR="$asan_build" "$root/scripts/build.sh" -DAPPFORM_SANITIZE=ON -DAPPFORM_FUZZ=ON
ctest --test-dir "$asan_build" --output-on-failure -j"$(nproc)"
