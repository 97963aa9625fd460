# shellcheck shell=bash
# What the measuring scripts share; sourced by them, not run.
#
#   ml_init                 a working folder ($ml_work) and the clean-up, run
#                           on every way out (exit, error, Ctrl-C, TERM, HUP)
#   ml_start_xvfb           a virtual X server of our own ($ml_display,
#                           $ml_xvfb_pid)
#   ml_window_to_form DIR LOG EXEC_US EXE ARG...
#   ml_window_to_form_unlogged DIR EXE ARG...
#                           the executable on $DISPLAY, brought to the form
#                           ($ml_app_pid)
#   ml_terminal_start SOCKET DIR COMMAND...; ml_terminal_to_form;
#   ml_terminal_pid EXE     the same in a tmux pane of a server of our own,
#   ml_terminal_end         ended with the program in it
#   ml_cpu_ns PID           CPU time of all the process's threads, ns
#   ml_peak_kb PID          peak resident memory (VmHWM), kB
#   ml_stop PID             ends a process this script started, and waits
#   ml_sleep SECONDS        a sleep that Ctrl-C and TERM end at once
#   ml_median               the median of the numbers on stdin
#   ml_now                  the UTC date and the load average, for the figures
#
# Only processes started here are ever signalled, each by its own id; the
# tmux servers are ended through their own sockets.

ml_work=
ml_pids=()
ml_sockets=()       # tmux servers' names
ml_socket_paths=()  # and their files, which the servers leave behind

