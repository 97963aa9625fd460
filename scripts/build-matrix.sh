#!/usr/bin/env bash
# Builds appform with g++ and with clang++ in each of CMake's four build
# types (Release, Debug, RelWithDebInfo, MinSizeRel), warnings as errors, and
# runs the tests of each. Takes a while; not part of scripts/test.sh.
#   scripts/build-matrix.sh [COMPILER...]     (default: g++ clang++)
# The builds go to $MATRIX_DIR/<compiler>-<type> (default build-matrix/, g++
# as gcc), each with its log; a summary line per build at the end. Exits
# non-zero if any failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" || exit 1
matrix=${MATRIX_DIR:-$root/build-matrix}
jobs=${JOBS:-8}
compilers=("$@")
[ ${#compilers[@]} -gt 0 ] || compilers=(g++ clang++)
types=(Release Debug RelWithDebInfo MinSizeRel)

summary=()
failed=0
for cxx in "${compilers[@]}"; do
  for type in "${types[@]}"; do
    # Named without the compiler's "++": the terminal tests find the
    # program with pgrep, which reads the path as a pattern.
    name=$(basename "$cxx")
    case $name in g++*) name=gcc${name#g++} ;; esac
    name=${name//+/}
    dir="$matrix/$name-$type"
    log="$dir.log"
    mkdir -p "$matrix"
    echo "build-matrix: $cxx $type" >&2
    if ! cmake -S "$root" -B "$dir" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE="$type" \
           -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$log" 2>&1; then
      result="configure failed"
    elif ! cmake --build "$dir" -j"$jobs" >>"$log" 2>&1; then
      result="build failed"
    elif ! ctest --test-dir "$dir" --output-on-failure -j"$jobs" >>"$log" 2>&1; then
      result="tests failed"
    else
      result="ok"
    fi
    [ "$result" = ok ] || failed=1
    summary+=("$(printf "%-8s %-15s %s" "$name" "$type" "$result")")
    [ "$result" = ok ] || summary[-1]+=" (see $log)"
  done
done
printf '%s\n' "${summary[@]}"
exit $failed
