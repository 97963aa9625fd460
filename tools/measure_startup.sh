#!/usr/bin/env bash
# How soon windows appear: for each program given, the time from its exec to
# its first window being made, mapped and first drawn in, as the X server
# sees it (x11_first_drawing, built with the tools), on one Xvfb, the
# programs taking turns run after run; medians of RUNS runs (10 unless told).
#
# Usage: tools/measure_startup.sh [-n RUNS] [-x X11_FIRST_DRAWING] -- COMMAND... [-- COMMAND...]...
# e.g.   tools/measure_startup.sh -- build-old/main/appform --window --scale 1 \
#            -- build/main/appform --window --scale 1 -- dosbox
# X11_FIRST_DRAWING: build/tools/x11_first_drawing unless told. For an
# appform command, the first frame's presentation is also given from its own
# --stats (first_frame_realtime_ns against the wall clock at the exec).
set -eu

runs=10
root=$(cd "$(dirname "$0")/.." && pwd)
watcher=$root/build/tools/x11_first_drawing
while [[ $# -gt 0 && "$1" != -- ]]; do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    -x) watcher=$2; shift 2 ;;
    *) echo "usage: measure_startup.sh [-n RUNS] [-x X11_FIRST_DRAWING] -- COMMAND... [-- COMMAND...]..." >&2; exit 2 ;;
  esac
done
[[ -x "$watcher" ]] || { echo "$watcher is needed (built with libxdamage-dev)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is needed" >&2; exit 1; }

commands=()
current=
shift || true
for arg in "$@"; do
  if [[ "$arg" == -- ]]; then
    commands+=("$current")
    current=
  else
    current+="${current:+ }$(printf '%q' "$arg")"
  fi
done
[[ -n "$current" ]] && commands+=("$current")
[[ ${#commands[@]} -gt 0 ]] || { echo "no command given" >&2; exit 2; }

# shellcheck source=tools/measure_common.sh
source "$root/tools/measure_common.sh"
ml_init
work=$ml_work
ml_start_xvfb
export DISPLAY=$ml_display
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
# DOSBox has no sound device to look for here.
export SDL_AUDIODRIVER=dummy

echo "load average before: $(cat /proc/loadavg)"
for ((run = 0; run < runs; ++run)); do
  for i in "${!commands[@]}"; do
    cmd=${commands[$i]}
    extra=
    [[ "$cmd" == *appform* ]] && extra=" --stats $work/stats"
    rm -f "$work/stats"
    line=$(cd "$work" && eval "\"$watcher\" $cmd$extra" 2>/dev/null) || line=
    first=-
    if [[ -s "$work/stats" ]]; then
      # Against the exec's moment on the wall clock, as the watcher took it.
      t0=$(echo "$line" | awk '{print $8}')
      first=$(awk -v t0="$t0" '$1 == "first_frame_realtime_ns" {printf "%.2f", ($2 - t0) / 1e6}' "$work/stats")
    fi
    echo "$i $line first_frame ${first:--}" >> "$work/results"
  done
done
echo "load average after:  $(cat /proc/loadavg)"
for i in "${!commands[@]}"; do
  echo "${commands[$i]}"
  awk -v i="$i" '$1 == i && $2 == "created" { c[++n] = $3; m[n] = $5; d[n] = $7; if ($11 != "-") { f[++k] = $11 } }
    function median(a, len,   j, l, t) {
      for (j = 1; j <= len; j++) for (l = j + 1; l <= len; l++) if (a[l] < a[j]) { t = a[j]; a[j] = a[l]; a[l] = t }
      return len % 2 ? a[(len + 1) / 2] : (a[len / 2] + a[len / 2 + 1]) / 2
    }
    END {
      if (n == 0) { print "  no run gave a window"; exit }
      printf "  %d runs, medians: created %.2f ms, mapped %.2f ms, first drawing %.2f ms", n, median(c, n), median(m, n), median(d, n)
      if (k > 0) printf "; first frame presented (--stats) %.2f ms", median(f, k)
      printf "\n"
    }' "$work/results"
done
