#!/usr/bin/env bash
# The figures for every front end, measured on this machine: idle CPU on the
# form, peak memory, start-up, the window's pacing and the key latency.
#
# Uses /usr/bin/time -v (peak resident set), Xvfb through
# tools/measure_window.sh, tmux, the kernel's accounting of the process
# (/proc/PID/stat) and the executable's own --stats counters.
#
# Usage: tools/measure_all.sh [BUILD_DIR]     (BUILD_DIR: build unless told)
# Prints each tool's output, then a summary with the goals.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
exe=$build/main/appform
for tool in /usr/bin/time Xvfb xdotool tmux; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/setup.sh installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
socket="appform-all-$$"
tm() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tm kill-server >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
stat_of() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
rss_mb() { awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$1"; }

# ---- Headless -------------------------------------------------------------
echo "== headless"
printf 'frames 1\n' > "$work/one.txt"
best_first=
for _ in 1 2 3 4 5; do
  # The moment the shell execs the program, on the wall clock, against
  # the first frame's on the same clock.
  (t0=${EPOCHREALTIME/./}; echo "$t0" > "$work/t0"; cd "$work" && exec "$exe" --headless one.txt --stats st.txt) 2>/dev/null || true
  ms=$(awk -v t0="$(cat "$work/t0")" '$1 == "first_frame_realtime_ns" {printf "%.3f", ($2 / 1000 - t0) / 1000}' "$work/st.txt")
  echo "exec to first frame: $ms ms (from main $(stat_of first_frame_ms_from_main "$work/st.txt") ms)"
  if [[ -z "$best_first" ]] || awk -v a="$ms" -v b="$best_first" 'BEGIN {exit !(a < b)}'; then best_first=$ms; fi
done
headless_first=$best_first
grep -v "^screen" "$root/examples/apply.txt" > "$work/session.txt"
# The application file goes to memory where there is /dev/shm, as in the
# benchmark: closing it syncs it to its disk, which on a busy disk alone can
# take longer than the rest of the session.
files=$work
if [[ -d /dev/shm && -w /dev/shm ]]; then files=$(mktemp -d -p /dev/shm appform-measure.XXXXXX); fi
(cd "$files" && /usr/bin/time -v -o "$work/time-h.txt" "$exe" --headless "$work/session.txt" --stats "$work/st-h.txt" >/dev/null 2>&1) || true
[[ "$files" != "$work" ]] && rm -rf "$files"
headless_rss=$(rss_mb "$work/time-h.txt")
headless_speed=$(stat_of speed_vs_real_time "$work/st-h.txt")
echo "example session: $(stat_of frames_emulated "$work/st-h.txt") frames in $(stat_of wall_time_s "$work/st-h.txt") s," \
     "${headless_speed}x real time (no screenshots); peak RSS $headless_rss MB"

# ---- Terminal, in tmux ----------------------------------------------------
echo "== terminal"
tm new-session -d -x 100 -y 30 -e COLORTERM=truecolor -c "$work" \
  "/usr/bin/time -v -o time-t.txt $(printf '%q' "$exe") --terminal --stats st-t.txt; sleep 600"
wait_for() {
  local deadline=$((SECONDS + 60))
  until tm capture-pane -p | grep -qF -- "$1"; do
    ((SECONDS < deadline)) || { echo "timed out waiting for: $1" >&2; exit 1; }
    sleep 0.2
  done
}
wait_for "▀"
sleep 2
tm send-keys Space
wait_for ".: vANTORiX Member Applyment! :."
sleep 3
for c in Q u i l l; do tm send-keys -l "$c"; sleep 0.3; done
sleep 1
time_pid=$(pgrep -P "$(tm display -p '#{pane_pid}')" -x time | head -n 1)
pid=$(pgrep -P "$time_pid" | head -n 1)
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
t_start=$(ticks); n_start=$(date +%s%N)
sleep 20
t_end=$(ticks); n_end=$(date +%s%N)
terminal_cpu=$(awk -v t=$((t_end - t_start)) -v hz="$hz" -v ns=$((n_end - n_start)) 'BEGIN {printf "%.2f", 100 * t / hz / (ns / 1e9)}')
tm send-keys C-c
for _ in $(seq 50); do [[ -s "$work/time-t.txt" ]] && break; sleep 0.1; done
terminal_rss=$(rss_mb "$work/time-t.txt")
echo "idle form 20 s: CPU $terminal_cpu % of one core; peak RSS $terminal_rss MB"
echo "keys: $(stat_of keys_shown "$work/st-t.txt") shown, latency mean $(stat_of key_latency_mean_ms "$work/st-t.txt") ms," \
     "max $(stat_of key_latency_max_ms "$work/st-t.txt") ms"
terminal_lat="$(stat_of key_latency_mean_ms "$work/st-t.txt") / $(stat_of key_latency_max_ms "$work/st-t.txt")"
terminal_take="$(stat_of key_to_frame_mean_ms "$work/st-t.txt") / $(stat_of key_to_frame_max_ms "$work/st-t.txt")"

# ---- Window, under Xvfb -----------------------------------------------------
echo "== window, 20 s on the form"
(cd "$work" && "$root/tools/measure_window.sh" -s 20 "$exe" --window --scale 1 --stats "$work/st-w20.txt") | tee "$work/w20.txt"
window_cpu=$(grep -o '= [0-9.]* % of one core' "$work/w20.txt" | awk '{print $2}')
window_rss=$(grep -o 'VmHWM) [0-9.]*' "$work/w20.txt" | awk '{print $2}')
echo "== window, 60 s on the form"
(cd "$work" && "$root/tools/measure_window.sh" -s 60 "$exe" --window --scale 1 --stats "$work/st-w60.txt") | tee "$work/w60.txt"
cat "$work/st-w60.txt"
pace=$(grep '^pace:' "$work/w60.txt")
window_mean=$(sed -E 's/.*mean period ([0-9.]+) ms \(([-+0-9.]+) %.*/\1 (\2 %)/' <<<"$pace")
wakes=$(grep '^ready (emulated and drawn):' "$work/w60.txt")
window_sd=$(sed -E 's/.*sd ([0-9.]+) ms.*/\1/' <<<"$wakes")
shown=$(grep '^presented frames:' "$work/w60.txt")
jitter=$(grep '^pacing of the shown frames:' "$work/w60.txt")
window_jitter=$(sed -E 's/.*sd ([0-9.]+) ms, largest deviation ([0-9.]+) ms.*/sd \1 ms, largest deviation \2 ms/' <<<"$jitter")
window_late=$(sed -E 's/.*the latest ([-0-9.]+) ms after it; more than 2 ms late: ([0-9]+).*/\1 ms, \2 frames over 2 ms/' <<<"$shown")
window_dropped=$(stat_of frames_dropped "$work/st-w60.txt")
w=$work/st-w60.txt
# From the exec, by the wall clock (the kernel's start time is counted in
# 10 ms ticks).
since_exec() { awk -v t0="$(cat "$work/window-exec-us")" -v k="$1" '$1 == k {printf "%.3f", ($2 / 1000 - t0) / 1000}' "$w"; }
window_first="$(since_exec first_frame_realtime_ns) (main: $(stat_of first_frame_ms_from_main "$w"))"
window_faded="$(since_exec intro_faded_in_realtime_ns) (main: $(stat_of intro_faded_in_ms_from_main "$w"))"
window_lat="$(stat_of key_latency_mean_ms "$w") / $(stat_of key_latency_max_ms "$w") ($(stat_of keys_shown "$w") keys)"
window_take="$(stat_of key_to_frame_mean_ms "$w") / $(stat_of key_to_frame_max_ms "$w")"

echo
echo "== summary (goal in brackets)"
echo "idle CPU on the form, 20 s   window $window_cpu %, terminal $terminal_cpu %   [<= 1 % of one core]"
echo "peak RSS                     headless $headless_rss MB, terminal $terminal_rss MB, window $window_rss MB   [headless, terminal < 16 MB]"
echo "start-up to first frame      window $window_first ms, headless $headless_first ms (exec by the wall clock)   [50 ms, 20 ms]"
echo "start-up to intro faded in   window $window_faded ms"
echo "window pacing, 60 s          mean $window_mean ms, $window_jitter, latest frame $window_late, dropped $window_dropped   [mean within 0.05 %, none > 2 ms late]"
echo "key to its effect mean / max window $window_lat ms, terminal $terminal_lat ms   [<= 14.268 ms]"
echo "key to the frame taking it   window $window_take ms, terminal $terminal_take ms   [<= 14.268 ms]"
echo "headless session speed       ${headless_speed}x real time   [>= 200x]"
