#!/usr/bin/env bash
# Floods through the terminal front end, in a tmux pane.
#  - 10,000 characters pasted at once (bracketed paste), a line for each item:
#    every item holds the first characters of its line up to its limit, so no
#    key was lost behind the 15-key BIOS queue, and the program goes on to
#    write the file the headless runner writes for the same keys.
#  - 70,000 characters pasted while the intro plays, more than the host's
#    pending-key buffer holds: the run goes on, and once the terminal is back
#    stderr says how many keys were discarded.
#
# Usage: terminal_flood.sh EXECUTABLE [ARGUMENT...]
# EXECUTABLE also has the headless runner, which gives the expected file.
# Exit status 77 (skipped) when tmux is not installed.
set -u

exe=${1:?usage: terminal_flood.sh EXECUTABLE [ARGUMENT...]}
shift
source "$(dirname "$0")/tmux_lib.sh"
run=$(printf '%q ' "$exe" "$@")

# A pane running the executable in DIR, stderr to stderr.txt.
start() {
  local name=$1 dir=$2
  run_in_pane "$name" "$dir" 100 30 "$run 2> stderr.txt"
}

# The characters of item K's line: COUNT printable characters, a different
# run for each item so that one landing in the wrong item shows.
line_for() {
  awk -v k="$1" -v n="$2" 'BEGIN { for (i = 0; i < n; i++) printf "%c", 33 + (k * 7 + i) % 94 }'
}

# ---- 10,000 characters, a line an item -----------------------------------------------
items=15
: > "$work/flood.txt"
: > "$work/script.txt"
printf 'settle\nkey Space\nsettle\n' >> "$work/script.txt"
for ((k = 1; k <= items; k++)); do
  count=$((10000 / items + (k <= 10000 % items ? 1 : 0)))
  line=$(line_for "$k" "$count")
  printf '%s' "$line" >> "$work/flood.txt"
  ((k < items)) && printf '\n' >> "$work/flood.txt"
  printf 'type %s\nkey Enter\n' "$line" >> "$work/script.txt"
done
printf 'key Esc\nsettle\nkey Enter\nsettle\n' >> "$work/script.txt"
characters=$(tr -d '\n' < "$work/flood.txt" | wc -c)
((characters == 10000)) || fail "the paste has $characters characters, not 10000"

mkdir "$work/ref"
(cd "$work/ref" && "$exe" --headless "$work/script.txt" > /dev/null 2> ref.err) ||
  fail "the headless reference run failed: $(cat "$work/ref/ref.err")"

dir="$work/paste"
start paste "$dir"
wait_for paste "▀" || fail "the intro picture did not show"
tm send-keys -t paste Space
wait_for paste ".: vANTORiX Member Applyment! :." || fail "no form"
wait_settled paste 60
# tmux turns each line end into a carriage return: Enter, the next item.
tm load-buffer -b flood "$work/flood.txt"
tm paste-buffer -p -b flood -t paste
handle=$(line_for 1 20)
wait_for paste "[$handle]" && pass "the handle shows the paste's first 20 characters" ||
  fail "the handle does not show the paste's first 20 characters"
wait_settled paste 60
tm send-keys -t paste Escape
wait_for paste "Make the app file:" && pass "Esc after the paste brings the prompt" ||
  fail "no prompt after the paste"
wait_settled paste 60
tm send-keys -t paste Enter
if wait_for_file "$dir/exit.txt"; then
  [[ "$(cat "$dir/exit.txt")" == 0 ]] && pass "exit code 0" || fail "exit code $(cat "$dir/exit.txt")"
else
  fail "the program did not end after the paste"
fi
if [[ -f "$dir/VtX.ApP" ]]; then
  grep -qxF -- "Handle: $handle"$'\r' "$dir/VtX.ApP" &&
    grep -qxF -- "Real Name: $(line_for 2 22)"$'\r' "$dir/VtX.ApP" &&
    pass "Handle and Real Name hold the first 20 and 22 characters of their lines" ||
    fail "Handle or Real Name differ: $(head -n 2 "$dir/VtX.ApP")"
  cmp -s "$dir/VtX.ApP" "$work/ref/VtX.ApP" &&
    pass "VtX.ApP is the headless run's for the same keys, every item to its limit" ||
    { fail "VtX.ApP differs from the headless run's"; diff "$dir/VtX.ApP" "$work/ref/VtX.ApP"; }
else
  fail "no VtX.ApP after the paste"
fi
[[ ! -s "$dir/stderr.txt" ]] && pass "nothing on stderr" || fail "stderr: $(cat "$dir/stderr.txt")"
settings_given_back "$dir" && pass "terminal settings given back" ||
  fail "terminal settings differ after the paste run"

# ---- 70,000 characters, more than can wait -----------------------------------------------
# Pasted on the intro: its first key starts the fade, and the rest wait
# behind the full BIOS queue meanwhile.
dir="$work/overflow"
start overflow "$dir"
wait_for overflow "▀" || fail "overflow: the intro picture did not show"
wait_settled overflow 60
awk 'BEGIN { for (i = 0; i < 70000; i++) printf "%c", 97 + i % 26 }' > "$work/overflow.txt"
tm load-buffer -b overflow "$work/overflow.txt"
tm paste-buffer -p -b overflow -t overflow
wait_for overflow ".: vANTORiX Member Applyment! :." 60 || fail "overflow: no form"
# The first key only ends the intro.
wait_for overflow "[bcdefghijklmnopqrstu]" 60 && pass "overflow: the handle holds the paste's start" ||
  fail "overflow: the handle does not hold the paste's start"
wait_settled overflow 60
tm send-keys -t overflow C-c
if wait_for_file "$dir/exit.txt"; then
  [[ "$(cat "$dir/exit.txt")" == 130 ]] && pass "overflow: Ctrl+C still ends the run (130)" ||
    fail "overflow: exit code $(cat "$dir/exit.txt"), not 130"
else
  fail "overflow: the program did not end on Ctrl+C"
fi
message=$(cat "$dir/stderr.txt")
if [[ "$message" =~ ^[a-z-]+:\ ([0-9]+)\ keys\ were\ discarded:\ more\ than\ 65536\ were\ waiting$ ]]; then
  discarded=${BASH_REMATCH[1]}
  # All but those in the buffer, the BIOS queue and the one the intro took.
  ((discarded > 0 && discarded <= 70000 - 65536)) && pass "overflow: stderr says '$message'" ||
    fail "overflow: $discarded keys discarded, expected 1 to $((70000 - 65536))"
else
  fail "overflow: stderr is '$message'"
fi
settings_given_back "$dir" && pass "overflow: terminal settings given back" ||
  fail "overflow: terminal settings differ"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
