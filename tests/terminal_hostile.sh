#!/usr/bin/env bash
# The terminal front end against hostile signals, limits and input, in tmux
# panes; in every case the terminal is given back (stty settings as before,
# out of the alternate screen, cursor shown, autowrap on):
#  - every signal whose default action ends the process: the others end the
#    run with 128 + N, SIGABRT, SIGSEGV, SIGTRAP and the real-time signals 32
#    and 33 that the C library keeps for itself take their default action;
#  - a file-size limit: the write fails, "Runtime error 101", exit 101;
#  - TERM, INT and HUP while the terminal reads none of the output (the
#    tmux server stopped): the process still ends at once; so do TERM, INT,
#    ABRT and 32 in a run as another user (nobody, through setpriv), which
#    cannot open the terminal anew by its name;
#  - a paste whose end marker never comes, and an endless escape sequence:
#    Esc works again afterwards;
#  - a terminal of 65535x65535 cells, and a 40 MB paste, each under a
#    limit on the address space: the run goes on in bounded memory.
#
# Usage: terminal_hostile.sh EXECUTABLE [ARGUMENT...]
# Exit status 77 (skipped) when tmux is not installed.
set -u

exe=${1:?usage: terminal_hostile.sh EXECUTABLE [ARGUMENT...]}
shift
source "$(dirname "$0")/tmux_lib.sh"
run=$(printf '%q ' "$exe" "$@")

# start NAME [WIDTH HEIGHT [SHELL-COMMANDS]]: a pane running the executable
# in its own directory, with its process id in pid.txt, stderr in err.txt
# and the exit code in exit.txt; SHELL-COMMANDS (a ulimit, say) run first,
# in the process that becomes the executable.
# STDERR-THROUGH-A-PIPE (any value): stderr reaches err.txt through cat, so
# that a limit on file sizes does not stop it.
# AS: a command the executable is run through, in the same process
# (setpriv, to run it as another user).
# WRAPPER: a command the whole is run under, in a process of its own
# (status.pl, which tells an exit from a death by a signal).
start() {
  local name=$1 width=${2:-100} height=${3:-30} before=${4:-:} piped=${5:-} as=${6:-} wrapper=${7:-}
  local dir="$work/$name"
  mkdir -p "$dir"
  local program="$wrapper sh -c 'echo \$\$ > pid.txt; $before; exec $as \"\$@\"' sh $run"
  if [[ -n "$piped" ]]; then
    program="{ { $program 2>&1 1>&3 3>&-; echo \$? > code.txt; } | cat > err.txt; } 3>&1; mv code.txt exit.txt"
  else
    program="$program 2> err.txt; echo \$? > exit.txt"
  fi
  tm new-session -d -s "$name" -x "$width" -y "$height" -c "$dir" \
    "stty -g > stty.before; $program; stty -g > stty.after; exec sleep 600"
  wait_for_file "$dir/pid.txt" || fail "$name: did not start"
}

pid_of() { cat "$work/$1/pid.txt"; }
# signal_number NAME-OR-NUMBER: TERM gives 15, 32 gives 32.
signal_number() { [[ $1 =~ ^[0-9]+$ ]] && echo "$1" || kill -l "$1"; }

# given_back NAME CODE: the run ended with CODE and left the terminal as it
# found it.
# given_back NAME CODE [SECONDS [OUTPUT_MAY_BE_LOST]]: the run ended with CODE
# within SECONDS, and the terminal is as it was. With OUTPUT_MAY_BE_LOST, a
# run whose output waited for a terminal that did not read and was given up
# may leave the screen's modes as they were: only its settings must be back.
given_back() {
  local name=$1 code=$2 dir="$work/$1" seconds=${3:-$wait_seconds} output_may_be_lost=${4:-}
  if ! wait_for_file "$dir/exit.txt" "$seconds" || ! wait_for_file "$dir/stty.after"; then
    fail "$name: did not end"
    return
  fi
  local got
  got=$(cat "$dir/exit.txt")
  [[ "$got" == "$code" ]] && pass "$name: exit code $code" ||
    fail "$name: exit code $got, not $code (stderr: $(head -c 300 "$dir/err.txt"))"
  settings_given_back "$dir" && pass "$name: terminal settings as before" ||
    fail "$name: terminal settings differ (stty -g)"
  local modes
  modes=$(tm display -p -t "$name" '#{alternate_on} #{cursor_flag} #{wrap_flag}')
  if [[ "$modes" == "0 1 1" ]]; then
    pass "$name: normal screen, cursor shown, autowrap on"
  elif [[ -n "$output_may_be_lost" ]]; then
    echo "note: $name: the output was given up before the screen's modes could be set back ($modes)"
  else
    fail "$name: alternate screen, cursor, autowrap: $modes, not 0 1 1"
  fi
}

