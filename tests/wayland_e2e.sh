#!/usr/bin/env bash
# The window front end under a real Wayland compositor: weston, nested in
# Xvfb through its X11 back end, with SDL's wayland video driver and no GPU
# (OpenGL is Mesa's software rasterizer there).
#
#   wayland_e2e.sh REFERENCE EXECUTABLE
#
# REFERENCE is run headless first with the same keys to give the expected
# screens and file. What is checked:
#  - the window shows the intro, the form, the typed answers, the exit prompt
#    and the closing screen as the headless run renders them; the keys are
#    sent with xdotool to weston's X window, which hands them to the window
#    it has focused; the VtX.ApP written is the headless run's, and a key on
#    the last screen ends the run with exit code 0 and nothing on stderr;
#  - where no OpenGL can be had (EGL finds no vendor library), the window
#    cannot be drawn in: started from a terminal (a tmux pane) one line on
#    stderr says why and the program runs in the terminal instead, and
#    without a terminal `--window` ends with that reason and exit code 2.
#
# Exits 77 (skipped) when weston with its X11 back end, Xvfb, xdotool,
# ImageMagick or tmux is missing.
set -u

if [[ $# -ne 2 ]]; then
  echo "usage: $0 REFERENCE EXECUTABLE" >&2
  exit 2
fi
reference=$1
exe=$2
for tool in weston Xvfb xdotool import convert compare; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (packages weston, xvfb, xdotool, imagemagick)"
    exit 77
  fi
done
if ! compgen -G "/usr/lib/*/libweston-*/x11-backend.so" >/dev/null &&
  ! compgen -G "/usr/lib/libweston-*/x11-backend.so" >/dev/null; then
  echo "SKIPPED: weston has no X11 back end here"
  exit 77
fi
source "$(dirname "$0")/tmux_lib.sh"
reference=$(cd "$(dirname "$reference")" && pwd)/$(basename "$reference")

xvfb_pid=
weston_pid=
app_pid=
stop() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
  [[ -n "$weston_pid" ]] && kill "$weston_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  # KEEP=DIR keeps the screenshots and logs there.
  [[ -n "${KEEP:-}" ]] && cp -r "$work" "$KEEP"
  cleanup
}
trap stop EXIT

# give_up MESSAGE: a failure after which nothing more can be checked.
give_up() {
  fail "$*"
  echo "$failures check(s) failed"
  exit 1
}

# ---- The expected screens, from the headless runner -------------------------------------
mkdir "$work/ref" "$work/win" "$work/rt" "$work/fallback" "$work/no-terminal"
chmod 700 "$work/rt"
# The session the window tests play, under X and under Wayland.
cp "$(dirname "$0")/window_session.txt" "$work/ref/script.txt"
(cd "$work/ref" && "$reference" --headless script.txt > /dev/null 2> ref.err) ||
  give_up "the headless reference run failed: $(cat "$work/ref/ref.err")"

# ---- The compositor ---------------------------------------------------------------------
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
[[ -s "$work/display" ]] || give_up "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

# A plain background of a colour the program never shows, so that its
# window is what is not that colour; no panel, no animations.
background='#ff00ff'
cat > "$work/weston.ini" <<EOF
[core]
idle-time=0

[shell]
background-color=0xffff00ff
panel-position=none
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none
EOF
socket="appform-wayland-$$"
XDG_RUNTIME_DIR="$work/rt" weston --config="$work/weston.ini" --backend=x11-backend.so --socket="$socket" \
  --width=1000 --height=800 > "$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
  [[ -S "$work/rt/$socket" ]] && break
  sleep 0.1
done
[[ -S "$work/rt/$socket" ]] || give_up "weston did not start: $(tail -n 5 "$work/weston.log")"
weston_window=$(timeout 15 xdotool search --sync --class "Weston Compositor" 2> /dev/null | head -n 1)
[[ -n "$weston_window" ]] || give_up "weston's X window did not appear"
# Its pointer, drawn by weston, in a corner where it hides nothing.
xdotool mousemove --window "$weston_window" 999 799
xdotool windowfocus --sync "$weston_window" 2> /dev/null
pass "weston runs on $DISPLAY, socket $socket"

# Wayland only: no X display for SDL to turn to.
wayland_env=(env -u DISPLAY XDG_RUNTIME_DIR="$work/rt" WAYLAND_DISPLAY="$socket" SDL_VIDEODRIVER=wayland
             SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR=0)

# ---- Looking at the window ----------------------------------------------------------------
# shot FILE: weston's output.
shot() { import -window "$weston_window" "$1" 2> /dev/null; }

# locate FILE: the program's window in FILE as "W H X Y": where rows and
# columns are more than a few pixels of anything but the background (the
# pointer is a few).
locate() {
  convert "$1" -fuzz 2% -fill white +opaque "$background" -fill black -opaque "$background" "$work/mask.png"
  local columns rows
  columns=$(convert "$work/mask.png" -scale 1000x1! -threshold 5% -bordercolor black -border 1 -trim \
    -format '%w %X' info: 2> /dev/null)
  rows=$(convert "$work/mask.png" -scale 1x800! -threshold 5% -bordercolor black -border 1 -trim \
    -format '%h %Y' info: 2> /dev/null)
  local w=${columns% *} x=${columns#* } h=${rows% *} y=${rows#* }
  echo "$w $h $((${x#+} - 1)) $((${y#+} - 1))"
}

# differing FILE REF: pixels of the window's area in FILE that differ from
# REF scaled to 720x540. OpenGL's filter mixes the pixels along an edge
# differently from ImageMagick's averaging, by less than a fifth; a wrong
# letter or mark differs by far more (the typed handle and the moved mark
# are some 220 pixels at this fuzz, the cursor and edges some 25).
differing() {
  convert "$1" -crop "720x540+$area_x+$area_y" +repage "$work/area.png"
  convert "$2" -scale "720x540!" "$work/expected.png"
  compare -metric AE -fuzz 20% "$work/area.png" "$work/expected.png" null: 2>&1 | sed 's/ .*//'
}

# await REF WHAT: until the window shows REF (a cursor's worth of pixels
# may differ, the cursor blinking), at most 30 s.
await() {
  local d=
  for _ in $(seq 120); do
    shot "$work/win/now.png"
    d=$(differing "$work/win/now.png" "$1")
    if [[ "$d" =~ ^[0-9]+$ ]] && ((d <= 100)); then
      # Keys may still be on their way: look again a moment later.
      sleep 1
      shot "$work/win/now.png"
      d=$(differing "$work/win/now.png" "$1")
      if [[ "$d" =~ ^[0-9]+$ ]] && ((d <= 100)); then
        pass "the window shows $2 ($d pixels differ)"
        return 0
      fi
    fi
    sleep 0.25
  done
  cp "$work/win/now.png" "$work/win/last-$(basename "$1")"
  give_up "the window never showed $2 ($d pixels differ)"
}

# ---- A whole run -------------------------------------------------------------------------
cd "$work/win" || exit 1
# In a sanitizer build: Mesa's driver is unloaded before the leak check, so
# what it leaves cannot be told from ours by name; leaks in this front end's
# own code are the X window test's to find.
APPFORM_WINDOW_FRAME_LOG="$work/win/frames.log" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "${wayland_env[@]}" "$exe" --window --scale 1 \
  < /dev/null > stdout.log 2> stderr.log &
app_pid=$!
area=
for _ in $(seq 60); do
  kill -0 "$app_pid" 2> /dev/null || break
  shot "$work/win/now.png"
  read -r area_w area_h area_x area_y <<< "$(locate "$work/win/now.png")"
  if [[ "$area_w" == 720 && "$area_h" == 540 ]]; then
    area=found
    break
  fi
  sleep 0.25
done
[[ -n "$area" ]] || give_up "no 720x540 window appeared in weston (stderr: $(cat stderr.log))"
pass "a 720x540 window at $area_x,$area_y"

await "$work/ref/intro.png" "the intro picture"
xdotool key space
await "$work/ref/form0.png" "the form"
xdotool type --delay 40 Quill
xdotool key Down Down Right
await "$work/ref/form1.png" "the typed handle and the moved mark"
xdotool key Escape
await "$work/ref/prompt.png" "the exit prompt"
xdotool key Return
await "$work/ref/closing.png" "the closing screen"
cmp -s VtX.ApP "$work/ref/VtX.ApP" && pass "VtX.ApP is the headless run's" || fail "VtX.ApP differs or is missing"
kill -0 "$app_pid" 2> /dev/null && pass "the last screen waits for a key" || fail "the process ended by itself"
xdotool key space
code=
for _ in $(seq 100); do
  if ! kill -0 "$app_pid" 2> /dev/null; then
    wait "$app_pid"
    code=$?
    break
  fi
  sleep 0.1
done
app_pid=
[[ "$code" == 0 ]] && pass "a key ends the run with exit code 0" || fail "the run ended with '$code', not 0"
[[ ! -s stderr.log ]] && pass "nothing on stderr" || fail "stderr: $(cat stderr.log)"
presenter=$(head -n 1 frames.log | sed -n 's/^# presenter \([^,]*\),.*/\1/p')
[[ -n "$presenter" ]] && pass "drawn by the $presenter presenter" || fail "the frame log names no presenter"

# ---- No OpenGL at all: the terminal instead -----------------------------------------------
no_egl=(__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/egl_vendor.json)
reason_line='^appform: cannot (open a window|draw in a window): .+; running in the terminal instead$'
run_in_pane fallback "$work/fallback" 100 30 "$(printf '%q ' "${wayland_env[@]}" "${no_egl[@]}" "$exe") 2> err.txt"
wait_for fallback "▀" && pass "no OpenGL: the intro in the terminal" || fail "no OpenGL: nothing in the terminal"
wait_settled fallback
tm send-keys -t fallback Space
wait_for fallback ".: vANTORiX Member Applyment! :." && pass "no OpenGL: the form in the terminal" ||
  fail "no OpenGL: no form in the terminal"
wait_settled fallback
tm send-keys -t fallback -l Quill
tm send-keys -t fallback Escape
wait_for fallback "Make the app file:" || fail "no OpenGL: no prompt after Esc"
wait_settled fallback
tm send-keys -t fallback Enter
if wait_for_file "$work/fallback/exit.txt"; then
  [[ "$(cat "$work/fallback/exit.txt")" == 0 ]] && pass "no OpenGL: exit code 0" ||
    fail "no OpenGL: exit code $(cat "$work/fallback/exit.txt")"
else
  fail "no OpenGL: the program did not end"
fi
grep -q "^Handle: Quill" "$work/fallback/VtX.ApP" 2> /dev/null && pass "no OpenGL: VtX.ApP written" ||
  fail "no OpenGL: no VtX.ApP with the handle"
settings_given_back "$work/fallback" && pass "no OpenGL: terminal settings as before" ||
  fail "no OpenGL: terminal settings differ (stty -g)"
lines=$(wc -l < "$work/fallback/err.txt")
[[ "$lines" == 1 ]] && grep -Eq "$reason_line" "$work/fallback/err.txt" &&
  pass "no OpenGL: one line says why: $(cat "$work/fallback/err.txt")" ||
  fail "no OpenGL: stderr is not the one line: $(cat "$work/fallback/err.txt")"

# Without a terminal, the window asked for: the reason, and exit code 2.
cd "$work/no-terminal" || exit 1
"${wayland_env[@]}" "${no_egl[@]}" timeout -k 5 "$wait_seconds" "$exe" --window < /dev/null > out.txt 2> err.txt
code=$?
[[ $code == 2 ]] && pass "no OpenGL, no terminal: exit code 2" || fail "no OpenGL, no terminal: exit code $code"
[[ "$(wc -l < err.txt)" == 1 ]] && grep -Eq '^appform: cannot (open a window|draw in a window): .+$' err.txt &&
  ! grep -q "terminal instead" err.txt && pass "no OpenGL, no terminal: $(cat err.txt)" ||
  fail "no OpenGL, no terminal: stderr '$(cat err.txt)'"
[[ ! -e VtX.ApP ]] || fail "no OpenGL, no terminal: a file was written"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
