#!/usr/bin/env bash
# The executable where it cannot show itself properly: TERM unset or "dumb",
# a 40x10 terminal, standard output not a terminal, DISPLAY naming no server.
# Each case ends with one clear line on stderr and a non-zero exit, or falls
# back to what works (the terminal when the display is dead, a request to
# enlarge a small terminal); each runs under a time limit, so a hang fails,
# and the terminal's settings are as before afterwards. The terminal cases
# run in tmux panes.
#
# Usage: hostile_env.sh EXECUTABLE
# Exit status 77 (skipped) when tmux is not installed.
set -u

exe=${1:?usage: hostile_env.sh EXECUTABLE}
# No case may take this long.
limit=20
wait_seconds=$limit
source "$(dirname "$0")/tmux_lib.sh"
name=$(basename "$exe")

# pane NAME WIDTH HEIGHT ENV COMMAND: runs COMMAND (words of the executable's
# arguments and redirections) in a pane of that size under `env ENV`, in its
# own directory, with its stderr in err.txt and its exit code in exit.txt.
pane() {
  local pane_name=$1 width=$2 height=$3 environment=$4 command=$5
  run_in_pane "$pane_name" "$work/$pane_name" "$width" "$height" \
    "env $environment timeout --foreground -k 5 $limit $(printf '%q' "$exe") $command 2> err.txt"
}

# ends NAME CODE MESSAGE: the pane's run ended with CODE and stderr MESSAGE,
# leaving the terminal's settings and writing no file.
ends() {
  local pane_name=$1 code=$2 message=$3 dir="$work/$1"
  if ! wait_for_file "$dir/exit.txt" $((limit + 5)); then
    fail "$pane_name: did not end"
    return
  fi
  local got err
  got=$(cat "$dir/exit.txt")
  err=$(cat "$dir/err.txt")
  [[ "$got" == "$code" ]] && pass "$pane_name: exit code $code" || fail "$pane_name: exit code $got, not $code"
  [[ "$err" == "$message" ]] && pass "$pane_name: stderr '$err'" ||
    fail "$pane_name: stderr '$err', not '$message'"
  settings_given_back "$dir" && pass "$pane_name: terminal settings as before" ||
    fail "$pane_name: terminal settings differ (stty -g)"
  [[ ! -e "$dir/VtX.ApP" ]] || fail "$pane_name: a file was written"
}

none="$name: no display and no terminal to run in; run it headless with --headless SCRIPT (see '$name --help')"
no_terminal="$name: --terminal needs a terminal on standard input and output (and TERM set)"

# ---- Terminals that cannot show the screen -----------------------------------------------
pane term-unset 100 30 "-u TERM -u DISPLAY -u WAYLAND_DISPLAY" ""
ends term-unset 2 "$none"
pane term-dumb 100 30 "-u DISPLAY -u WAYLAND_DISPLAY TERM=dumb" ""
ends term-dumb 2 "$none"
pane term-dumb-asked 100 30 "-u DISPLAY -u WAYLAND_DISPLAY TERM=dumb" "--terminal"
ends term-dumb-asked 2 "$no_terminal: TERM is 'dumb'"

# ---- Standard output not a terminal ------------------------------------------------------
pane stdout-file 100 30 "-u DISPLAY -u WAYLAND_DISPLAY" "> out.txt"
ends stdout-file 2 "$none"
[[ ! -s "$work/stdout-file/out.txt" ]] && pass "stdout-file: nothing written to the file" ||
  fail "stdout-file: the file got $(wc -c < "$work/stdout-file/out.txt") bytes"
pane stdout-file-asked 100 30 "-u DISPLAY -u WAYLAND_DISPLAY" "--terminal > out.txt"
ends stdout-file-asked 2 "$no_terminal: standard output is not a terminal"
pane stdin-file 100 30 "-u DISPLAY -u WAYLAND_DISPLAY" "--terminal < /dev/null"
ends stdin-file 2 "$no_terminal: standard input is not a terminal"

