#!/usr/bin/env bash
# The figures for every front end, measured on this machine: idle CPU on the
# form, peak memory, start-up, the window's pacing and the key latency.
#
# Uses /usr/bin/time -v (peak resident set), Xvfb through
# tools/measure_window.sh, tmux, the kernel's accounting of the process
# (/proc/PID/task/*/schedstat) and the executable's own --stats counters.
# Start-ups and headless sessions are run five times and their medians
# given. The idle figures are absolute, of this machine at this moment;
# tools/measure_idle.sh gives them against an anchor measured beside them.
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
# shellcheck source=tools/measure_common.sh
. "$root/tools/measure_common.sh"
ml_init
work=$ml_work
stat_of() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
rss_mb() { awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$1"; }
median_of() { ml_median < "$1"; }
# The application file and the screenshots go to memory where there is
# /dev/shm, as in the benchmark: closing the file syncs it to its disk,
# which on a busy disk alone can take longer than the rest of the session.
files=$work/files
if [[ -d /dev/shm && -w /dev/shm ]]; then files=$(mktemp -d -p /dev/shm appform-measure.XXXXXX); fi
mkdir -p "$files"
trap 'rm -rf "$files"; ml_cleanup' EXIT

echo "start: $(ml_now)"

# ---- Headless -------------------------------------------------------------
echo "== headless"
printf 'frames 1\n' > "$work/one.txt"
for _ in 1 2 3 4 5; do
  # The moments the shell execs the program and sees it end, on the wall
  # clock, against the first frame's on the same clock.
  (t0=${EPOCHREALTIME/./}; echo "$t0" > "$work/t0"; cd "$work" && exec "$exe" --headless one.txt --stats st.txt) 2>/dev/null || true
  t1=${EPOCHREALTIME/./}
  ms=$(awk -v t0="$(cat "$work/t0")" '$1 == "first_frame_realtime_ns" {printf "%.3f", ($2 / 1000 - t0) / 1000}' "$work/st.txt")
  whole=$(awk -v t0="$(cat "$work/t0")" -v t1="$t1" 'BEGIN {printf "%.3f", (t1 - t0) / 1000}')
  echo "exec to first frame: $ms ms (from main $(stat_of first_frame_ms_from_main "$work/st.txt") ms); exec to exit: $whole ms"
  echo "$ms" >> "$work/first"
  echo "$whole" >> "$work/whole"
done
headless_first=$(median_of "$work/first")
headless_whole=$(median_of "$work/whole")

# The example as shipped, its screenshots written, and without its screen
# lines, one after the other five times. The speed is virtual time over the
# whole process, exec to exit; the program's own figure (its run alone) is
# given beside it.
grep -v "^screen" "$root/examples/apply.txt" > "$work/session.txt"
cp "$root/examples/apply.txt" "$work/shipped.txt"
for _ in 1 2 3 4 5; do
  for kind in shipped session; do
    rm -rf "${files:?}"/*
    t0=${EPOCHREALTIME/./}
    (cd "$files" && /usr/bin/time -v -o "$work/time-$kind.txt" "$exe" --headless "$work/$kind.txt" --stats "$work/st-$kind.txt" >/dev/null 2>&1) || true
    t1=${EPOCHREALTIME/./}
    awk -v t0="$t0" -v t1="$t1" -v k="$kind" -v f="$(stat_of frames_emulated "$work/st-$kind.txt")" \
        -v v="$(stat_of virtual_time_s "$work/st-$kind.txt")" -v own="$(stat_of speed_vs_real_time "$work/st-$kind.txt")" \
        -v shots="$(find "$files" -name '*.png' | wc -l)" -v rss="$(rss_mb "$work/time-$kind.txt")" \
        -v out="$work/runs-$kind" 'BEGIN {
      wall = (t1 - t0) / 1e6
      printf "example %s: %d frames, %d screenshots, exec to exit %.1f ms, %.0fx real time (the run alone %sx); peak RSS %s MB\n",
             (k == "shipped" ? "as shipped" : "without screens"), f, shots, 1000 * wall, v / wall, own, rss
      printf "%.3f %.1f %s %s\n", 1000 * wall, v / wall, own, rss >> out
    }'
  done
done
column_of() { awk -v n="$2" '{print $n}' "$work/runs-$1" | ml_median; }
headless_rss=$(column_of session 4)
headless_speed=$(column_of session 2)
headless_own=$(column_of session 3)
shipped_speed=$(column_of shipped 2)
shipped_own=$(column_of shipped 3)
shipped_ms=$(column_of shipped 1)
session_ms=$(column_of session 1)
echo "medians of 5: without screens ${session_ms} ms, ${headless_speed}x (the run alone ${headless_own}x);" \
     "as shipped ${shipped_ms} ms, ${shipped_speed}x (the run alone ${shipped_own}x)"

# ---- Terminal, in tmux ----------------------------------------------------
echo "== terminal"
ml_terminal_start "appform-all-$$" "$work" /usr/bin/time -v -o time-t.txt "$exe" --terminal --stats st-t.txt
ml_terminal_to_form
for c in Q u i l l; do ml_tm send-keys -l "$c"; sleep 0.3; done
sleep 1
pid=$(ml_terminal_pid "$exe")
c_start=$(ml_cpu_ns "$pid"); n_start=$(date +%s%N)
ml_sleep 20
c_end=$(ml_cpu_ns "$pid"); n_end=$(date +%s%N)
terminal_cpu=$(awk -v c=$((c_end - c_start)) -v ns=$((n_end - n_start)) 'BEGIN {printf "%.2f", 100 * c / ns}')
ml_tm send-keys C-c
for _ in $(seq 50); do [[ -s "$work/time-t.txt" ]] && break; sleep 0.1; done
ml_terminal_end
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
window_mean=$(sed -E 's/.*mean period ([0-9.]+) ms \(([-+0-9.]+) %.*/\1 ms (\2 %)/' <<<"$pace")
in_a_row=$(grep '^frames presented one after another:' "$work/w60.txt" || true)
window_in_a_row=$(sed -E 's/.*mean ([0-9.]+) ms \(([-+0-9.]+) %\).*/\1 ms (\2 %)/' <<<"$in_a_row")
window_keyed=$(grep -o '^frames woken by a key: [0-9]*' "$work/w60.txt" | awk '{print $NF}' || true)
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

echo "end: $(ml_now)"
echo
echo "== summary (goal in brackets); single runs except where medians are said"
echo "idle CPU on the form, 20 s   window $window_cpu %, terminal $terminal_cpu % of one core, absolute: tools/measure_idle.sh gives them against DOSBox   [<= 1 % of one core]"
echo "peak RSS                     headless $headless_rss MB, terminal $terminal_rss MB, window $window_rss MB   [headless, terminal < 16 MB]"
echo "start-up to first frame      window $window_first ms, headless $headless_first ms (median of 5; exec by the wall clock)   [50 ms, 20 ms]"
echo "headless start-up, exec to exit of a one-frame script   $headless_whole ms (median of 5)"
echo "start-up to intro faded in   window $window_faded ms"
echo "window pacing, 60 s          mean period $window_mean by the presented times, $window_in_a_row between frames presented one after another; $window_jitter, latest frame $window_late, dropped $window_dropped   [mean within 0.05 %, none > 2 ms late]"
echo "                             the $window_keyed frames woken by a key are shown at once, off the 70 Hz grid, and are not in these figures"
echo "key to its effect mean / max window $window_lat ms, terminal $terminal_lat ms   [<= 14.268 ms]"
echo "key to the frame taking it   window $window_take ms, terminal $terminal_take ms   [<= 14.268 ms]"
echo "headless example, medians of 5, exec to exit   without screens ${headless_speed}x real time (${session_ms} ms), as shipped with its screenshots ${shipped_speed}x (${shipped_ms} ms)   [>= 200x]"
