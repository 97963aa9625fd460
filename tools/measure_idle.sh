#!/usr/bin/env bash
# What appform costs while its form waits for a key, against an anchor that
# runs on the same machine over the same seconds: Debian's DOSBox at its
# C:\> prompt. Absolute idle figures follow the machine's load and its
# processors; the ratio to the anchor is what can be compared between runs
# and machines.
#
# Each round starts DOSBox (package dosbox) on an X server of its own (Xvfb)
# from a configuration file written here: windowed, asked for appform's
# window size (720x540) through windowresolution with an output that can
# scale (surface cannot), no sound, an empty folder mounted as C: and made
# the current drive, nothing else run. Then, each on an X server or tmux
# server of its own and brought to the waiting form the way
# tools/measure_window.sh and tools/measure_terminal.sh bring it there:
#   window    appform --window --scale 1
#   terminal  appform --terminal in a tmux pane of 100 x 30
# and for each, over the same SECONDS, the CPU time of appform and of DOSBox
# (the sum over all threads of the first field of /proc/PID/task/*/schedstat,
# start and end), and, aside, of the X servers and the tmux server that show
# them; at the end, peak resident memory (VmHWM in /proc/PID/status).
# Prints every round, then the medians of the rounds, with the UTC date and
# the load average at the start and the end, and the ratios appform/DOSBox
# (the median of each round's ratio).
#
# Usage: tools/measure_idle.sh [-s SECONDS] [-r ROUNDS] [-o OUTPUT] [BUILD_DIR]
#   SECONDS of idling each measure, 20 unless told; ROUNDS, 3 unless told;
#   OUTPUT, DOSBox's video output: overlay unless told (opengl scales too,
#   drawn by Mesa's software renderer under Xvfb; surface does not scale);
#   BUILD_DIR, build unless told.
# Leaves nothing behind: its X servers, DOSBox, appform and its tmux server
# are ended on every way out, Ctrl-C included.
set -eu

seconds=20
rounds=3
output=overlay
while getopts s:r:o: opt; do
  case $opt in
    s) seconds=$OPTARG ;;
    r) rounds=$OPTARG ;;
    o) output=$OPTARG ;;
    *) echo "usage: measure_idle.sh [-s SECONDS] [-r ROUNDS] [-o overlay|opengl|surface] [BUILD_DIR]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
exe=$build/main/appform
[[ -x "$exe" ]] || { echo "no $exe: build first" >&2; exit 1; }
for tool in Xvfb xdotool tmux dosbox; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/setup.sh test installs it)" >&2; exit 1; }
done

# shellcheck source=tools/measure_common.sh
. "$root/tools/measure_common.sh"
ml_init
work=$ml_work
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

# ---- The anchor -------------------------------------------------------------

mkdir -p "$work/c" "$work/dosbox-home"
# Only what differs from DOSBox's defaults. The scaler is left to the
# output, which scales to the window in one step; the priority stays the
# process's own whether or not its window has the focus, as it has no
# window manager to give it; no sound device and no MIDI are looked for.
cat > "$work/dosbox.conf" <<EOF
[sdl]
fullscreen=false
windowresolution=720x540
output=$output
priority=normal,normal
[render]
scaler=none
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[autoexec]
mount c $work/c
c:
EOF

dosbox_pid=
dosbox_xvfb=
dosbox_window=
start_dosbox() {
  ml_start_xvfb
  dosbox_xvfb=$ml_xvfb_pid
  # Its own home, so that nothing of the user's DOSBox set-up is read and
  # nothing is written there; SDL told of no sound, so that it probes none.
  DISPLAY=$ml_display HOME=$work/dosbox-home SDL_AUDIODRIVER=dummy \
    dosbox -conf "$work/dosbox.conf" >"$work/dosbox.out" 2>&1 &
  dosbox_pid=$!
  ml_own "$dosbox_pid"
  dosbox_display=$ml_display
  dosbox_window=$(DISPLAY=$ml_display timeout 20 xdotool search --sync --onlyvisible --name '^DOSBox' | head -n 1) || true
  [[ -n "$dosbox_window" ]] || { echo "no DOSBox window appeared:" >&2; tail -n 5 "$work/dosbox.out" >&2; exit 1; }
}
# The size DOSBox made its window, once it has set up its text mode (with
# some outputs in a window made anew).
dosbox_geometry() {
  local wid
  wid=$(DISPLAY=$dosbox_display xdotool search --onlyvisible --name '^DOSBox' | head -n 1) || true
  DISPLAY=$dosbox_display xdotool getwindowgeometry "${wid:-$dosbox_window}" 2>/dev/null | awk '/Geometry:/ {print $2}'
}
stop_dosbox() {
  ml_stop "$dosbox_pid"
  ml_stop "$dosbox_xvfb"
  dosbox_pid=
}

# ---- Measuring --------------------------------------------------------------

percent() { awk -v a="$1" -v b="$2" -v ns="$3" 'BEGIN {printf "%.3f", 100 * (b - a) / ns}'; }