# ---- A display that is not there -----------------------------------------------------------
# Without a terminal either: the message, and soon.
dir="$work/dead-display"
mkdir -p "$dir"
(cd "$dir" && DISPLAY=:99 timeout -k 5 "$limit" "$exe" < /dev/null > out.txt 2> err.txt)
code=$?
[[ $code == 2 ]] && pass "dead-display, no terminal: exit code 2" || fail "dead-display, no terminal: exit code $code"
[[ "$(cat "$dir/err.txt")" == "$none" ]] && pass "dead-display, no terminal: stderr '$none'" ||
  fail "dead-display, no terminal: stderr '$(cat "$dir/err.txt")'"
(cd "$dir" && DISPLAY=:99 timeout -k 5 "$limit" "$exe" --window < /dev/null > out.txt 2> err.txt)
code=$?
err=$(cat "$dir/err.txt")
# A build without the window (APPFORM_WINDOW_BUILT=0) says that instead.
window_error="$name: cannot open a window: "
[[ ${APPFORM_WINDOW_BUILT:-1} == 1 ]] || window_error="$name: this build has no window "
[[ $code == 2 && "$err" == "$window_error"* && "$err" != *$'\n'* ]] &&
  pass "dead-display, --window: exit code 2, stderr '$err'" ||
  fail "dead-display, --window: exit code $code, stderr '$err'"

# With a terminal: the terminal instead, working, and one line that says why.
pane dead-display-terminal 100 30 "-u WAYLAND_DISPLAY DISPLAY=:99" ""
wait_for dead-display-terminal "▀" && pass "dead-display-terminal: the intro shows in the terminal" ||
  fail "dead-display-terminal: no intro in the terminal"
tm send-keys -t dead-display-terminal Space
wait_for dead-display-terminal ".: vANTORiX Member Applyment! :." &&
  pass "dead-display-terminal: the form takes keys" || fail "dead-display-terminal: no form"
tm send-keys -t dead-display-terminal C-c
window_note=""
[[ ${APPFORM_WINDOW_BUILT:-1} == 1 ]] &&
  window_note="$name: cannot open a window on DISPLAY=:99 (SDL: x11 not available); running in the terminal instead"
ends dead-display-terminal 130 "$window_note"

# Outside text in a message is escaped: a DISPLAY that holds an escape
# sequence reaches the terminal as text.
dir="$work/escaped-display"
mkdir -p "$dir"
(cd "$dir" && DISPLAY=$':99\e]0;pwned\a' timeout -k 5 "$limit" "$exe" --window < /dev/null > out.txt 2> err.txt)
if [[ ${APPFORM_WINDOW_BUILT:-1} == 1 ]]; then
  grep -qF 'DISPLAY=:99\x1b]0;pwned\x07' "$dir/err.txt" && ! grep -q $'\e' "$dir/err.txt" &&
    pass "escaped-display: DISPLAY is shown escaped" || fail "escaped-display: stderr '$(cat "$dir/err.txt")'"
fi

# ---- A terminal of 40x10 ---------------------------------------------------------------------
# The program waits, asking for room; given room, it goes on.
pane small 40 10 "-u DISPLAY -u WAYLAND_DISPLAY" "--terminal"
wait_for small "Please enlarge the terminal to at least" &&
  pass "small: asks to be enlarged" || fail "small: no request to enlarge"
screen small | tr -d '\n' | grep -qF "80x25 (it is 40x10)." && pass "small: names both sizes" ||
  fail "small: the request does not name 80x25 and 40x10"
tm resize-window -t small -x 100 -y 30
wait_for small "▀" && pass "small: the intro shows once enlarged" || fail "small: no intro once enlarged"
tm send-keys -t small C-c
ends small 130 ""
# Too small all along, it still ends on Ctrl+C.
pane small-interrupted 40 10 "-u DISPLAY -u WAYLAND_DISPLAY" "--terminal"
wait_for small-interrupted "Please enlarge" || fail "small-interrupted: no request to enlarge"
tm send-keys -t small-interrupted C-c
ends small-interrupted 130 ""

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
