#!/usr/bin/env bash
# What the terminal front end costs while the form waits for input: the bytes
# written to the terminal and the CPU time used over a stretch of idling
# (and, for scale, the bytes of the intro and the opening of the form).
# Runs the executable in a tmux pane of its own, brings it to the form,
# then records the pane's output (tmux pipe-pane) and the process's CPU time
# (the sum over its threads of /proc/PID/task/*/schedstat, in ns: the idle
# form costs less than the clock ticks of /proc/PID/stat can tell) over
# SECONDS.
#
# Usage: tools/measure_terminal.sh [-s SECONDS] EXECUTABLE [ARGUMENT...]
# SECONDS of idling, 10 unless told.
set -eu

seconds=10
if [[ "${1:-}" == -s ]]; then
  seconds=${2:?-s needs a number of seconds}
  shift 2
fi
exe=${1:?usage: measure_terminal.sh [-s SECONDS] EXECUTABLE [ARGUMENT...]}
shift
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")

# shellcheck source=tools/measure_common.sh
. "$(dirname "$0")/measure_common.sh"
ml_init
work=$ml_work
echo "start: $(ml_now)"

# The pane starts with a shell that waits for the recording to begin.
ml_terminal_start "appform-measure-$$" "$work" "$exe" "$@"
ml_tm pipe-pane -o "cat > '$work/opening'"
opening_start=$(date +%s%N)
ml_terminal_to_form
opening_end=$(date +%s%N)
ml_tm pipe-pane
ml_tm send-keys -l "Quill"
sleep 1

pid=$(ml_terminal_pid "$exe")
ml_tm pipe-pane -o "cat > '$work/output'"
start_cpu=$(ml_cpu_ns "$pid")
start_ns=$(date +%s%N)
ml_sleep "$seconds"
end_cpu=$(ml_cpu_ns "$pid")
end_ns=$(date +%s%N)
ml_tm pipe-pane
sleep 0.2
echo "end: $(ml_now)"

opening_bytes=$(wc -c < "$work/opening")
awk -v ns=$((opening_end - opening_start)) -v bytes="$opening_bytes" 'BEGIN {
  printf "intro to the settled form, %.1f s (settling checks included): %d bytes written\n",
         ns / 1e9, bytes
}'
bytes=$(wc -c < "$work/output")
awk -v cpu_ns=$((end_cpu - start_cpu)) -v ns=$((end_ns - start_ns)) -v bytes="$bytes" 'BEGIN {
  wall = ns / 1e9; cpu = cpu_ns / 1e9
  printf "idle form, %.1f s: %d bytes written to the terminal; CPU %.4f s = %.3f %% of one core\n",
         wall, bytes, cpu, 100 * cpu / wall
}'
