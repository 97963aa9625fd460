#!/usr/bin/env bash
# The Windows program's window under Wine, on a virtual X server, typed into
# with xdotool and photographed, as tests/window_e2e.sh does the Linux one:
#   - each stage (intro, form, the typed form, the prompt, the closing
#     screen) shows as the native headless run renders it, in the 4:3 area
#     of a 720x540 window titled "appform", with the program's icon;
#   - F12 saves the picture as appform-0001.png, 720x540, the headless frame;
#     Alt+Enter goes to full screen and back to 720x540;
#   - at rest, on the intro, the process sleeps;
#   - the title says the program has finished, a key ends it with exit code
#     0, and VtX.ApP is the headless run's;
#   - closing the window while the program runs ends it with 130;
#   - started as Explorer starts it (a console of its own), the window opens
#     and no console window stays.
#   tests/windows_window.sh NATIVE_APPFORM WINDOWS_APPFORM_EXE [X11_CLOSE_WINDOW]
# Wants WINEPREFIX set up; exits 77 when Xvfb, xdotool or ImageMagick are
# missing.
set -u
native=$(realpath "$1")
exe=$(realpath "$2")
close_tool=${3:+$(realpath "$3")}
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb xdotool xprop import convert compare wine; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIPPED: $tool is not installed"; exit 77; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/windows_window.XXXXXX")
XVFB_PID= APP_PID=
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
  wineserver --kill 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  if [ "${KEEP:-0}" = 1 ] || [ "$FAILED" = 1 ]; then echo "files kept in $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
FAILED=0
# The stage checks are window_e2e.sh's. The window draws through Direct3D
# (Wine's, on Mesa), whose linear filter mixes the pixels along an edge
# differently from ImageMagick's averaging, by less than a fifth, as
# OpenGL's does (wayland_e2e.sh); a wrong letter or mark differs by far more.
# The screenshot is the processor's scaling, held to 3 %. Wine is slower to
# start and to draw: longer waits.
DIFF_FUZZ=20 AWAIT_TRIES=120 WINDOW_TIMEOUT=30
. "$here/window_lib.sh"

mkdir "$WORK/ref" "$WORK/win" "$WORK/closed" "$WORK/explorer"
cp "$here/window_session.txt" "$WORK/ref/script.txt"
(cd "$WORK/ref" && "$native" --headless script.txt >/dev/null 2>ref.err) || fail "the reference run: $(cat "$WORK/ref/ref.err")"

start_xvfb

# CPU ticks (user + system) of the process that owns the window.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# ---- A whole run --------------------------------------------------------------------

