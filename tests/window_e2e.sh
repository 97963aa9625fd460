#!/bin/sh
# The window front end end to end, on a virtual X server: the real
# executable is started, typed into with xdotool, and photographed.
#
#   window_e2e.sh REFERENCE WINDOW [ARGS...]
#
# REFERENCE is an executable with the headless runner (appform); it is run
# first with the same keys to give the expected screens and file. WINDOW
# [ARGS...] opens the program in a window at scale 1 (720x540), e.g.
# "appform --window --scale 1".
#
# What is checked:
#  - each stage (intro, form, the form after typing, the exit prompt, the
#    closing screen) appears in the window as the headless run renders it,
#    scaled to the 4:3 area (ImageMagick's -scale, the same averaging);
#  - at known cells: the title text is yellow; the typed handle's letters
#    are there in light cyan where dots were; the check mark of Age moved
#    from <18 to 18-25 with Right;
#  - F12 saves the frame shown as appform-0001.png, then appform-0002.png;
#  - a window made wider keeps the 4:3 picture, with black bars;
#  - the title says the program has finished; a key then ends the process
#    with exit code 0, and the VtX.ApP written is the headless run's;
#  - SIGTERM while the program runs ends it at once with exit code 143,
#    writing nothing (closes and the other signals: window_slow_display.py);
#  - a run whose file cannot be written (no file size allowed) says
#    "Runtime error 101" in the title, and after a key on stderr, once, and
#    ends with exit code 101, leaving no file.
#
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick are missing.
set -u

if [ $# -lt 2 ]; then
  echo "usage: $0 REFERENCE WINDOW [ARGS...]" >&2
  exit 2
fi
REFERENCE=$1
shift

for tool in Xvfb xdotool import convert compare; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (packages xvfb, xdotool, imagemagick)"
    exit 77
  fi
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/window_e2e.XXXXXX")
XVFB_PID=
APP_PID=
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  if [ "${KEEP:-0}" = 1 ] || [ "${FAILED:-0}" = 1 ]; then
    echo "files kept in $WORK"
  else
    rm -rf "$WORK"
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

FAILED=0
. "$(dirname "$0")/window_lib.sh"

# ---- The expected screens, from the headless runner -------------------------------

mkdir "$WORK/ref" "$WORK/win" "$WORK/closed" "$WORK/error"
# The session the window tests play, under X and under Wayland.
cp "$(dirname "$0")/window_session.txt" "$WORK/ref/script.txt"
(cd "$WORK/ref" && "$REFERENCE" --headless script.txt >/dev/null 2>ref.err) ||
  fail "the headless reference run failed: $(cat "$WORK/ref/ref.err")"
[ -f "$WORK/ref/VtX.ApP" ] || fail "the headless reference run wrote no VtX.ApP"

# ---- The X server --------------------------------------------------------------------

start_xvfb

# ---- Looking at the window -------------------------------------------------------------

# count FILE COLUMN ROW [COLUMNS] TEST: pixels of text cells COLUMN..COLUMN+
# COLUMNS-1 of ROW (1-based) in the 720x540 area that pass TEST (an fx
# expression of r, g, b). A cell is 9 pixels wide and 21.6 high; its first
# and last lines are left out, as they can mix with the next row.
count() {
  x=$(( ($2 - 1) * 9 ))
  y=$(( ($3 - 1) * 216 / 10 + 1 ))
  w=$(( ${4:-1} * 9 ))
  convert "$1" -crop "${w}x19+${x}+${y}" +repage -fx "$5" -format '%[fx:round(mean*w*h)]' info:
}
YELLOW='r>0.85 && g>0.85 && b<0.5'
LIGHT_CYAN='r<0.5 && g>0.85 && b>0.85'
LIT='r+g+b>0.6'

# ---- A whole run ------------------------------------------------------------------------

cd "$WORK/win" || exit 1
"$@" >stdout.log 2>stderr.log &
APP_PID=$!
find_window "($(cat stderr.log))"
size=$(window_size)
expect "the window's size at scale 1" "$size" = 720x540
title=$(xdotool getwindowname "$WID")
expect "the title while running" "$title" = appform
# The window's own icon, for the task bar (xprop is Debian's x11-utils).
if command -v xprop >/dev/null; then
  icon=$(xprop -id "$WID" _NET_WM_ICON | head -n 1)
  case $icon in
    *"Icon (48 x 48)"*) note "the window's icon: 48x48" ;;
    *) fail "the window has no icon of its own: $icon" ;;
  esac