# Over the same SECONDS: appform (APP), DOSBox, and what shows appform
# (SHOWER: its X server or its tmux server) and DOSBox (its X server).
# Appends "KIND app_% dosbox_% ratio shower_% dosbox_x_%" to the results.
measure() {
  local kind=$1 app=$2 shower=$3
  local a0 d0 s0 x0 t0 a1 d1 s1 x1 t1 ns a d s x
  a0=$(ml_cpu_ns "$app"); d0=$(ml_cpu_ns "$dosbox_pid")
  s0=$(ml_cpu_ns "$shower"); x0=$(ml_cpu_ns "$dosbox_xvfb")
  t0=$(date +%s%N)
  ml_sleep "$seconds"
  a1=$(ml_cpu_ns "$app"); d1=$(ml_cpu_ns "$dosbox_pid")
  s1=$(ml_cpu_ns "$shower"); x1=$(ml_cpu_ns "$dosbox_xvfb")
  t1=$(date +%s%N)
  ns=$((t1 - t0))
  a=$(percent "$a0" "$a1" "$ns"); d=$(percent "$d0" "$d1" "$ns")
  s=$(percent "$s0" "$s1" "$ns"); x=$(percent "$x0" "$x1" "$ns")
  echo "$kind $a $d $(awk -v a="$a" -v d="$d" 'BEGIN {printf "%.4f", a / d}') $s $x" >> "$work/results"
  awk -v k="$kind" -v a="$a" -v d="$d" -v s="$s" -v x="$x" -v sec="$(awk -v ns="$ns" 'BEGIN {printf "%.1f", ns / 1e9}')" \
      -v shower="$([[ $kind == window ]] && echo "its X server" || echo "the tmux server")" 'BEGIN {
    printf "  %-8s %s s: appform %.2f %% of one core (%s %.2f %%), DOSBox %.2f %% (its X server %.2f %%); appform/DOSBox %.3f\n",
           k, sec, a, shower, s, d, x, a / d
  }'
}

echo "== idle on the form against DOSBox at its prompt: $rounds rounds of $seconds s"
echo "appform: $exe"
echo "DOSBox $(dpkg-query -W -f '${Version}' dosbox 2>/dev/null || dosbox -version 2>/dev/null | head -n 1), output=$output"
echo "start: $(ml_now)"
: > "$work/results"
: > "$work/memory"
for round in $(seq "$rounds"); do
  echo "round $round: $(ml_now)"
  start_dosbox

  # The window, on an X server of its own.
  ml_start_xvfb
  window_xvfb=$ml_xvfb_pid
  export DISPLAY=$ml_display
  ml_window_to_form_unlogged "$work" "$exe" --window --scale 1
  window_pid=$ml_app_pid
  sleep 1
  measure window "$window_pid" "$window_xvfb"
  window_kb=$(ml_peak_kb "$window_pid")
  ml_stop "$window_pid"
  ml_stop "$window_xvfb"
  unset DISPLAY

  # The terminal, in a tmux server of its own.
  ml_terminal_start "appform-idle-$$-$round" "$work" "$exe" --terminal
  ml_terminal_to_form
  terminal_pid=$(ml_terminal_pid "$exe")
  tmux_pid=$(ml_tm display -p '#{pid}')
  sleep 1
  measure terminal "$terminal_pid" "$tmux_pid"
  terminal_kb=$(ml_peak_kb "$terminal_pid")
  ml_terminal_end

  dosbox_kb=$(ml_peak_kb "$dosbox_pid")
  echo "$window_kb $terminal_kb $dosbox_kb" >> "$work/memory"
  awk -v w="$window_kb" -v t="$terminal_kb" -v d="$dosbox_kb" -v g="$(dosbox_geometry)" 'BEGIN {
    printf "  peak resident memory (VmHWM): appform window %.1f MB, terminal %.1f MB; DOSBox %.1f MB (its window %s)\n",
           w / 1024, t / 1024, d / 1024, g
  }'
  stop_dosbox
done
echo "end: $(ml_now)"

column() { awk -v kind="$1" -v n="$2" '$1 == kind {print $n}' "$work/results" | ml_median; }
memory() { awk -v n="$1" '{print $n}' "$work/memory" | ml_median; }
echo
echo "== medians of $rounds rounds"
for kind in window terminal; do
  awk -v k="$kind" -v a="$(column "$kind" 2)" -v d="$(column "$kind" 3)" -v r="$(column "$kind" 4)" \
      -v s="$(column "$kind" 5)" -v x="$(column "$kind" 6)" \
      -v shower="$([[ $kind == window ]] && echo "its X server" || echo "the tmux server")" 'BEGIN {
    printf "idle CPU, %-8s appform %.2f %% of one core (%s %.2f %%), DOSBox %.2f %% (its X server %.2f %%); appform/DOSBox %.3f, DOSBox %.0f times appform\n",
           k, a, shower, s, d, x, r, 1 / r
  }'
done
awk -v w="$(memory 1)" -v t="$(memory 2)" -v d="$(memory 3)" 'BEGIN {
  printf "peak memory        appform window %.1f MB, terminal %.1f MB; DOSBox %.1f MB; appform/DOSBox %.2f (window), %.2f (terminal)\n",
         w / 1024, t / 1024, d / 1024, w / d, t / d
}'