cd "$WORK/win" || exit 1
APPFORM_WINDOW_FRAME_LOG=$WORK/win/frames.log wine "$exe" --window --scale 1 >stdout.log 2>stderr.log &
APP_PID=$!
find_window "($(cat stderr.log))"
for _ in $(seq 40); do [ -s "$WORK/win/frames.log" ] && break; sleep 0.25; done
presenter=$(head -n 1 "$WORK/win/frames.log")
expect "the presenter" "$presenter" = "# presenter direct3d, window 720x540"
expect "the window's size at scale 1" "$(window_size)" = 720x540
expect "the title while running" "$(xdotool getwindowname "$WID")" = appform
# The icon Wine gives the X window is the program's: near its 32 pixel size
# (Wine's own would be far off).
xprop -id "$WID" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON | sed 's/^_NET_WM_ICON=//' >icon.txt
convert "$here/../dist/icons/appform-32.png" -depth 8 rgba:icon32.rgba
icon_difference=$(/usr/bin/python3 - icon.txt icon32.rgba <<'PY'
import sys
values = [int(v) for v in open(sys.argv[1]).read().replace('\n', '').split(',') if v.strip()]
want = open(sys.argv[2], 'rb').read()
if len(values) < 2 or values[:2] != [32, 32]:
    print(999); sys.exit()
argb = values[2:2 + 32 * 32]
total = 0
for i, p in enumerate(argb):
    r, g, b = (p >> 16) & 255, (p >> 8) & 255, p & 255
    total += abs(r - want[4 * i]) + abs(g - want[4 * i + 1]) + abs(b - want[4 * i + 2])
print(total // (32 * 32 * 3))
PY
)
expect "the window icon's mean difference from the program's 32 pixel icon" "$icon_difference" -le 24

await "$WORK/ref/intro.png" "the intro picture"
pid=$(xprop -id "$WID" _NET_WM_PID | sed 's/.* = //')
before=$(ticks "$pid")
sleep 3
expect "CPU ticks in 3 s at rest on the intro (of 300)" "$(( $(ticks "$pid") - before ))" -le 30
xdotool key space
await "$WORK/ref/form0.png" "the form"
xdotool type --delay 40 Quill
xdotool key Down Down Right
await "$WORK/ref/form1.png" "the typed handle and the moved mark"

xdotool key F12
for _ in $(seq 40); do [ -s appform-0001.png ] && break; sleep 0.25; done
[ -f appform-0001.png ] || fail "F12 saved no appform-0001.png"
expect "the screenshot's size" "$(identify -format '%wx%h' appform-0001.png)" = 720x540
expect "screenshot pixels differing from the headless frame" "$(differing appform-0001.png "$WORK/ref/form1.png" 3)" -le 100

xdotool key alt+Return
expect "the window in full screen" "$(size_becomes 1280x1024)" = 1280x1024
xdotool key alt+Return
expect "the window after full screen" "$(size_becomes 720x540)" = 720x540
await "$WORK/ref/form1.png" "the form after full screen on and off"

xdotool key Escape
await "$WORK/ref/prompt.png" "the exit prompt"
xdotool key Return
await "$WORK/ref/closing.png" "the closing screen"
case $(xdotool getwindowname "$WID") in
  appform*finished*) note "the title says finished" ;;
  *) fail "the title after the end: '$(xdotool getwindowname "$WID")'" ;;
esac
cmp -s VtX.ApP "$WORK/ref/VtX.ApP" || fail "VtX.ApP differs from the headless run's"
note "VtX.ApP is the headless run's, byte for byte"
xdotool key space
wait "$APP_PID"
code=$?
APP_PID=
expect "the exit code after a key on the last screen" "$code" -eq 0
[ -s stderr.log ] && fail "stderr: $(cat stderr.log)"

# ---- Closed while running -----------------------------------------------------------

if [ -n "$close_tool" ] && [ -x "$close_tool" ]; then
  cd "$WORK/closed" || exit 1
  wine "$exe" --window --scale 1 >stdout.log 2>stderr.log &
  APP_PID=$!
  find_window "for the second run"
  await "$WORK/ref/intro.png" "the intro picture again"
  "$close_tool" "$WID" || fail "the window could not be asked to close"
  wait "$APP_PID"
  code=$?
  APP_PID=
  expect "the exit code of a window closed while the program runs" "$code" -eq 130
  [ -e VtX.ApP ] && fail "a run closed early wrote VtX.ApP"
fi

# ---- Started from Explorer ----------------------------------------------------------

# start.exe gives a console program a console of its own, as Explorer does:
# for cmd.exe that makes a console window; appform lets its own go.
cd "$WORK/explorer" || exit 1
consoles() { xwininfo -root -tree | grep -c '("conhost.exe"'; }
# In a full test run Wine's start.exe has been seen to take nearly 30 s
# before the program starts (the window then opens at once); alone it takes
# a second. A window that never opens still fails.
start_wait=120 # seconds, for each start.exe
wine start /unix "$exe"
WINDOW_TIMEOUT=$start_wait find_window "when started with a console of its own"
await "$WORK/ref/intro.png" "the intro picture, started from Explorer"
expect "console windows beside the window" "$(consoles)" -eq 0
wine start cmd.exe
for _ in $(seq $((start_wait * 4))); do [ "$(consoles)" -gt 0 ] && break; sleep 0.25; done
expect "console windows once cmd.exe is started the same way" "$(consoles)" -ge 1

echo "PASS"