fi

await "$WORK/ref/intro.png" "the intro picture"
xdotool key space
await "$WORK/ref/form0.png" "the form"
F=$WORK/win/form0.png
expect "yellow pixels of the title's vANTORiX" "$(count "$F" 29 2 8 "$YELLOW")" -ge 100
expect "light cyan pixels of the title" "$(count "$F" 29 2 8 "$LIGHT_CYAN")" -eq 0
expect "light cyan pixels in the empty handle" "$(count "$F" 15 5 5 "$LIGHT_CYAN")" -eq 0
expect "pixels of the mark on <18" "$(count "$F" 12 7 1 "$LIGHT_CYAN")" -ge 5
expect "pixels in the unchecked 18-25" "$(count "$F" 20 7 1 "$LIT")" -eq 0

xdotool type --delay 40 Quill
xdotool key Down Down Right
await "$WORK/ref/form1.png" "the typed handle and the moved mark"
F=$WORK/win/form1.png
for column in 15 16 17 18 19; do
  expect "light cyan pixels of the handle's letter at column $column" \
    "$(count "$F" $column 5 1 "$LIGHT_CYAN")" -ge 8
done
expect "pixels left in <18" "$(count "$F" 12 7 1 "$LIT")" -eq 0
expect "pixels of the mark on 18-25" "$(count "$F" 20 7 1 "$LIGHT_CYAN")" -ge 5

xdotool key F12
sleep 0.5
xdotool key F12
sleep 0.5
[ -f appform-0001.png ] && [ -f appform-0002.png ] || fail "F12 saved no appform-0001.png and appform-0002.png"
size=$(identify -format '%wx%h' appform-0001.png)
expect "the screenshot's size, the 4:3 picture at scale 1" "$size" = 720x540
expect "screenshot pixels differing from the headless frame brought to 4:3" \
  "$(differing appform-0001.png "$WORK/ref/form1.png")" -le 100

xdotool windowsize "$WID" 1000 540
sleep 0.5
shot wide.png
size=$(identify -format '%wx%h' wide.png)
expect "the widened window" "$size" = 1000x540
read -r area_w area_h area_x area_y <<EOF
$(letterbox 1000 540)
EOF
expect "the widened window's picture, at scale 1 still" "${area_w}x${area_h}" = 720x540
bars=$(convert wide.png \( -clone 0 -crop "${area_x}x540+0+0" \) \( -clone 0 -crop "${area_x}x540+$((area_x + area_w))+0" \) \
  -delete 0 -append -format '%[fx:round(maxima*255)]' info:)
expect "the brightest value in the side bars" "$bars" -eq 0
convert wide.png -crop "${area_w}x${area_h}+${area_x}+${area_y}" +repage wide_area.png
expect "pixels of the centred 4:3 area differing" "$(differing wide_area.png "$WORK/ref/form1.png")" -le 100
xdotool windowsize "$WID" 720 540
sleep 0.5

# Full screen on and off with no window manager (this X server has none): the
# window is 720x540 again and so is the picture in it.
xdotool key alt+Return
sleep 1
xdotool key alt+Return
sleep 1
size=$(window_size)
expect "the window after full screen on and off" "$size" = 720x540
await "$WORK/ref/form1.png" "the form after full screen on and off, as before"

