# What the tests that photograph the program's window on a virtual X server
# share (window_e2e.sh for Linux's window, windows_window.sh for Windows'
# under Wine). POSIX sh. The test keeps its own clean-up; it sets
# XVFB_PID and WID through these, and FAILED=1 on a failure.
#   WORK            scratch directory, made by the test
#   DIFF_FUZZ       colour tolerance in per cent of `differing` (default 3)
#   AWAIT_TRIES     looks of `await`, a quarter second apart (default 80)
#   WINDOW_TIMEOUT  seconds `find_window` waits (default 15)

fail() {
  echo "FAIL: $*"
  FAILED=1
  exit 1
}
note() { echo "ok: $*"; }

expect() {  # expect WHAT VALUE OP LIMIT
  [ "$2" "$3" "$4" ] || fail "$1: $2, expected $3 $4"
  note "$1 ($2)"
}

# start_xvfb: a 1280x1024 X server of its own in DISPLAY, no window manager.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
  XVFB_PID=$!
  for _ in $(seq 50); do
    [ -s "$WORK/display" ] && break
    sleep 0.1
  done
  [ -s "$WORK/display" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
  DISPLAY=":$(head -n 1 "$WORK/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER SDL_RENDER_DRIVER
}

# shot FILE: the window's picture.
shot() { import -window "$WID" "$1" 2>/dev/null; }

# differing FILE REF [FUZZ]: pixels of FILE (720x540) that differ from REF
# scaled to 720x540 by more than FUZZ per cent (DIFF_FUZZ by default).
differing() {
  convert "$2" -scale "720x540!" "$WORK/expected.png"
  compare -metric AE -fuzz "${3:-${DIFF_FUZZ:-3}}%" "$1" "$WORK/expected.png" null: 2>&1 | sed 's/ .*//'
}

# await REF WHAT: until the window shows REF (a cursor's worth of pixels
# may differ, the cursor blinking), at most AWAIT_TRIES looks.
await() {
  n=0
  while [ $n -lt "${AWAIT_TRIES:-80}" ]; do
    shot "$WORK/win/now.png"
    d=$(differing "$WORK/win/now.png" "$1")
    if [ -n "$d" ] && [ "$d" -le 100 ] 2>/dev/null; then
      # A near match may still have keys on their way (a moved mark differs
      # by fewer pixels than the tolerance): look again once the program has
      # had time for them, slow builds included.
      sleep 1
      shot "$WORK/win/now.png"
      d=$(differing "$WORK/win/now.png" "$1")
      if ! { [ -n "$d" ] && [ "$d" -le 100 ]; } 2>/dev/null; then
        n=$((n + 1))
        continue
      fi
      cp "$WORK/win/now.png" "$WORK/win/$(basename "$1")"
      note "the window shows $2 ($d pixels differ)"
      return 0
    fi
    n=$((n + 1))
    sleep 0.25
  done
  cp "$WORK/win/now.png" "$WORK/win/last.png"
  fail "the window never showed $2 ($d pixels differ; see $WORK/win/last.png)"
}

# find_window WHY: the program's window in WID, focused; the test fails,
# saying WHY, when none appears.
find_window() {
  WID=$(timeout "${WINDOW_TIMEOUT:-15}" xdotool search --sync --onlyvisible --name '^appform' 2>/dev/null | head -n 1)
  [ -n "$WID" ] || fail "no window appeared $1"
  xdotool windowfocus --sync "$WID" 2>/dev/null
}

# window_size: the window's size, WxH.
window_size() { xdotool getwindowgeometry "$WID" | sed -n 's/.*Geometry: //p'; }

# size_becomes WxH [SECONDS]: the window's size once it is WxH, or as it is
# after SECONDS (20 by default): a full-screen switch takes its time under
# load, Wine's most of all.
size_becomes() {
  n=0
  while [ "$(window_size)" != "$1" ] && [ $n -lt $((${2:-20} * 4)) ]; do
    sleep 0.25
    n=$((n + 1))
  done
  window_size
}

# letterbox W H: "AREA_W AREA_H AREA_X AREA_Y", where the window puts its
# 4:3 picture in an output of W x H: the window's own rule, from the
# letterbox_area tool named by APPFORM_LETTERBOX.
letterbox() {
  [ -x "${APPFORM_LETTERBOX:-}" ] || fail "APPFORM_LETTERBOX names no letterbox_area tool"
  "$APPFORM_LETTERBOX" "$1" "$2"
}
