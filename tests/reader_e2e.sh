#!/usr/bin/env bash
# The members' reader end to end, in a tmux pane and in a window on a
# virtual X server: three files, one of them refused; each of the others is
# shown as the filled form, its name in the row below the picture and the
# pane's title (the terminal) or the window's title; a letter goes on to the
# next file instead of being typed, Left goes back, Esc leaves with exit
# status 1 (a file was refused) and nothing is written. The window's
# pictures are those of the headless reader, --read --headless.
#
# Usage: reader_e2e.sh EXECUTABLE
# Exit status 77 (skipped) when tmux is not installed; the window's part is
# left out when Xvfb, xdotool or ImageMagick are missing, or the build has
# no window.
set -u

exe=${1:?usage: reader_e2e.sh EXECUTABLE}
source "$(dirname "$0")/tmux_lib.sh"
corpus=$(cd "$(dirname "$0")/../fuzz/reader_corpus" && pwd)

files="$work/files"
mkdir -p "$files"
cp "$corpus/example" "$files/first.ApP"
cp "$corpus/full_and_high" "$files/second.ApP"
cp "$corpus/lf_only" "$files/refused.ApP"
refusal="refused.ApP:1: not written by the form: the line ends in LF without CR"

# ---- The data, as other tools read it ----------------------------------------------

cp "$corpus/control_characters" "$files/third.ApP"
if command -v python3 >/dev/null 2>&1; then
  (cd "$files" && "$exe" --read --format=json first.ApP second.ApP third.ApP) | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert [o["file"] for o in d] == ["first.ApP", "second.ApP", "third.ApP"], d
assert d[0]["Handle"] == "Quill" and d[1]["Job"] == "Artist" and d[2]["Handle"] == "\x1f\x7f", d
' && pass "the JSON is valid, one object a file" || fail "the JSON does not read back"
  (cd "$files" && "$exe" --read --format=csv first.ApP second.ApP third.ApP) | python3 -c '
import csv, io, sys
rows = list(csv.reader(io.TextIOWrapper(sys.stdin.buffer, encoding="utf-8", newline="")))
assert len(rows) == 4 and all(len(r) == 29 for r in rows), [len(r) for r in rows]
assert rows[3][7] == "\"quoted\", with commas" and rows[3][2] == " lead and trail ", rows[3]
' && pass "the CSV reads back: a header, a row a file, 29 columns" || fail "the CSV does not read back"
fi
rm "$files/third.ApP"

# ---- The terminal ---------------------------------------------------------------

tm new-session -d -s read -x 90 -y 28 -c "$files" \
  "$(printf '%q ' "$exe") --read --terminal first.ApP refused.ApP second.ApP 2>err.txt; echo \$? > exit.txt; exec sleep 600"
wait_for read "[Quill...............]" && pass "the first file shows as the filled form" || fail "first file"
wait_for read "first.ApP (1 of 2) - any key: next, Esc: leave" && pass "its name stands below the picture" ||
  fail "no name below the picture"
title=$(tm display -p -t read '#{pane_title}')
[[ "$title" == "appform - first.ApP (1 of 2) - any key: next, Esc: leave" ]] &&
  pass "and in the terminal's title" || fail "the title is '$title'"
wait_settled read
tm send-keys -t read -l "x"
wait_for read "second.ApP (2 of 2) - Left: back, any key or Esc: leave" && pass "a letter goes on to the next file" ||
  fail "no next file"
wait_for read "[√]Artist" && pass "the second file's job is checked" || fail "second file's job"
if screen read | grep -qF "[Quill"; then fail "the first file's answers are left on screen"; fi
tm send-keys -t read Left
wait_for read "first.ApP (1 of 2)" && pass "Left goes back" || fail "Left did not go back"
screen read | grep -qF "[Quill....." && pass "the letter was not typed into the form" || fail "the form changed"
tm send-keys -t read Escape
wait_for_file "$files/exit.txt" && [[ $(cat "$files/exit.txt") == 1 ]] &&
  pass "Esc leaves, exit status 1 for the refused file" || fail "exit status $(cat "$files/exit.txt" 2>/dev/null)"
