#!/usr/bin/env bash
# The colours the terminal front end draws in, in tmux panes: as many as the
# terminfo entry of TERM gives (none, 8, 256), 24-bit when COLORTERM says so,
# 256 with a note naming TERM's value when terminfo does not know it; and with
# NO_COLOR, the last screen left in the scrollback as plain text.
#
# Usage: terminal_colours.sh EXECUTABLE [ARGUMENT...]
# Exit status 77 (skipped) when tmux is not installed.
set -u

exe=${1:?usage: terminal_colours.sh EXECUTABLE [ARGUMENT...]}
shift
source "$(dirname "$0")/tmux_lib.sh"
run=$(printf '%q ' "$exe" "$@")
name=$(basename "$exe")

# start NAME ENV: a pane running the executable under `env ENV`, stderr in
# err.txt, the exit code in exit.txt.
start() {
  local pane_name=$1 environment=$2 dir="$work/$1"
  mkdir -p "$dir"
  tm new-session -d -s "$pane_name" -x 100 -y 30 -c "$dir" \
    "env $environment $run 2> err.txt; echo \$? > exit.txt; exec sleep 600"
}

# The kinds of colour sequence tmux shows the pane's cells with: 24-bit,
# 256 (or 88), 8 (or 16), or none.
kinds() {
  local sgr params i p found=""
  while read -r sgr; do
    IFS=';' read -ra params <<< "${sgr:2:${#sgr}-3}"
    for ((i = 0; i < ${#params[@]}; i++)); do
      p=${params[i]}
      if [[ $p == 38 || $p == 48 ]]; then
        [[ ${params[i + 1]:-} == 2 ]] && found+=" 24-bit" && i=$((i + 4))
        [[ ${params[i + 1]:-} == 5 ]] && found+=" 256" && i=$((i + 2))
      elif ((p >= 30 && p <= 37 || p >= 40 && p <= 47 || p >= 90 && p <= 97 || p >= 100 && p <= 107)); then
        found+=" 8"
      fi
    done
  done < <(tm capture-pane -p -e -t "$1" | grep -oE $'\e''\[[0-9;]*m')
  found=$(tr ' ' '\n' <<< "$found" | sed '/^$/d' | sort -u | tr '\n' ' ')
  found=${found% }
  echo "${found:-none}"
}

# NAME ENV KINDS NOTE: what the intro is drawn with, and what stderr says.
cases=(
  "xterm-256|TERM=xterm-256color|256|"
  "xterm|TERM=xterm|8|"
  "vt100|TERM=vt100|none|"
  "truecolor|TERM=vt100 COLORTERM=truecolor|24-bit|"
  "unknown|TERM=no-such-terminal|256|$name: TERM is \"no-such-terminal\", which the terminfo database does not describe; drawn in 256 colours"
)
for c in "${cases[@]}"; do
  IFS='|' read -r pane_name environment _ _ <<< "$c"
  start "$pane_name" "-u COLORTERM $environment"
done
for c in "${cases[@]}"; do
  IFS='|' read -r pane_name environment expected note <<< "$c"
  wait_for "$pane_name" "▀" || fail "$pane_name: no intro"
  wait_settled "$pane_name"
  got=$(kinds "$pane_name")
  [[ "$got" == "$expected" ]] && pass "$pane_name: drawn with $expected colours" ||
    fail "$pane_name: drawn with '$got', not '$expected'"
  tm send-keys -t "$pane_name" C-c
  wait_for_file "$work/$pane_name/exit.txt" || fail "$pane_name: did not end"
  [[ "$(cat "$work/$pane_name/err.txt")" == "$note" ]] && pass "$pane_name: stderr '$note'" ||
    fail "$pane_name: stderr '$(cat "$work/$pane_name/err.txt")', not '$note'"
done

# ---- Eight colours: the form's frame, help line and title each in a rendition of its own
# The rendition (bold, foreground) in force where TEXT begins on its line.
rendition() {
  tm capture-pane -p -e -t "$1" | python3 -c '
import re, sys
needle = sys.argv[1]
for line in sys.stdin.read().split("\n"):
    plain = re.sub("\x1b\\[[0-9;]*m", "", line)
    if needle not in plain:
        continue
    at, seen, bold, fg = plain.index(needle), 0, False, 39
    for part in re.split("(\x1b\\[[0-9;]*m)", line):
        if part.startswith("\x1b["):
            for p in (part[2:-1] or "0").split(";"):
                p = int(p or 0)
                if p == 0: bold, fg = False, 39
                elif p == 1: bold = True
                elif p == 22: bold = False
                elif 30 <= p <= 39 or 90 <= p <= 97: fg = p
        else:
            if seen + len(part) > at:
                break
            seen += len(part)
    print("bold" if bold else "normal", fg)
    break
' "$2"
}
start eight "-u COLORTERM TERM=xterm"
wait_for eight "▀" || fail "eight: no intro"
tm send-keys -t eight Space
wait_for eight ".: vANTORiX Member Applyment! :." || fail "eight: no form"
wait_settled eight
title=$(rendition eight ".: vANTORiX")
help=$(rendition eight "Use Up, Down")
frame=$(rendition eight "┌")
if [[ -n $title && -n $help && -n $frame && $title != "$help" && $help != "$frame" && $title != "$frame" ]]; then
  pass "eight: the title ($title), the help line ($help) and the frame ($frame) each have a rendition of its own"
else
  fail "eight: the title ($title), the help line ($help) and the frame ($frame) share renditions"
fi
tm send-keys -t eight C-c
wait_for_file "$work/eight/exit.txt" || fail "eight: did not end"

# ---- The last screen, with and without NO_COLOR ------------------------------------------
for pane_name in colour no-colour; do
  environment="TERM=xterm-256color"
  [[ $pane_name == no-colour ]] && environment+=" NO_COLOR=1"
  start "$pane_name" "-u COLORTERM $environment"
  wait_for "$pane_name" "▀" || fail "$pane_name: no intro"
  tm send-keys -t "$pane_name" Space
  wait_for "$pane_name" ".: vANTORiX Member Applyment! :." || fail "$pane_name: no form"
  wait_settled "$pane_name"
  tm send-keys -t "$pane_name" Escape
  wait_for "$pane_name" "Make the app file:" || fail "$pane_name: no prompt"
  wait_settled "$pane_name"
  tm send-keys -t "$pane_name" Enter
  wait_for_file "$work/$pane_name/exit.txt" || fail "$pane_name: did not end"
done
got=$(kinds colour)
[[ "$got" == 256 ]] && pass "colour: the last screen is left in 256 colours" ||
  fail "colour: the last screen is left with '$got'"
got=$(kinds no-colour)
[[ "$got" == none ]] && pass "no-colour: with NO_COLOR the last screen is left without colour" ||
  fail "no-colour: with NO_COLOR the last screen is left with '$got'"
screen no-colour | grep -qF "send it to one of the members!" && pass "no-colour: its text is there" ||
  fail "no-colour: the closing screen's text is missing"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
