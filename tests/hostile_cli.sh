#!/usr/bin/env bash
# The executable's command line against hostile input and hostile outputs,
# run as a user runs it: scripts that cannot be read or never end, a script
# far larger than any session, standard output full or closed. Each case
# must end, under a time limit, with its exit code and its one message, in
# bounded memory (the peak resident size, from GNU time).
#
# Usage: hostile_cli.sh EXECUTABLE
# Exit status 77 (skipped) when GNU time is not installed.
set -u

exe=$(realpath "${1:?usage: hostile_cli.sh EXECUTABLE}")
[[ -x /usr/bin/time ]] || { echo "skipped: /usr/bin/time (GNU time) is not installed"; exit 77; }
name=$(basename "$exe")
limit=60
# Far above what any case needs (about 40 MB, more with sanitizers), far
# below what reading a script without a limit takes.
max_kb=$((256 * 1024))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# check NAME CODE MESSAGE COMMAND: runs the executable with COMMAND (words
# for bash, redirections included) and compares its exit code, its stderr
# and its peak memory. GNU time writes the figure to stderr as the last
# line (with -o it would open a file, which takes the place of a closed
# standard output). MESSAGE is a bash pattern when it starts with "like:".
check() {
  local case_name=$1 code=$2 message=$3 command=$4
  bash -c "exec /usr/bin/time -q -f 'maxrss %M' timeout -k 5 $limit $(printf '%q' "$exe") $command" 2> err.txt
  local got=$? err kb matched=false
  kb=$(sed -n 's/^maxrss //p' err.txt | tail -n 1)
  err=$(grep -v '^maxrss ' err.txt)
  [[ $got == "$code" ]] && pass "$case_name: exit code $code" || fail "$case_name: exit code $got, not $code"
  if [[ $message == like:* ]]; then
    # shellcheck disable=SC2053
    [[ "$err" == ${message#like:} ]] && matched=true
  else
    [[ "$err" == "$message" ]] && matched=true
  fi
  $matched && pass "$case_name: stderr '$err'" || fail "$case_name: stderr '$err', not '$message'"
  if [[ -z "$kb" ]]; then
    fail "$case_name: no memory figure"
  elif ((kb > max_kb)); then
    fail "$case_name: took $kb KB"
  else
    pass "$case_name: $kb KB"
  fi
}

printf 'frames 1\n' > frame.txt
printf 'frames 1\nkey Esc\rX\n' > cr.txt
python3 -c "import sys; sys.stdout.write('type ' + 'a' * 10000000 + '\nframes 1\n')" > type10m.txt
mkdir dir.txt

too_long="longer than 16 MiB, the most a script may be"
ended="$name: the script ended while the program was still running"
check directory 2 "$name: cannot read the script 'dir.txt': Is a directory" "--headless dir.txt"
check proc-mem 2 "$name: cannot read the script '/proc/self/mem': Input/output error" "--headless /proc/self/mem"
check dev-zero 2 "$name: cannot read the script '/dev/zero': $too_long" "--headless /dev/zero"
check endless-pipe 2 "$name: cannot read the script '/dev/stdin': $too_long" "--headless /dev/stdin < <(yes 'frames 1')"
check carriage-return 2 "$name: cr.txt:2: unknown key 'Esc\\rX' (Esc Enter KpEnter Up Down Left Right Backspace \
Tab Space CtrlM CtrlBracket, or 0xHHHH)" "--headless cr.txt"
# All but the keyboard's 65536 are lost, and said to be.
check type-10mb 124 "like:*99344[0-9][0-9]*$ended" "--headless type10m.txt"
check double-dash 124 "$ended" "--headless frame.txt --"

# Standard output: the text asked for must arrive, or the run fails; a
# closed one that is never written to is no failure.
check version-full 125 "$name: cannot write to standard output: No space left on device" "--version > /dev/full"
check help-full 125 "$name: cannot write to standard output: No space left on device" "--help > /dev/full"
check help-closed 125 "$name: cannot write to standard output: Bad file descriptor" "--help >&-"
check headless-closed 124 "$ended" "--headless frame.txt >&-"
check final-screen 125 "$name: cannot write the final screen '/nonexistent/f.txt': No such file or directory
$ended" "--headless frame.txt --final-screen /nonexistent/f.txt"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
