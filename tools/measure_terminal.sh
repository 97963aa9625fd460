#!/usr/bin/env bash
# What the terminal front end costs while the form waits for input: the bytes
# written to the terminal and the CPU time used over a stretch of idling
# (and, for scale, the bytes of the intro and the opening of the form).
# Runs the executable in a tmux pane of its own, brings it to the form,
# then records the pane's output (tmux pipe-pane) and the process's CPU time
# over SECONDS: from /proc/PID/schedstat, in ns, where the kernel keeps it
# (the idle form costs less than the clock ticks of /proc/PID/stat can
# tell), else from /proc/PID/stat.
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
run=$(printf '%q ' "$exe" "$@")

work=$(mktemp -d)
socket="appform-measure-$$"
tm() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tm kill-server >/dev/null 2>&1; rm -rf "$work"' EXIT

wait_for() {
  local deadline=$((SECONDS + 60))
  until tm capture-pane -p | grep -qF -- "$1"; do
    ((SECONDS < deadline)) || { echo "timed out waiting for: $1" >&2; exit 1; }
    sleep 0.2
  done
}
# Until the pane, colours included, stays the same for a second.
wait_settled() {
  local before="" now
  while now=$(tm capture-pane -p -e); [[ "$now" != "$before" ]]; do
    before=$now
    sleep 1
  done
}
# The process's CPU time so far, in ns.
cpu_ns() {
  if [[ -r "/proc/$1/schedstat" ]]; then
    awk '{print $1}' "/proc/$1/schedstat"
  else
    awk -v hz="$(getconf CLK_TCK)" '{printf "%.0f\n", ($14 + $15) * 1e9 / hz}' "/proc/$1/stat"
  fi
}

# The pane starts with a shell that waits for the recording to begin.
tm new-session -d -x 100 -y 30 -e COLORTERM=truecolor -c "$work" \
  "read -r _; $run; exec sleep 600"
tm pipe-pane -o "cat > '$work/opening'"
opening_start=$(date +%s%N)
tm send-keys Enter
wait_for "▀"
wait_settled
tm send-keys Space
wait_for ".: vANTORiX Member Applyment! :."
wait_settled
opening_end=$(date +%s%N)
tm pipe-pane
tm send-keys -l "Quill"
sleep 1

pid=$(pgrep -P "$(tm display -p '#{pane_pid}')" | head -n 1)
tm pipe-pane -o "cat > '$work/output'"
start_cpu=$(cpu_ns "$pid")
start_ns=$(date +%s%N)
sleep "$seconds"
end_cpu=$(cpu_ns "$pid")
end_ns=$(date +%s%N)
tm pipe-pane
sleep 0.2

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
