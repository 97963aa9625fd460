#!/usr/bin/env bash
# What the window front end does in real time: the pacing of its frames,
# and its CPU use and memory on the form, under a virtual X server.
#
# Starts Xvfb and the executable with APPFORM_WINDOW_FRAME_LOG set, brings
# the program to the form (Space once the intro waits, then until the form
# waits; a handle typed), then takes the process's CPU time from the
# kernel's accounting (the sum over its threads of /proc/PID/task/*/schedstat,
# and utime + stime of /proc/PID/stat for comparison) over SECONDS on the
# form, and its peak resident memory (VmHWM). It then asks the window to
# close and works out the pacing from the frame log of the whole run, from
# the moments frames were presented (the log's fourth column): the mean
# period between the frames presented on schedule against 14.2679 ms (449
# lines of 31.777 us), the same between frames presented one after another
# (the intro and the form's opening), how far each presented frame is from
# its moment, and when the frames were ready (the pacer's own wake-ups).
# Frames woken by a key are run and shown at once, off the 70 Hz grid: they
# are counted, and left out of the pacing.
#
# Usage: tools/measure_window.sh [-s SECONDS] EXECUTABLE [ARGUMENT...]
# e.g.   tools/measure_window.sh build/main/appform --window --scale 1
# SECONDS on the form, 20 unless told. Prints the figures; the frame log is
# kept as ./window-frames.log, the moment of the exec (wall clock, us) as
# ./window-exec-us.
set -eu

seconds=20
if [[ "${1:-}" == -s ]]; then
  seconds=${2:?-s needs a number of seconds}
  shift 2
fi
exe=${1:?usage: measure_window.sh [-s SECONDS] EXECUTABLE [ARGUMENT...]}
shift
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
log=$PWD/window-frames.log
exec_us=$PWD/window-exec-us

# shellcheck source=tools/measure_common.sh
. "$(dirname "$0")/measure_common.sh"
ml_init
echo "start: $(ml_now)"
ml_start_xvfb
export DISPLAY=$ml_display
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

ml_window_to_form "$ml_work" "$log" "$exec_us" "$exe" "$@"
app_pid=$ml_app_pid
xdotool type --delay 50 Quill
sleep 1

cpu_ns() { ml_cpu_ns "$app_pid"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$app_pid/stat"; }
hz=$(getconf CLK_TCK)
frames_before=$(grep -vc '^#' "$log")
start_cpu=$(cpu_ns)
start_ticks=$(cpu_ticks)
start_ns=$(date +%s%N)
ml_sleep "$seconds"
end_cpu=$(cpu_ns)
end_ticks=$(cpu_ticks)
end_ns=$(date +%s%N)
frames_after=$(grep -vc '^#' "$log")
peak_kb=$(awk '/^VmHWM/ {print $2}' "/proc/$app_pid/status")
threads=$(awk '/^Threads/ {print $2}' "/proc/$app_pid/status")

kill -TERM "$app_pid"   # SDL takes it as the window being closed
status=0
wait "$app_pid" || status=$?
ml_forget "$app_pid"

echo "end: $(ml_now)"
head -n 1 "$log" | sed 's/^# //'
awk -v cpu=$((end_cpu - start_cpu)) -v t=$((end_ticks - start_ticks)) -v hz="$hz" \
    -v ns=$((end_ns - start_ns)) -v kb="$peak_kb" -v th="$threads" \
    -v frames=$((frames_after - frames_before)) 'BEGIN {
  printf "form, %.1f s, %d frames: CPU %.3f s = %.2f %% of one core (schedstat); %.2f s = %.2f %% (utime+stime ticks)\n",
         ns / 1e9, frames, cpu / 1e9, 100 * cpu / ns, t / hz, 100 * (t / hz) / (ns / 1e9)
  printf "peak resident memory (VmHWM) %.1f MB; %d thread(s)\n", kb / 1024, th
}'
echo "exit code after the close request: $status"