# Whether a limit on the address space leaves the executable able to run
# (not under AddressSanitizer, which reserves terabytes).
limit_works() { (ulimit -v "$1" && "$exe" --version) > /dev/null 2>&1; }
limit=262144  # KiB: 256 MiB of address space
sanitized=0
limit_works $limit || sanitized=1

# ---- Signals --------------------------------------------------------------------------
# Each sent to a run on the form; the shell sees 128 + N either way.
# (SIGXFSZ is ignored from the start, so that a file-size limit fails the write
# instead: file_size_limit.sh.)
signals=(USR1 USR2 ALRM XCPU PIPE VTALRM PROF PWR IO TERM RTMIN ABRT SEGV)
for sig in "${signals[@]}"; do start "sig-$sig"; done
for sig in "${signals[@]}"; do
  wait_for "sig-$sig" "▀" || fail "sig-$sig: no intro"
  tm send-keys -t "sig-$sig" Space
done
for sig in "${signals[@]}"; do
  wait_for "sig-$sig" ".: vANTORiX Member Applyment! :." || fail "sig-$sig: no form"
  kill -s "$sig" "$(pid_of "sig-$sig")"
done
for sig in "${signals[@]}"; do
  code=$((128 + $(kill -l "$sig")))
  # A sanitizer reports a fault itself, and exits with 1.
  [[ $sig == SEGV && $sanitized == 1 ]] && code=1
  given_back "sig-$sig" $code
done

# ---- Signals that end the process by their default action ----------------------------------
# SIGTRAP, and the real-time signals 32 and 33 that the C library keeps for
# itself: the terminal is given back, then the signal ends the process as
# its default action would (no core file: the limit is 0). TERM and USR1,
# for comparison, end the run with 128 + N.
cat > "$work/status.pl" << 'PERL'
# Runs its arguments, writes "signal N" or "exit N" to status.txt, and exits
# with the code a shell would give.
my $pid = fork() // die "fork: $!";
if ($pid == 0) { exec { $ARGV[0] } @ARGV or die "exec: $!"; }
waitpid($pid, 0);
my $status = $?;
open(my $out, '>', 'status.txt') or die "status.txt: $!";
print $out ($status & 127 ? 'signal ' . ($status & 127) : 'exit ' . ($status >> 8)), "\n";
close($out);
exit($status & 127 ? 128 + ($status & 127) : $status >> 8);
PERL
by_default=(TRAP 32 33 TERM USR1)
for sig in "${by_default[@]}"; do start "dies-$sig" 100 30 "ulimit -c 0" "" "" "perl $work/status.pl"; done
for sig in "${by_default[@]}"; do
  wait_for "dies-$sig" "▀" || fail "dies-$sig: no intro"
  tm send-keys -t "dies-$sig" Space
done
for sig in "${by_default[@]}"; do
  wait_for "dies-$sig" ".: vANTORiX Member Applyment! :." || fail "dies-$sig: no form"
  kill -n "$(signal_number "$sig")" "$(pid_of "dies-$sig")"
done
for sig in "${by_default[@]}"; do
  n=$(signal_number "$sig")
  given_back "dies-$sig" $((128 + n))
  expected="signal $n"
  [[ $sig == TERM || $sig == USR1 ]] && expected="exit $((128 + n))"
  got=$(cat "$work/dies-$sig/status.txt" 2> /dev/null)
  [[ "$got" == "$expected" ]] && pass "dies-$sig: $expected" || fail "dies-$sig: '$got', not '$expected'"
done

# ---- A file-size limit -------------------------------------------------------------------
start fsize 100 30 "ulimit -f 0" piped
wait_for fsize "▀" || fail "fsize: no intro"
tm send-keys -t fsize Space
wait_for fsize ".: vANTORiX Member Applyment! :." || fail "fsize: no form"
wait_settled fsize
tm send-keys -t fsize Escape
wait_for fsize "Make the app file:" || fail "fsize: no prompt"
wait_settled fsize
tm send-keys -t fsize Enter
given_back fsize 101
[[ "$(cat "$work/fsize/err.txt")" == "Runtime error 101" ]] && pass "fsize: stderr 'Runtime error 101'" ||
  fail "fsize: stderr '$(cat "$work/fsize/err.txt")'"