xdotool key Escape
await "$WORK/ref/prompt.png" "the exit prompt"
xdotool key Return
await "$WORK/ref/closing.png" "the closing screen"
title=$(xdotool getwindowname "$WID")
case $title in
  appform*finished*) note "the title says finished: '$title'" ;;
  *) fail "the title after the end: '$title'" ;;
esac
kill -0 "$APP_PID" 2>/dev/null || fail "the process did not wait for a key after the end"
cmp -s VtX.ApP "$WORK/ref/VtX.ApP" || fail "VtX.ApP differs from the headless run's"
note "VtX.ApP is the headless run's, byte for byte"
xdotool key space
wait "$APP_PID"
code=$?
APP_PID=
expect "the exit code after a key on the last screen" "$code" -eq 0
[ -s stderr.log ] && fail "stderr: $(cat stderr.log)"

# ---- Closed while running --------------------------------------------------------------------

cd "$WORK/closed" || exit 1
"$@" >stdout.log 2>stderr.log &
APP_PID=$!
find_window "for the second run"
await "$WORK/ref/intro.png" "the intro picture again"
kill -TERM "$APP_PID"
n=0
while kill -0 "$APP_PID" 2>/dev/null && [ $n -lt 20 ]; do
  sleep 0.1
  n=$((n + 1))
done
kill -0 "$APP_PID" 2>/dev/null && fail "the process did not end on SIGTERM"
wait "$APP_PID"
code=$?
APP_PID=
expect "the exit code of a run ended by SIGTERM" "$code" -eq 143
[ -e VtX.ApP ] && fail "a run closed early wrote VtX.ApP"
note "a run closed early wrote nothing"

# ---- A run-time error ------------------------------------------------------------------------

# With no file size allowed the application file's first write fails. The
# messages go through a pipe, which the limit does not touch.
cd "$WORK/error" || exit 1
mkfifo stderr.fifo
cat stderr.fifo >stderr.log &
CAT_PID=$!
(trap '' XFSZ; ulimit -f 0; exec "$@") >/dev/null 2>stderr.fifo &
APP_PID=$!
find_window "for the third run"
await "$WORK/ref/intro.png" "the intro picture a third time"
xdotool key space
await "$WORK/ref/form0.png" "the form again"
xdotool key Escape
await "$WORK/ref/prompt.png" "the exit prompt again"
xdotool key Return
n=0
until title=$(xdotool getwindowname "$WID"); [ "$title" != appform ] || [ $n -ge 40 ]; do
  sleep 0.25
  n=$((n + 1))
done
case $title in
  "appform - Runtime error 101 - press any key to close") note "the title says '$title'" ;;
  *) fail "the title after a failed write: '$title'" ;;
esac
[ -s stderr.log ] && fail "stderr before the window was closed: $(cat stderr.log)"
xdotool key space
wait "$APP_PID"
code=$?
APP_PID=
wait "$CAT_PID"
expect "the exit code of a failed write" "$code" -eq 101
expect "stderr after the window closed" "$(cat stderr.log)" = "Runtime error 101"
[ -e VtX.ApP ] && fail "the failed write left VtX.ApP behind"
note "the failed write left no file"

# ---- Full screen, with no window manager -------------------------------------------------------

# Started in full screen, the window covers the screen (1280x1024: the 4:3
# picture across it, a black bar above and below). When the
# program has ended the title cannot be seen: the bar below says what ends
# the hold, and the picture is left alone.
mkdir "$WORK/full"
cd "$WORK/full" || exit 1
"$@" --fullscreen >stdout.log 2>stderr.log &
APP_PID=$!
find_window "in full screen"
size=$(size_becomes 1280x1024)
expect "the full-screen window" "$size" = 1280x1024
xdotool key space
sleep 4
xdotool key Escape
sleep 4
xdotool key Right Return
n=0
until title=$(xdotool getwindowname "$WID"); [ "$title" != appform ] || [ $n -ge 40 ]; do
  sleep 0.25
  n=$((n + 1))
