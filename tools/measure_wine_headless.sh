#!/usr/bin/env bash
# The Windows build's own speed under Wine against the native build's: the
# example session headless, as each program times it itself (--stats'
# wall_time_s, from the program's start of the run to its end, so that
# Wine's start-up is not in it), native and Windows alternating run by run
# so that both see the same load, in a Wine prefix already started.
#
# Usage: tools/measure_wine_headless.sh [NATIVE_BUILD [WINDOWS_BUILD]] [-n RUNS]
#   NATIVE_BUILD   build unless told; WINDOWS_BUILD: build-windows unless told
#   -n RUNS        runs of each (default 21)
# Wine's prefix is $WINEPREFIX, else a prefix of the script's own in the
# Windows build folder (made on the first run). Prints the date and load
# average before and after, each build's median wall time, the ratio of the
# medians, Windows/native, and the median of the ratios of the runs made one
# after the other (steadier where the machine's load comes and goes).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/measure_common.sh
. "$root/tools/measure_common.sh"
builds=()
runs=21
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    *) builds+=("$(cd "$1" && pwd)"); shift ;;
  esac
done
native=${builds[0]:-$root/build}/main/appform
windows=${builds[1]:-$root/build-windows}/main/appform.exe
[ -x "$native" ] && [ -f "$windows" ] || { echo "build both first: $native, $windows" >&2; exit 1; }
command -v wine >/dev/null || { echo "wine is needed (scripts/setup.sh installs it)" >&2; exit 1; }
export WINEPREFIX=${WINEPREFIX:-$(dirname "$(dirname "$windows")")/wine-measure} WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
ml_init
script="$root/examples/apply.txt"
wall() { sed -n 's/^wall_time_s //p' "$1"; }

# The prefix started, and kept running between the runs.
wine "$windows" --version >/dev/null 2>&1
echo "before: $(ml_now)"
for i in $(seq "$runs"); do
  mkdir -p "$ml_work/native$i" "$ml_work/windows$i"
  (cd "$ml_work/native$i" && "$native" --headless "$script" --stats stats.txt >/dev/null)
  (cd "$ml_work/windows$i" && wine "$windows" --headless "$script" --stats stats.txt >/dev/null)
  wall "$ml_work/native$i/stats.txt" >>"$ml_work/native.txt"
  wall "$ml_work/windows$i/stats.txt" >>"$ml_work/windows.txt"
  awk -v n="$(wall "$ml_work/native$i/stats.txt")" -v w="$(wall "$ml_work/windows$i/stats.txt")" \
    'BEGIN { print w / n }' >>"$ml_work/ratios.txt"
done
echo "after: $(ml_now)"
n=$(ml_median <"$ml_work/native.txt")
w=$(ml_median <"$ml_work/windows.txt")
r=$(ml_median <"$ml_work/ratios.txt")
awk -v n="$n" -v w="$w" -v r="$r" -v runs="$runs" 'BEGIN {
  printf "native: %.1f ms, Windows under Wine: %.1f ms (medians of %d runs each)\n", n * 1e3, w * 1e3, runs
  printf "ratio Windows/native: %.2f of the medians, %.2f the median of the pairs\n", w / n, r
}'
wineserver --kill 2>/dev/null || true
