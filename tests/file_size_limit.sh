#!/usr/bin/env bash
# The executable under a file-size limit smaller than VtX.ApP, as `ulimit -f`
# sets one, with SIGXFSZ at its default (which would kill the process): the
# write fails, the run ends with "Runtime error 101" and exit code 101, the
# earlier file is kept and no temporary file stays; in the terminal the
# settings (stty -g) are given back and the alternate screen is left.
#
# Usage: file_size_limit.sh EXECUTABLE
# Exit status 77 (skipped) when tmux or prlimit is not installed.
set -u

exe=${1:?usage: file_size_limit.sh EXECUTABLE}
if ! command -v prlimit >/dev/null 2>&1; then
  echo "prlimit is not installed: skipped"
  exit 77
fi
source "$(dirname "$0")/tmux_lib.sh"

earlier=$'Handle: an earlier one\r\n\r\n'
# The signal back at its default whatever this script inherited, then files
# limited to 64 bytes: more than the earlier file, less than the new one.
limited="env --default-signal=XFSZ prlimit --fsize=64"

# files_left NAME DIR EXPECTED...: DIR holds exactly EXPECTED, and VtX.ApP is
# still the earlier file.
files_left() {
  local name=$1 dir=$2
  shift 2
  local got want
  got=$(cd "$dir" && LC_ALL=C ls -A | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ')
  [[ "$got" == "$want" ]] && pass "$name: no temporary file left" || fail "$name: files left: $got (not $want)"
  cmp -s "$dir/VtX.ApP" "$work/earlier" && pass "$name: the earlier file kept" ||
    fail "$name: VtX.ApP changed"
}

printf '%s' "$earlier" > "$work/earlier"

# ---- Headless ------------------------------------------------------------------------
dir="$work/headless"
mkdir -p "$dir"
cp "$work/earlier" "$dir/VtX.ApP"
printf 'settle\nkey Space\nsettle\ntype Quill\nkey Esc\nsettle\nkey Enter\nsettle\n' > "$work/script.txt"
(cd "$dir" && $limited timeout -k 5 60 "$exe" --headless "$work/script.txt" > "$work/out.txt" 2> "$work/err.txt")
code=$?
[[ $code == 101 ]] && pass "headless: exit code 101" || fail "headless: exit code $code, not 101"
[[ "$(cat "$work/err.txt")" == "Runtime error 101" ]] && pass "headless: 'Runtime error 101'" ||
  fail "headless: stderr '$(cat "$work/err.txt")'"
files_left headless "$dir" VtX.ApP

# ---- In the terminal -----------------------------------------------------------------
dir="$work/terminal"
mkdir -p "$dir"
cp "$work/earlier" "$dir/VtX.ApP"
run_in_pane limit "$dir" 100 30 "$limited $(printf '%q' "$exe") --terminal"
wait_for limit "▀" || fail "terminal: the intro picture did not show"
wait_settled limit
tm send-keys -t limit Space
wait_for limit ".: vANTORiX Member Applyment! :." || fail "terminal: no form"
wait_settled limit
tm send-keys -t limit -l "Quill"
tm send-keys -t limit Escape
wait_for limit "Make the app file:" || fail "terminal: no prompt after Esc"
wait_settled limit
tm send-keys -t limit Enter
if wait_for_file "$dir/exit.txt"; then
  code=$(cat "$dir/exit.txt")
  [[ $code == 101 ]] && pass "terminal: exit code 101" || fail "terminal: exit code $code, not 101"
else
  fail "terminal: the program did not end"
fi
settings_given_back "$dir" && pass "terminal: settings given back (stty -g)" ||
  fail "terminal: settings differ after the run (stty -g)"
[[ "$(tm display -p -t limit '#{alternate_on}')" == 0 ]] && pass "terminal: the alternate screen left" ||
  fail "terminal: still in the alternate screen"
last_line=$(screen limit | grep -v '^[[:space:]]*$' | tail -n 1)
[[ "$last_line" == "Runtime error 101" ]] && pass "terminal: 'Runtime error 101' below the last screen" ||
  { fail "terminal: the last line is '$last_line'"; screen limit; }
files_left terminal "$dir" VtX.ApP exit.txt stty.after stty.before

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