# Frames slept through (C) are emulated together when the sleep ends; one
# that a key woke them for (K) is run and shown at once, off the 70 Hz grid.
# The pace is that of the frames that ran on schedule, each woken its lead
# (column 7, in ns) before its moment to be emulated and shown by then; it
# is measured by when they were presented (column 4), not by the pacer's
# wake-ups, which follow its schedule by construction.
awk -v period=14267873 '
  /^#/ { next }
  {
    n++; kinds[$5]++
    if ($5 != "P") prev = -1
    if ($5 == "C") { if ($4 >= 0) c_shown++; next }
    if ($5 == "K") next
    # From frame 2 on: frame 0 starts the schedule, frame 1 ends its wait
    # with the first events of the window system.
    if ($1 < 2) next
    s++
    lead = NF >= 7 ? $7 : 2000000; leads += lead
    w = $3 - ($2 - lead); ws += w; wss += w * w
    if (s == 1 || w > wmax) wmax = w
    if ($4 >= 0) {
      p++; late = $4 - $2; ps += late; pss += late * late; lates[p] = late
      if (p == 1 || late > pmax) pmax = late
      if (late > 2000000) over++
      if (p == 1) { first = $1; first_shown = $4 }
      last = $1; last_shown = $4
      if (prev >= 0 && $1 == prev + 1) {
        d = $4 - prev_shown; c++; cs += d; css += d * d
        if (c == 1 || d < cmin) cmin = d
        if (c == 1 || d > cmax) cmax = d
      }
      prev = $1; prev_shown = $4
    } else {
      prev = -1
    }
  }
  END {
    printf "whole run: %d frames (P presented %d, S unchanged %d, C slept through %d, K woken by a key %d, D dropped %d, R rescheduled %d)\n",
           n, kinds["P"], kinds["S"], kinds["C"], kinds["K"], kinds["D"], kinds["R"]
    printf "frames woken by a key: %d, each shown at once when its key came, off the 70 Hz grid; left out of the pacing below\n",
           kinds["K"] + 0
    if (p < 2) { print "pace: fewer than two frames presented on schedule"; exit }
    mean = (last_shown - first_shown) / (last - first)
    printf "pace: mean period %.4f ms (%+.4f %% off 14.2679) by the presented times, from frame %d to frame %d (%d presented on schedule)\n",
           mean / 1e6, 100 * (mean - period) / period, first, last, p
    if (c > 0) {
      cm = cs / c
      printf "frames presented one after another: %d periods, mean %.4f ms (%+.4f %%), sd %.3f ms, shortest %.3f ms, longest %.3f ms\n",
             c, cm / 1e6, 100 * (cm - period) / period, sqrt(css / c - cm * cm) / 1e6, cmin / 1e6, cmax / 1e6
    }
    wm = ws / s
    printf "ready (emulated and drawn, by the pacer'"'"'s wake-ups): %d frames on schedule, %.3f ms after their emulation moment on average, sd %.3f ms, the latest %.3f ms after; mean lead %.3f ms\n",
           s, wm / 1e6, sqrt(wss / s - wm * wm) / 1e6, wmax / 1e6, leads / s / 1e6
    # How far each shown frame is from the schedule, around their mean
    # offset from it: the jitter of the pacing.
    pm = ps / p
    for (i = 1; i <= p; i++) { d = lates[i] - pm; if (d < 0) d = -d; if (d > pdev) pdev = d }
    printf "pacing of the shown frames: sd %.3f ms, largest deviation %.3f ms from their mean offset\n",
           sqrt(pss / p - pm * pm) / 1e6, pdev / 1e6
    printf "presented frames: %d on schedule, %.3f ms before their moment on average, the latest %.3f ms after it; more than 2 ms late: %d; slept-through frames shown: %d\n",
           p, -ps / p / 1e6, pmax / 1e6, over + 0, c_shown + 0
  }' "$log"