# ---- Ending signals while the terminal reads nothing ---------------------------------------
# The panes are large, so that drawing one anew fills the terminal's buffer
# once the tmux server stops reading.
# Run as another user than the terminal's owner, the executable cannot open
# the terminal anew by its name, and writes to standard output's own
# description, which wait: there too an ending signal, a fault's and a
# reserved real-time signal end the run at once.
blocked=(TERM INT HUP)
as_other=()
other_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
if command -v setpriv > /dev/null 2>&1; then
  as_other=(TERM INT ABRT 32)
  chmod 755 "$work"
  run_other=$run
  if ! "${other_user[@]}" "$exe" --version > /dev/null 2>&1; then
    # Not readable where it was built: a copy that is.
    mkdir -p "$work/other-bin"
    cp "$exe" "$work/other-bin/"
    run_other=$(printf '%q ' "$work/other-bin/$(basename "$exe")" "$@")
  fi
else
  echo "note: setpriv (util-linux) is not installed: the runs as another user are skipped"
fi
names=()
for sig in "${blocked[@]}"; do
  start "blocked-$sig" 250 80
  names+=("blocked-$sig")
done
run_own=$run
run=$run_other
for sig in "${as_other[@]}"; do
  start "other-$sig" 250 80 : "" "${other_user[*]}"
  names+=("other-$sig")
done
run=$run_own
for name in "${names[@]}"; do wait_for "$name" "▀" || fail "$name: no intro"; done
for sig in "${as_other[@]}"; do
  owner=$(ps -o user= -p "$(pid_of "other-$sig")")
  [[ "$owner" == nobody ]] || fail "other-$sig: runs as '$owner', not nobody"
