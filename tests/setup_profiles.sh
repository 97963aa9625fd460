#!/usr/bin/env bash
# The run command installs and builds only what running needs: its package
# list holds nothing the tests alone need (no browser, no emscripten, no
# cross compiler, no foreign architecture) and no name tied to one Debian
# release; the test command's holds all of it. run.sh, from a fresh build
# folder, builds the two executables and no tests, then runs appform.
#
# Usage: setup_profiles.sh   (from anywhere; builds in a folder of its own)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run_list=$("$root/scripts/setup.sh" --list run)
test_list=$("$root/scripts/setup.sh" --list test)
for p in chromium chromium-driver emscripten clang qemu-user weston libgtest-dev libbenchmark-dev xvfb g++-aarch64-linux-gnu dosbox \
         g++-mingw-w64-x86-64-posix nsis wine; do
  grep -qx "$p" <<< "$run_list" && fail "run installs $p, which only the tests need" || true
  grep -qx "$p" <<< "$test_list" || fail "test does not install $p"
done
grep -q ':arm64' <<< "$run_list" && fail "run installs arm64 packages" || pass "run adds no architecture"
# A number between dashes is a release's (clang-14-...), except the x86-64
# that names MinGW's target.
release_named=$(grep -E -- '-[0-9]+-' <<< "$run_list"$'\n'"$test_list" | grep -v -- '-x86-64-' || true)
[ -n "$release_named" ] && fail "a package named for one release: $release_named" ||
  pass "no package is named for one release"
missing=$(comm -23 <(sort <<< "$run_list") <(sort <<< "$test_list"))
[ -z "$missing" ] && pass "test installs all that run does" || fail "test lacks $missing"

build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
if out=$(BUILD_DIR="$build" "$root/scripts/run.sh" --version 2>&1); then
  grep -q '^appform ' <<< "$out" && pass "run.sh passes its arguments to appform" || fail "run.sh --version printed: $out"
else
  fail "run.sh --version failed: $out"
fi
[ -x "$build/main/appform" ] && [ -x "$build/main/appform-b" ] && pass "run.sh builds appform and appform-b" ||
  fail "run.sh did not build both executables"
[ ! -e "$build/tests/appform_unit_tests" ] && [ ! -e "$build/tests/appform_e2e_tests" ] && [ ! -e "$build/bench" ] && pass "run.sh builds no tests and no benchmarks" ||
  fail "run.sh built the tests or the benchmarks"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
