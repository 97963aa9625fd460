# What the tests that drive the executable in tmux panes share. Source it
# with `exe` set to the executable; it skips the test (exit 77) when tmux is
# missing, makes `exe` absolute, and gives a private tmux server (`tm`), a
# scratch directory `work` removed at exit, pass/fail counting and waits on
# what a pane shows. `wait_seconds` (default 30) bounds every wait.
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: skipped"
  exit 77
fi
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
wait_seconds=${wait_seconds:-30}

work=$(mktemp -d)
socket="appform-$(basename "$0" .sh)-$$"
tm() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

screen() { tm capture-pane -p -t "$1"; }

# wait_for PANE TEXT [SECONDS]: until the pane shows TEXT.
wait_for() {
  local pane=$1 text=$2 seconds=${3:-$wait_seconds}
  local deadline=$((SECONDS + seconds))
  while ((SECONDS < deadline)); do
    if screen "$pane" | grep -qF -- "$text"; then return 0; fi
    sleep 0.2
  done
  echo "--- pane $pane, waiting for: $text"
  screen "$pane"
  return 1
}

# wait_settled PANE [SECONDS]: until the pane, colours included, stays the
# same for a second.
wait_settled() {
  local pane=$1 before="" now deadline=$((SECONDS + ${2:-$wait_seconds}))
  while ((SECONDS < deadline)); do
    now=$(tm capture-pane -p -e -t "$pane")
    if [[ "$now" == "$before" ]]; then return 0; fi
    before=$now
    sleep 1
  done
  return 1
}

# wait_for_file FILE [SECONDS]: until FILE exists and is not empty.
wait_for_file() {
  local file=$1 deadline=$((SECONDS + ${2:-$wait_seconds}))
  while ((SECONDS < deadline)); do
    [[ -s "$file" ]] && return 0
    sleep 0.2
  done
  return 1
}

# run_in_pane NAME DIR WIDTH HEIGHT COMMAND [NEW-SESSION-OPTION...]: a pane
# NAME of WIDTH x HEIGHT running the shell command COMMAND in DIR (made if
# missing): the terminal's settings before and after it go to stty.before
# and stty.after there, its exit code to exit.txt; the pane stays once it has
# ended.
run_in_pane() {
  local name=$1 dir=$2 width=$3 height=$4 command=$5
  shift 5
  mkdir -p "$dir"
  tm new-session -d -s "$name" -x "$width" -y "$height" "$@" -c "$dir" \
    "stty -g > stty.before; $command; echo \$? > exit.txt; stty -g > stty.after; exec sleep 600"
}

# settings_given_back DIR: whether the terminal's settings after a run in
# DIR (run_in_pane) are those before it.
settings_given_back() { cmp -s "$1/stty.before" "$1/stty.after"; }

# program_pid PANE: the process of $exe the pane runs. pgrep reads its
# argument as a pattern: the path is quoted, so that a build directory named
# like "g++-Release" is found too.
program_pid() {
  local pattern
  pattern=$(printf '%s' "$exe" | sed 's/[][\\.*^$+?(){}|]/\\&/g')
  pgrep -P "$(tm display -p -t "$1" '#{pane_pid}')" -f "$pattern" | head -n 1
}