done
server=$(tm display -p '#{pid}')
kill -STOP "$server"
# A resize draws the whole of each pane anew, more than the terminal's
# buffer holds: every run is within a write that waits.
for name in "${names[@]}"; do kill -WINCH "$(pid_of "$name")"; done
sleep 1
for name in "${names[@]}"; do kill -n "$(signal_number "${name#*-}")" "$(pid_of "$name")"; done
ended_in_time=()
deadline=$((SECONDS + 3))
for name in "${names[@]}"; do
  while kill -0 "$(pid_of "$name")" 2> /dev/null && ((SECONDS < deadline)); do sleep 0.1; done
  kill -0 "$(pid_of "$name")" 2> /dev/null || ended_in_time+=("$name")
done
kill -CONT "$server"
for name in "${names[@]}"; do
  sig=${name#*-}
  [[ " ${ended_in_time[*]} " == *" $name "* ]] && pass "$name: ended with the terminal not reading" ||
    fail "$name: still running 3 s after signal $sig, the terminal not reading"
  # As another user the output goes through the shared description, bounded
  # by the write timer and given up when the terminal stays stopped.
  lost=""
  [[ "$name" == other-* ]] && lost=1
  given_back "$name" $((128 + $(signal_number "$sig"))) "$wait_seconds" "$lost"
done

# ---- Input that never ends ----------------------------------------------------------------
# A paste's start marker alone, with text after it; then, once the paste has
# timed out, Esc brings the prompt.
start paste-open
wait_for paste-open "▀" || fail "paste-open: no intro"
tm send-keys -t paste-open Space
wait_for paste-open ".: vANTORiX Member Applyment! :." || fail "paste-open: no form"
wait_settled paste-open
tm send-keys -t paste-open -H 1b 5b 32 30 30 7e 61 62 63
wait_for paste-open "[abc" || fail "paste-open: the pasted text does not show"
sleep 1.5
tm send-keys -t paste-open Escape
wait_for paste-open "Make the app file:" && pass "paste-open: Esc works after a paste that never ended" ||
  fail "paste-open: Esc lost after a paste that never ended"
tm send-keys -t paste-open C-c
given_back paste-open 130

# An escape sequence of 100,000 parameter bytes, unpasted; then Esc.
start endless
wait_for endless "▀" || fail "endless: no intro"
tm send-keys -t endless Space
wait_for endless ".: vANTORiX Member Applyment! :." || fail "endless: no form"
wait_settled endless
{ printf '\033['; head -c 100000 /dev/zero | tr '\0' '1'; } > "$work/endless.txt"
tm load-buffer -b endless "$work/endless.txt"
tm paste-buffer -b endless -t endless
tm send-keys -t endless Escape
wait_for endless "Make the app file:" && pass "endless: Esc works after an endless sequence" ||
  fail "endless: Esc lost after an endless sequence"
tm send-keys -t endless C-c
given_back endless 130

# ---- What nobody typed -----------------------------------------------------------------------
# An earlier program left mouse reports on; once the run has begun they are
# off. Then replies nobody asked for (colour, setting and DCS replies, APC,
# PM and SOS strings) and mouse reports, sent to the pane as the terminal
# would, leave the form as it was; keys in the Kitty keyboard protocol's and
# modifyOtherKeys' forms are the keys they name.
# send_bytes NAME PRINTF-FORMAT: the bytes given, as the terminal sends them.
send_bytes() { tm send-keys -t "$1" -H $(printf "$2" | od -An -v -tx1); }
start unasked 100 30 'printf "\033[?1000h\033[?1002h\033[?1006h"'
wait_for unasked "▀" || fail "unasked: no intro"
modes=$(tm display -p -t unasked '#{mouse_any_flag} #{mouse_standard_flag} #{mouse_button_flag} #{mouse_sgr_flag}')
[[ "$modes" == "0 0 0 0" ]] && pass "unasked: mouse reports switched off" ||
  fail "unasked: mouse reports still on: $modes"
tm send-keys -t unasked Space
wait_for unasked ".: vANTORiX Member Applyment! :." || fail "unasked: no form"
wait_settled unasked
tm send-keys -t unasked -l "ab"
wait_for unasked "[ab" || fail "unasked: typed text does not show"
wait_settled unasked
before=$(tm capture-pane -p -e -t unasked)
replies=('\033]11;rgb:1e1e/1e1e/1e1e\007' '\033]10;rgb:ffff/ffff/ffff\033\\' '\033P1+r636f=323536\033\\'
         '\033P>|tmux 3.3a\033\\' '\033_Gi=1;OK\033\\' '\033^pm\033\\' '\033Xsos\033\\'
         '\033[M !!' '\033[M!!!' '\033[<0;10;5M' '\033[<0;10;5m' '\033[32;10;5M' '\033[?62;22c' '\033[2;1R')
for reply in "${replies[@]}"; do send_bytes unasked "$reply"; done
wait_settled unasked
after=$(tm capture-pane -p -e -t unasked)
[[ "$after" == "$before" ]] && pass "unasked: replies and mouse reports leave the form as it was" || {
  fail "unasked: replies and mouse reports changed the form"
  screen unasked
}
# Kitty: c, Shift+d; modifyOtherKeys: e; then Kitty's Esc opens the prompt.
send_bytes unasked '\033[99u\033[100;2u\033[27;1;101~'
wait_for unasked "[abcDe" && pass "unasked: Kitty and modifyOtherKeys characters typed" ||
  fail "unasked: Kitty and modifyOtherKeys characters not typed"
send_bytes unasked '\033[27u'
wait_for unasked "Make the app file:" && pass "unasked: Kitty's Esc brings the prompt" ||
  fail "unasked: Kitty's Esc does not bring the prompt"
tm send-keys -t unasked C-c
given_back unasked 130

# ---- Memory bounded, whatever the terminal's size or the paste's -----------------------------
if ((sanitized == 0)); then
  limited="ulimit -v $limit"
else
  limited=:
  echo "note: a limit on the address space does not work here (a sanitizer?): the runs below go unlimited"
fi

start huge 100 30 "stty cols 65535 rows 65535; $limited"
sleep 3
tm send-keys -t huge Space
sleep 2
kill -0 "$(pid_of huge)" 2> /dev/null && pass "huge: runs in a terminal of 65535x65535" ||
  fail "huge: ended in a terminal of 65535x65535 (stderr: $(head -c 300 "$work/huge/err.txt"))"
tm send-keys -t huge C-c
given_back huge 130

start paste-40m 100 30 "$limited"
wait_for paste-40m "▀" || fail "paste-40m: no intro"
tm send-keys -t paste-40m Space
wait_for paste-40m ".: vANTORiX Member Applyment! :." || fail "paste-40m: no form"
wait_settled paste-40m
head -c 40000000 /dev/zero | tr '\0' 'q' > "$work/paste-40m.txt"
tm load-buffer -b big "$work/paste-40m.txt"
rm -f "$work/paste-40m.txt"
tm paste-buffer -p -b big -t paste-40m
wait_for paste-40m "[qqqqqqqqqqqqqqqqqqqq]" 60 || fail "paste-40m: the paste does not show"
wait_settled paste-40m 120
# The screen stops changing once the answer is full, but tmux still holds
# the rest of the 40 MB: Ctrl+C comes after it, however long a busy machine
# takes to hand it over.
tm send-keys -t paste-40m C-c
given_back paste-40m 130 240
err=$(cat "$work/paste-40m/err.txt")
[[ "$err" =~ ^[a-z-]+:\ [0-9]+\ keys\ were\ discarded ]] && pass "paste-40m: stderr '$err'" ||
  fail "paste-40m: stderr '$err'"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
