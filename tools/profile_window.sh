#!/usr/bin/env bash
# Where the window's time goes while it idles on the form: the instructions
# of each wake-up, by function, under a virtual X server.
#
# Runs the executable under valgrind's callgrind (instrumentation off), with
# APPFORM_WINDOW_FRAME_LOG set, brings the program to the form as
# measure_window.sh does, then counts instructions for SECONDS on the form
# and divides them by the frames woken for in that time (at rest each a
# wake-up for the cursor's or the characters' blink), and the total by the
# frames presented (where drawing is slow enough under valgrind that frames
# are dropped, the wake-ups are no longer the blinks'). Prints those totals
# and the inclusive count a wake-up of the functions that make one up; the whole
# profile is kept as ./window-callgrind.out for callgrind_annotate or
# kcachegrind. Instruction counts do not depend on the machine's load, so
# that two builds' runs can be compared whenever they were made.
#
# Usage: tools/profile_window.sh [-s SECONDS] EXECUTABLE [ARGUMENT...]
# e.g.   tools/profile_window.sh build/main/appform --window --scale 1
#        SDL_RENDER_DRIVER=opengl tools/profile_window.sh build/main/appform --window
# SECONDS on the form, 20 unless told.
set -eu

seconds=20
if [[ "${1:-}" == -s ]]; then
  seconds=${2:?-s needs a number of seconds}
  shift 2
fi
exe=${1:?usage: profile_window.sh [-s SECONDS] EXECUTABLE [ARGUMENT...]}
shift
for tool in Xvfb xdotool valgrind callgrind_control callgrind_annotate; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (packages xvfb, xdotool, valgrind)" >&2; exit 1; }
done
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
out=$PWD/window-callgrind.out

# shellcheck source=tools/measure_common.sh
source "$(dirname "$0")/measure_common.sh"
ml_init
work=$ml_work
ml_start_xvfb
export DISPLAY=$ml_display
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

log=$work/frames.log
(cd "$work" && APPFORM_WINDOW_FRAME_LOG="$log" exec valgrind --tool=callgrind --instr-atstart=no \
  --callgrind-out-file="$work/callgrind.out" "$exe" "$@" >/dev/null 2>"$work/stderr") &
app_pid=$!
ml_own "$app_pid"
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^appform' | head -n 1)
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 4            # the intro fades in and waits (slower under valgrind)
xdotool key space
sleep 15           # it fades out; the form is swept in, flashed and faded up
xdotool type --delay 100 Quill
sleep 3

frames_before=$(grep -vc '^#' "$log")
callgrind_control -i on "$app_pid" >/dev/null 2>&1
sleep "$seconds"
callgrind_control -d "$app_pid" >/dev/null 2>&1
frames_after=$(grep -vc '^#' "$log")
ml_stop "$app_pid"

# The dump made on request is the one with a number; the one at the exit
# counted the closing too.
dump=$(ls "$work"/callgrind.out.* 2>/dev/null | sort | head -n 1)
[[ -n "$dump" ]] || { echo "callgrind wrote no dump: $(cat "$work/stderr")" >&2; exit 1; }
cp "$dump" "$out"
wakeups=$(awk -v a="$frames_before" -v b="$frames_after" '!/^#/ { n++; if (n > a && n <= b && $5 != "C") w++ } END { print w + 0 }' "$log")
presented=$(awk -v a="$frames_before" -v b="$frames_after" '!/^#/ { n++; if (n > a && n <= b && $4 >= 0) p++ } END { print p + 0 }' "$log")
echo "$(head -n 1 "$log" | sed 's/^# //'); $((frames_after - frames_before)) frames on the form, $wakeups woken for, $presented presented"
[[ "$wakeups" -gt 0 ]] || { echo "no wake-up in the time measured" >&2; exit 1; }

callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null > "$work/incl.txt"
total=$(awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }' "$work/incl.txt")
awk -v total="$total" -v n="$wakeups" -v p="$presented" 'BEGIN {
  printf "instructions a wake-up: %.0f; a presented frame: %.0f\n", total / n, p > 0 ? total / p : 0 }'
# Inclusive counts a wake-up of the functions that make one up, the largest
# first: the program's frames, the frame hook and what the window does in it.
printf 'inclusive, a wake-up (share of the total):\n'
for name in 'pc::Machine::OnFrameComplete' 'host::FramePacer::OnFrame' 'host::FramePacer::CatchUpFrame' \
            'pc::RenderFrame' 'host::ChangedArea' 'host::BlinkPictures::Turn' 'host::BlinkPictures::Learn' \
            'WindowFrontEnd::Prepare' 'Presenter::Draw' 'Presenter::Present' 'SDL_UpdateWindowSurfaceRects' \
            'SDL_RenderPresent' 'SDL_RenderCopy' 'SDL_LockTexture' 'SDL_UpdateTexture' 'SDL_RenderFlush' \
            'XSync' 'WindowFrontEnd::WaitUntil' 'WindowFrontEnd::PollEvents' 'SDL_PollEvent' \
            'WindowFrontEnd::LogFrame' 'fprintf' 'RunStats::FrameDone'; do
  # The function's own entry (the line naming its object file), not the
  # lines of headers inlined into it.
  awk -v name="$name" -v total="$total" -v n="$wakeups" '
    $1 ~ /^[0-9,]+$/ && (index($0, name "(") || index($0, ":" name " [")) && index($0, " [/") {
      c = $1; gsub(",", "", c); printf "  %10.0f  %5.1f %%  %s\n", c / n, 100 * c / total, name; exit }' "$work/incl.txt"
done | sort -k1,1nr