ml_cleanup() {
  local pid i
  ml_terminal_end
  # The programs before the X servers they draw on.
  for ((i = ${#ml_pids[@]} - 1; i >= 0; i--)); do
    pid=${ml_pids[i]}
    [[ -n "$pid" ]] && ml_stop "$pid"
  done
  [[ -n "$ml_work" ]] && rm -rf "$ml_work"
  ml_work=
}

ml_init() {
  ml_work=$(mktemp -d)
  trap ml_cleanup EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

ml_own() { ml_pids+=("$1"); }
ml_forget() {
  local i
  for i in "${!ml_pids[@]}"; do
    [[ "${ml_pids[i]}" == "$1" ]] && ml_pids[i]=
  done
  return 0
}

# The state letter of a process (Z once it has ended and awaits its
# parent), empty when there is no such process.
ml_state() { sed 's/.*) //; s/ .*//' "/proc/$1/stat" 2>/dev/null || true; }

ml_stop() {
  local pid=$1 state _
  ml_forget "$pid"
  kill -TERM "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
  for _ in $(seq 30); do
    state=$(ml_state "$pid")
    [[ -z "$state" || "$state" == Z ]] && break
    sleep 0.1
  done
  state=$(ml_state "$pid")
  # Still ours until it is waited for, so the id cannot name another.
  [[ -n "$state" && "$state" != Z ]] && kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
}

ml_sleep() {
  sleep "$1" &
  local pid=$!
  wait "$pid" || true
}

ml_start_xvfb() {
  local file _
  file=$(mktemp -p "$ml_work" display.XXXXXX)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$file" 2>/dev/null &
  ml_xvfb_pid=$!
  ml_own "$ml_xvfb_pid"
  for _ in $(seq 100); do
    [[ -s "$file" ]] && break
    sleep 0.1
  done
  [[ -s "$file" ]] || { echo "Xvfb did not start" >&2; exit 1; }
  # shellcheck disable=SC2034  # for the script that sourced this
  ml_display=":$(head -n 1 "$file")"
}

ml_cpu_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f\n", s}'
}
ml_peak_kb() { awk '/^VmHWM/ {print $2}' "/proc/$1/status"; }

ml_now() { echo "$(date -u +%Y-%m-%dT%H:%M:%SZ), load average $(cut -d' ' -f1-3 /proc/loadavg)"; }

ml_median() {
  sort -g | awk '{v[NR] = $1} END {
    if (NR == 0) exit 1
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2
  }'
}

# ---- The window ---------------------------------------------------------------

# Until the frame log says that the program waits for a key: a frame slept
# through (kind C), after a key (K) and some frames shown on schedule (P)
# when AFTER_KEY is 1. The log reaches its file in blocks, so the answer
# can come a second or two late.
ml_wait_frame_log() {
  local log=$1 after_key=$2 what=$3 deadline=$((SECONDS + 60))
  until [[ -f "$log" ]] && awk -v after_key="$after_key" '
      /^#/ { next }
      $5 == "K" { key = 1; shown = 0; next }
      $5 == "P" { shown++; next }
      $5 == "C" && (!after_key || (key && shown >= 20)) { found = 1; exit }
      END { exit !found }' "$log"; do
    ((SECONDS < deadline)) || { echo "timed out waiting for $what" >&2; exit 1; }
    kill -0 "$ml_app_pid" 2>/dev/null || { echo "the program ended before $what" >&2; exit 1; }
    sleep 0.2
  done
}

# Starts EXE ARG... on $DISPLAY from DIR, its frame log in LOG and the
# moment of its exec on the wall clock (us) in EXEC_US, and brings it to
# the form: waits until the intro has faded in and waits for a key, presses
# Space, and waits until the intro has faded out and the form has been swept
# in, flashed, faded up and waits in its turn.
ml_window_to_form() {
  local dir=$1 log=$2 exec_us=$3 exe=$4 wid
  shift 4
  rm -f "$log"
  (t0=${EPOCHREALTIME/./}; echo "$t0" > "$exec_us"; cd "$dir" &&
    APPFORM_WINDOW_FRAME_LOG="$log" exec "$exe" "$@" >/dev/null 2>"$dir/stderr") &
  ml_app_pid=$!
  ml_own "$ml_app_pid"
  wid=$(timeout 15 xdotool search --sync --onlyvisible --name '^appform' | head -n 1) || true
  [[ -n "$wid" ]] || { echo "no appform window appeared" >&2; exit 1; }
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  ml_wait_frame_log "$log" 0 "the intro"
  xdotool key space
  ml_wait_frame_log "$log" 1 "the form"
}

# The same without the frame log, whose lines (one a frame, slept-through
# ones included) would be a part of what is measured: the stages are told
# from the window's own picture (ImageMagick's import). A strip of pixels
# is taken until it is not black and the same for a second: the middle of
# the intro once it has faded in, then a column of the form from top to
# bottom (its frame, captions and answer fields, left of the cursor) once
# the light sweep has passed, the flash gone and the colours faded up.
ml_window_strip() { import -window "$1" -depth 8 -crop "$2" txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | tr -d '\n'; }
ml_wait_window_still() {
  local wid=$1 crop=$2 what=$3 before="" now deadline=$((SECONDS + 60))
  while :; do
    now=$(ml_window_strip "$wid" "$crop")
    [[ -n "$now" && "$now" == "$before" && "$now" =~ [1-9A-F] ]] && return
    ((SECONDS < deadline)) || { echo "timed out waiting for $what" >&2; exit 1; }
    kill -0 "$ml_app_pid" 2>/dev/null || { echo "the program ended before $what" >&2; exit 1; }
    before=$now
    sleep 1
  done
}
ml_window_to_form_unlogged() {
  local dir=$1 exe=$2 wid
  shift 2
  command -v import >/dev/null || { echo "ImageMagick's import is needed" >&2; exit 1; }
  (cd "$dir" && exec "$exe" "$@" >/dev/null 2>"$dir/stderr") &
  ml_app_pid=$!
  ml_own "$ml_app_pid"
  wid=$(timeout 15 xdotool search --sync --onlyvisible --name '^appform' | head -n 1) || true
  [[ -n "$wid" ]] || { echo "no appform window appeared" >&2; exit 1; }
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  ml_wait_window_still "$wid" 8x8+356+196 "the intro"
  xdotool key space
  ml_wait_window_still "$wid" 1x540+100+0 "the form"
}

# ---- The terminal -------------------------------------------------------------

ml_tm() { tmux -L "$ml_socket" -f /dev/null "$@"; }

# A tmux server of our own (SOCKET), with a pane 100 x 30 in DIR whose shell
# runs COMMAND... once told to (ml_terminal_to_form), so that what the pane
# shows can be recorded from the start.
ml_terminal_start() {
  ml_socket=$1
  local dir=$2
  shift 2
  ml_sockets+=("$ml_socket")
  ml_tm new-session -d -x 100 -y 30 -e COLORTERM=truecolor -c "$dir" \
    "read -r _; $(printf '%q ' "$@"); exec sleep 600"
  ml_socket_paths+=("$(ml_tm display -p '#{socket_path}')")
}

# Ends the tmux servers started so far, the programs in them with them.
ml_terminal_end() {
  local socket
  for socket in "${ml_sockets[@]}"; do
    tmux -L "$socket" -f /dev/null kill-server >/dev/null 2>&1 || true
  done
  for socket in "${ml_socket_paths[@]}"; do
    rm -f "$socket"
  done
  ml_sockets=()
  ml_socket_paths=()
}

ml_terminal_wait_for() {
  local deadline=$((SECONDS + 60))
  until ml_tm capture-pane -p | grep -qF -- "$1"; do
    ((SECONDS < deadline)) || { echo "timed out waiting for: $1" >&2; exit 1; }
    sleep 0.2
  done
}

# Until the pane, colours included, stays the same for a second.
ml_terminal_wait_settled() {
  local before="" now
  while now=$(ml_tm capture-pane -p -e); [[ "$now" != "$before" ]]; do
    before=$now
    sleep 1
  done
}

ml_terminal_to_form() {
  ml_tm send-keys Enter
  ml_terminal_wait_for "▀"
  ml_terminal_wait_settled
  ml_tm send-keys Space
  ml_terminal_wait_for ".: vANTORiX Member Applyment! :."
  ml_terminal_wait_settled
}

# The process in the pane that runs EXE (under /usr/bin/time, say).
ml_terminal_pid() {
  local exe pid queue
  exe=$(readlink -f "$1")
  queue=("$(ml_tm display -p '#{pane_pid}')")
  while ((${#queue[@]} > 0)); do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    [[ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" == "$exe" ]] && { echo "$pid"; return 0; }
    mapfile -t -O "${#queue[@]}" queue < <(pgrep -P "$pid" || true)
  done
  echo "no $exe in the pane" >&2
  return 1
}