done
sleep 1
import -window root full.png 2>/dev/null
read -r area_w area_h area_x area_y <<EOF
$(letterbox 1280 1024)
EOF
[ -n "$area_y" ] || fail "no picture area for 1280x1024"
below="1280x${area_y}+0+$((area_y + area_h))"
lit() { convert full.png -crop "$1" +repage -threshold 10% -format '%[fx:round(mean*w*h)]' info:; }
expect "lit pixels of the hint in the bar below the picture" "$(lit "$below")" -ge 200
expect "lit pixels in the bar above" "$(lit "1280x${area_y}+0+0")" -eq 0
convert full.png -crop "$below" +repage -threshold 10% -trim -format '%w' info: >hint_width.txt
expect "the hint's width, centred text of 42 letters" "$(cat hint_width.txt)" -le 336
xdotool key space
wait "$APP_PID"
code=$?
APP_PID=
expect "the exit code after No in full screen" "$code" -eq 0

# ---- A flood of keys --------------------------------------------------------------------------

# 10,000 letters and digits typed at once, a line an item (Return goes to the
# next): each item must hold the first characters of its line up to its
# limit, the file the headless run writes for the same keys, so no key was
# lost behind the 15-key BIOS queue.
mkdir "$WORK/flood" "$WORK/flood-ref"
cd "$WORK/flood" || exit 1
awk 'BEGIN {
  a = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
  for (k = 1; k <= 15; k++) {
    n = int(10000 / 15) + (k <= 10000 % 15 ? 1 : 0)
    line = ""
    for (i = 0; i < n; i++) line = line substr(a, (k * 7 + i) % 62 + 1, 1)
    print line > "flood.txt"
    print "type " line > "script.txt"
    print "key Enter" > "script.txt"
  }
}'
{
  printf 'settle\nkey Space\nsettle\n'
  cat script.txt
  printf 'settle\nscreen flooded.png\nkey Esc\nsettle\nscreen flood-prompt.png\nkey Enter\nsettle\n'
} \
  >"$WORK/flood-ref/script.txt"
(cd "$WORK/flood-ref" && "$REFERENCE" --headless script.txt >/dev/null 2>ref.err) ||
  fail "the headless flood run failed: $(cat "$WORK/flood-ref/ref.err")"
"$@" >stdout.log 2>stderr.log &
APP_PID=$!
find_window "for the flood"
await "$WORK/ref/intro.png" "the intro picture for the flood"
xdotool key space
await "$WORK/ref/form0.png" "the form for the flood"
# Each line and its Return (the last one goes nowhere); xdotool's type takes
# all its remaining words as text, so a run of its own for each.
while read -r line; do
  xdotool type --delay 0 "$line"
  xdotool key Return
done <flood.txt
note "10,000 characters typed"
# The headless run's pictures of the same moments, a blink's worth of
# pixels apart at most: two looks a fixed time apart may catch the cursor in
# opposite phases every time, so "nothing changes any more" is no test of
# having taken in every key.
AWAIT_TRIES=240 await "$WORK/flood-ref/flooded.png" "the flooded form"
xdotool key Escape
await "$WORK/flood-ref/flood-prompt.png" "the exit prompt after the flood"
xdotool key Return
n=0
until title=$(xdotool getwindowname "$WID"); [ "$title" != appform ] || [ $n -ge 40 ]; do
  sleep 0.25
  n=$((n + 1))
done
case $title in
  appform*finished*) note "the flooded run finished: '$title'" ;;
  *) fail "the title after the flood: '$title'" ;;
esac
xdotool key space
wait "$APP_PID"
code=$?
APP_PID=
expect "the exit code after the flood" "$code" -eq 0
cmp -s VtX.ApP "$WORK/flood-ref/VtX.ApP" ||
  fail "the flooded VtX.ApP differs from the headless run's: $(diff VtX.ApP "$WORK/flood-ref/VtX.ApP" | head -n 6)"
note "the flooded VtX.ApP is the headless run's, every item to its limit"
[ -s stderr.log ] && fail "stderr after the flood: $(cat stderr.log)"

echo "PASS"
