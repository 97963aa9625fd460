#!/usr/bin/env bash
# The terminal front end end to end: the real executable in a tmux pane,
# typed at through the intro and the form, the file made; then runs ended by
# SIGTERM, SIGINT, SIGHUP and Ctrl+C, after which the terminal's settings are
# as before and no file is written; and a run whose file cannot be made, whose
# "Runtime error 5" comes once the terminal is back, below the last screen,
# after the statistics that could not be written either, if asked for.
#
# Usage: terminal_e2e.sh EXECUTABLE [ARGUMENT...]
# Exit status 77 (skipped) when tmux is not installed.
set -u

exe=${1:?usage: terminal_e2e.sh EXECUTABLE [ARGUMENT...]}
shift
source "$(dirname "$0")/tmux_lib.sh"
source "$(dirname "$0")/golden.sh"
run=$(printf '%q ' "$exe" "$@")

# A pane running the executable in directory DIR (run_in_pane).
start() {
  local name=$1 dir=$2
  shift 2
  run_in_pane "$name" "$dir" 100 30 "$run" "$@"
}

# ---- A whole application, in 24-bit colour --------------------------------------
dir="$work/apply"
start apply "$dir" -e COLORTERM=truecolor

wait_for apply "▀" || fail "the intro picture did not show"
wait_settled apply
tm send-keys -t apply Space
wait_for apply ".: vANTORiX Member Applyment! :." && pass "the form's title shows" ||
  fail "no title"
wait_settled apply

# The example session's answers (examples/apply.txt), typed; "none yet"
# pasted, as bracketed paste: every character arrives as a key.
while read -r verb rest; do
  rest=${rest%%#*}
  rest=${rest%"${rest##*[![:space:]]}"}
  case $verb in
    type)
      if [[ "$rest" == "none yet" ]]; then
        tm set-buffer -b answer "$rest"
        tm paste-buffer -p -b answer -t apply
      else
        tm send-keys -t apply -l "$rest"
      fi
      ;;
    key) [[ "$rest" == Down || "$rest" == Right ]] && tm send-keys -t apply "$rest" ;;
  esac
done < <(sed -n '/^screen form.png/,/^key Esc/p' "$(dirname "$0")/../examples/apply.txt")
wait_for apply "[Quill" && pass "typed handle shows" || fail "typed handle"
wait_for apply "[Jane Doe" && pass "typed real name shows" || fail "typed real name"
wait_for apply "[none yet" && pass "pasted answer shows" || fail "pasted answer"

# Nothing changes on the idle form: nothing is written.
wait_settled apply
tm pipe-pane -t apply -o "cat > '$work/idle-output'"
sleep 2
tm pipe-pane -t apply
sleep 0.2
idle_bytes=$(wc -c < "$work/idle-output")
((idle_bytes == 0)) && pass "the idle form writes nothing" || fail "the idle form wrote $idle_bytes bytes"

# Too small: a request to enlarge; large enough again: the form as it was.
tm resize-window -t apply -x 70 -y 20
wait_for apply "Please enlarge the terminal to at least 80x25 (it is 70x20)." 10 &&
  pass "a small terminal asks to be enlarged" || fail "no request to enlarge"
tm resize-window -t apply -x 100 -y 30
wait_for apply "[Jane Doe" 10 && pass "the form comes back when large enough" ||
  fail "the form did not come back"

tm send-keys -t apply Escape
wait_for apply "Make the app file:" && pass "Esc brings the prompt" || fail "no prompt after Esc"
wait_settled apply
tm send-keys -t apply Enter

if wait_for_file "$dir/exit.txt"; then
  [[ "$(cat "$dir/exit.txt")" == 0 ]] && pass "exit code 0" || fail "exit code $(cat "$dir/exit.txt")"
else
  fail "the program did not end"
fi
same_as_golden VtX.ApP "$dir/VtX.ApP" && pass "VtX.ApP holds the answers, the example's file" ||
  fail "VtX.ApP is not the example's"
# The closing screen's words (the golden final screen's rows of glyphs that
# are not blank), left in the normal buffer.
closing_ok=1
while read -r words; do
  wait_for apply "$words" 5 || closing_ok=0
done < <(sed -n '2,26p' "$(golden_path final_screen.txt)" | sed 's/^ *//; s/ *$//' | grep -v '^$')
((closing_ok)) && pass "the closing message stays in the normal buffer" || fail "no closing message after the end"
settings_given_back "$dir" && pass "terminal settings given back" ||
  fail "terminal settings differ after the run"