grep -qF "$refusal" "$files/err.txt" && pass "the refused file is told" || fail "stderr: $(cat "$files/err.txt")"
[[ ! -e "$files/VtX.ApP" ]] && pass "nothing is written" || fail "a VtX.ApP was written"

# A signal ends the reader as it ends a run, the terminal given back.
rm -f "$files/exit.txt"
run_in_pane term "$files" 90 28 "$(printf '%q ' "$exe") --read --terminal first.ApP"
wait_for term "first.ApP - any key or Esc: leave" || fail "a single file shows"
pid=$(program_pid term)
[[ -n "$pid" ]] && kill -TERM "$pid"
wait_for_file "$files/exit.txt" && [[ $(cat "$files/exit.txt") == 143 ]] && pass "SIGTERM ends it with 143" ||
  fail "after SIGTERM: exit status $(cat "$files/exit.txt" 2>/dev/null)"
wait_for_file "$files/stty.after" && settings_given_back "$files" &&
  pass "the terminal's settings are given back" || fail "the terminal's settings changed"

# ---- The window -------------------------------------------------------------------

window_tools=1
for tool in Xvfb xdotool import convert compare; do command -v "$tool" >/dev/null 2>&1 || window_tools=0; done
if [[ ${APPFORM_WINDOW_BUILT:-1} != 1 || $window_tools != 1 ]]; then
  echo "the window is not tested here (no window in the build, or Xvfb, xdotool or ImageMagick missing)"
else
  for name in first second; do
    (cd "$files" && "$exe" --read --headless "$name.ApP" --final-screen "$work/$name.png") ||
      fail "the headless reader made no picture of $name.ApP"
  done
  rm -f "$files/exit.txt"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$work/display")"
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
  (cd "$files" && "$exe" --read --window --scale 1 first.ApP refused.ApP second.ApP 2>err.txt; echo $? > exit.txt) &
  wid=$(timeout 15 xdotool search --sync --onlyvisible --name '^appform' 2>/dev/null | head -n 1)
  # await_window PICTURE TITLE: until the window shows the picture (a
  # cursor's worth of pixels may differ) under the title, at most 20 s.
  await_window() {
    local d="" t="" n
    convert "$1" -scale '720x540!' "$work/expected.png"
    for n in $(seq 80); do
      import -window "$wid" "$work/now.png" 2>/dev/null
      d=$(compare -metric AE -fuzz 3% "$work/now.png" "$work/expected.png" null: 2>&1 | sed 's/ .*//')
      t=$(xdotool getwindowname "$wid" 2>/dev/null)
      if [[ "$t" == "$2" && -n "$d" ]] && [ "$d" -le 100 ] 2>/dev/null; then return 0; fi
      sleep 0.25
    done
    echo "--- the window shows '$t', $d pixels differ"
    return 1
  }
  if [[ -z "$wid" ]]; then
    fail "no window appeared: $(cat "$files/err.txt")"
  else
    await_window "$work/first.png" "appform - first.ApP (1 of 2) - any key: next, Esc: leave" &&
      pass "the window shows the first file as the headless reader does, its name in the title" || fail "window, first"
    xdotool key --window "$wid" x
    await_window "$work/second.png" "appform - second.ApP (2 of 2) - Left: back, any key or Esc: leave" &&
      pass "a letter goes on to the second file" || fail "window, second"
    xdotool key --window "$wid" Left
    await_window "$work/first.png" "appform - first.ApP (1 of 2) - any key: next, Esc: leave" &&
      pass "Left goes back to the first, unchanged" || fail "window, back"
    xdotool key --window "$wid" Escape 2>/dev/null
    wait_for_file "$files/exit.txt" 15 && [[ $(cat "$files/exit.txt") == 1 ]] &&
      pass "Esc closes the window, exit status 1" || fail "window exit status $(cat "$files/exit.txt" 2>/dev/null)"
    grep -qF "$refusal" "$files/err.txt" && pass "the window's run tells the refused file" || fail "window stderr"
    [[ ! -e "$files/VtX.ApP" ]] && pass "the window's run writes nothing" || fail "a VtX.ApP was written"
  fi
  kill "$xvfb" 2>/dev/null
fi

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all passed"
