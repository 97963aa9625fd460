#!/usr/bin/env bash
# What the window front end does in real time: the pacing of its frames,
# and its CPU use and memory on the form, under a virtual X server.
#
# Starts Xvfb and the executable with APPFORM_WINDOW_FRAME_LOG set, brings
# the program to the form (Space on the intro, a handle typed), then takes
# the process's CPU time from the kernel's accounting (/proc/PID/schedstat,
# and utime + stime of /proc/PID/stat for comparison) over SECONDS on the
# form, and its peak resident memory (VmHWM). It then asks the window to
# close and works out the pacing from the frame log of the whole run: the
# period between the ends of successive frames' waits (each frame's moment
# on the host clock) from frame 1 on, their mean against 14.2679 ms (449
# lines of 31.777 us), spread and extremes, the same for the frames actually
# presented one after another (the intro and the form's opening), and how
# far the last frame is from its place on the schedule (the drift).
#
# Usage: tools/measure_window.sh [-s SECONDS] EXECUTABLE [ARGUMENT...]
# e.g.   tools/measure_window.sh build/main/appform --window --scale 1
# SECONDS on the form, 20 unless told. Prints the figures; the frame log is
# kept as ./window-frames.log.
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

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

# The moment of the exec on the wall clock, in microseconds, for start-up
# figures against the first frame's (--stats: first_frame_realtime_ns).
exec_us=$PWD/window-exec-us
(t0=${EPOCHREALTIME/./}; echo "$t0" > "$exec_us"; cd "$work" &&
  APPFORM_WINDOW_FRAME_LOG="$log" exec "$exe" "$@" >/dev/null 2>"$work/stderr") &
app_pid=$!
wid=$(timeout 15 xdotool search --sync --onlyvisible --name '^appform' | head -n 1)
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 2            # the intro fades in and waits
xdotool key space
sleep 7            # it fades out; the form is swept in, flashed and faded up
xdotool type --delay 50 Quill
sleep 1

cpu_ns() { awk '{print $1}' "/proc/$app_pid/schedstat"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$app_pid/stat"; }
hz=$(getconf CLK_TCK)
frames_before=$(grep -vc '^#' "$log")
start_cpu=$(cpu_ns)
start_ticks=$(cpu_ticks)
start_ns=$(date +%s%N)
sleep "$seconds"
end_cpu=$(cpu_ns)
end_ticks=$(cpu_ticks)
end_ns=$(date +%s%N)
frames_after=$(grep -vc '^#' "$log")
peak_kb=$(awk '/^VmHWM/ {print $2}' "/proc/$app_pid/status")
threads=$(awk '/^Threads/ {print $2}' "/proc/$app_pid/status")

kill -TERM "$app_pid"   # SDL takes it as the window being closed
status=0
wait "$app_pid" || status=$?
app_pid=

echo "$(head -n 1 "$log" | sed 's/^# //')"
awk -v cpu=$((end_cpu - start_cpu)) -v t=$((end_ticks - start_ticks)) -v hz="$hz" \
    -v ns=$((end_ns - start_ns)) -v kb="$peak_kb" -v th="$threads" \
    -v frames=$((frames_after - frames_before)) 'BEGIN {
  printf "form, %.1f s, %d frames: CPU %.3f s = %.2f %% of one core (schedstat); %.2f s = %.2f %% (utime+stime ticks)\n",
         ns / 1e9, frames, cpu / 1e9, 100 * cpu / ns, t / hz, 100 * (t / hz) / (ns / 1e9)
  printf "peak resident memory (VmHWM) %.1f MB; %d thread(s)\n", kb / 1024, th
}'
echo "exit code after the close request: $status"

# Frames slept through (C) are emulated together when the sleep ends; one
# that a key woke them for (K) is run and shown at once. The pace is that of
# the frames that ran on schedule, each woken its lead (column 7, in ns)
# before its moment to be emulated and shown by then.
awk -v period=14267873 '
  /^#/ { next }
  {
    n++; kinds[$5]++
    if ($5 == "C") { if ($4 >= 0) c_shown++; next }
    if ($5 == "K") next
    # From frame 2 on: frame 0 starts the schedule, frame 1 ends its wait
    # with the first events of the window system.
    if ($1 < 2) next
    s++
    if (s == 1) { first = $1; first_wake = $3 }
    last = $1; last_wake = $3
    lead = NF >= 7 ? $7 : 2000000; leads += lead
    w = $3 - ($2 - lead); ws += w; wss += w * w
    if (s == 1 || w > wmax) wmax = w
    if ($4 >= 0) {
      p++; late = $4 - $2; ps += late; pss += late * late; lates[p] = late
      if (p == 1 || late > pmax) pmax = late
      if (late > 2000000) over++
    }
  }
  END {
    printf "whole run: %d frames (P presented %d, S unchanged %d, C slept through %d, K woken by a key %d, D dropped %d, R rescheduled %d)\n",
           n, kinds["P"], kinds["S"], kinds["C"], kinds["K"], kinds["D"], kinds["R"]
    mean = (last_wake - first_wake) / (last - first)
    printf "pace: mean period %.4f ms (%+.4f %% off 14.2679) from frame %d to frame %d\n",
           mean / 1e6, 100 * (mean - period) / period, first, last
    wm = ws / s
    printf "ready (emulated and drawn): %d frames on schedule, %.3f ms after their emulation moment on average, sd %.3f ms, the latest %.3f ms after; mean lead %.3f ms\n",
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