# ---- Ended by a signal, and by Ctrl+C, in 256 colours ---------------------------
end_run() {
  local name=$1 how=$2 expected=$3
  local dir="$work/$name"
  start "$name" "$dir" -e COLORTERM=
  wait_for "$name" "▀" || fail "$name: the intro picture did not show"
  tm send-keys -t "$name" Space
  wait_for "$name" ".: vANTORiX Member Applyment! :." || fail "$name: no title"
  tm send-keys -t "$name" -l "abc"
  sleep 0.5
  if [[ "$how" == SIG* ]]; then
    kill -s "${how#SIG}" "$(program_pid "$name")"
  else
    tm send-keys -t "$name" C-c
  fi
  if wait_for_file "$dir/exit.txt"; then
    [[ "$(cat "$dir/exit.txt")" == "$expected" ]] && pass "$how: exit code $expected" ||
      fail "$how: exit code $(cat "$dir/exit.txt"), not $expected"
  else
    fail "$how: the program did not end"
  fi
  settings_given_back "$dir" && pass "$how: terminal settings as before" ||
    fail "$how: terminal settings differ (stty -g)"
  ! screen "$name" | grep -qF "vANTORiX" && pass "$how: back in the normal buffer" ||
    fail "$how: the form is still on screen"
  [[ ! -e "$dir/VtX.ApP" ]] && pass "$how: no file written" || fail "$how: a file was written"
}
end_run term SIGTERM 143
end_run int SIGINT 130
end_run hup SIGHUP 129
end_run interrupt Ctrl+C 130

# ---- A run-time error: a directory where the file goes ------------------------------
dir="$work/error"
mkdir -p "$dir/VtX.ApP"
start error "$dir"
wait_for error "▀" || fail "error: the intro picture did not show"
tm send-keys -t error Space
wait_for error ".: vANTORiX Member Applyment! :." || fail "error: no form"
wait_settled error
tm send-keys -t error Escape
wait_for error "Make the app file:" || fail "error: no prompt after Esc"
wait_settled error
tm send-keys -t error Enter
if wait_for_file "$dir/exit.txt"; then
  [[ "$(cat "$dir/exit.txt")" == 5 ]] && pass "run-time error: exit code 5" ||
    fail "run-time error: exit code $(cat "$dir/exit.txt"), not 5"
else
  fail "run-time error: the program did not end"
fi
settings_given_back "$dir" && pass "run-time error: terminal settings as before" ||
  fail "run-time error: terminal settings differ (stty -g)"
# The last screen is printed in the normal buffer, and the message after it.
last_line=$(screen error | grep -v '^[[:space:]]*$' | tail -n 1)
screen error | grep -qF "Make the app file:" && [[ "$last_line" == "Runtime error 5" ]] &&
  pass "run-time error: 'Runtime error 5' below the last screen" ||
  { fail "run-time error: the message is not the last line below the screen"; screen error; }
[[ -d "$dir/VtX.ApP" ]] && [[ -z "$(ls -A "$dir/VtX.ApP")" ]] && [[ "$(LC_ALL=C ls -A "$dir")" == "$(printf 'VtX.ApP\nexit.txt\nstty.after\nstty.before')" ]] &&
  pass "run-time error: the directory is untouched and nothing else is written" ||
  fail "run-time error: files left: $(ls -A "$dir")"

# ---- The same with --stats where no file can be made ------------------------------------
# Both are told, the statistics first; the missing output gives the code.
dir="$work/error-stats"
mkdir -p "$dir/VtX.ApP"
run=$(printf '%q ' "$exe" "$@" --stats missing/st.txt) start error-stats "$dir"
wait_for error-stats "▀" || fail "error, stats: the intro picture did not show"
tm send-keys -t error-stats Space
wait_for error-stats ".: vANTORiX Member Applyment! :." || fail "error, stats: no form"
wait_settled error-stats
tm send-keys -t error-stats Escape
wait_for error-stats "Make the app file:" || fail "error, stats: no prompt after Esc"
wait_settled error-stats
tm send-keys -t error-stats Enter
if wait_for_file "$dir/exit.txt"; then
  [[ "$(cat "$dir/exit.txt")" == 125 ]] && pass "run-time error, stats not written: exit code 125" ||
    fail "run-time error, stats not written: exit code $(cat "$dir/exit.txt"), not 125"
else
  fail "run-time error, stats not written: the program did not end"
fi
last_lines=$(screen error-stats | grep -v '^[[:space:]]*$' | tail -n 2)
expected_lines="$(basename "$exe"): cannot write the statistics 'missing/st.txt': No such file or directory
Runtime error 5"
[[ "$last_lines" == "$expected_lines" ]] &&
  pass "run-time error, stats not written: both told below the last screen" ||
  { fail "run-time error, stats not written: the last lines are not both messages"; screen error-stats; }

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
