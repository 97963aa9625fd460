#!/usr/bin/env bash
# The Windows build, run here under Wine as exactly as the others: builds it
# with scripts/build-windows.sh (warnings as errors), then, in a fresh Wine
# prefix inside the build folder with no network:
#   - the unit tests built for Windows (ctest in the build folder);
#   - examples/apply.txt headless by appform.exe and appform-b.exe, whose
#     trace, VtX.ApP, last screen and six screenshots must be the native
#     run's byte for byte, each poll emulated or not;
#   - the file faults Wine can show (a read-only VtX.ApP, a directory in its
#     place, the directory gone before the file is put in place): the same
#     exit code, message and files as the native run;
#   - --help and --version: the native text, with Windows' line ends;
#   - the window in a virtual X server (tests/windows_window.sh).
#   tests/windows_wine.sh NATIVE_APPFORM [WINDOWS_BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(realpath "$1")
build=$(realpath -m "${2:-$root/build-windows}")

if [ "${APPFORM_WINE_STAGE:-build}" = build ]; then
  BUILD_DIR="$build" "$root/scripts/build-windows.sh" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  # The rest with no network, where the system lets a network namespace be
  # made: nothing the programs or Wine do may reach out.
  if unshare --net true 2>/dev/null; then
    exec env APPFORM_WINE_STAGE=run unshare --net "$0" "$native" "$build"
  fi
  echo "windows_wine: no network namespace can be made here; running with the network" >&2
fi

for tool in wine wineboot wineserver; do
  command -v "$tool" >/dev/null || { echo "windows_wine: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
done
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all
# No Mono or Gecko to be offered: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# A display is none of the headless runs' business.
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$WINEPREFIX"
wineboot --init >/dev/null 2>&1
work=$(mktemp -d)
cleanup() {
  wineserver --kill 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

status=0
fail() { echo "windows_wine: $*" >&2; status=1; }
# What Windows' text-mode output adds: CR before LF.
unix_text() { tr -d '\r'; }

# ---- The unit tests --------------------------------------------------------------
ctest --test-dir "$build" --output-on-failure -j"${JOBS:-4}" >"$work/ctest.log" 2>&1 ||
  { cat "$work/ctest.log" >&2; fail "the Windows build's tests failed"; }

# ---- The example, headless -------------------------------------------------------
script="$root/examples/apply.txt"
for exe in appform appform-b; do
  for poll in 0 1; do
    n="$work/$exe-$poll-native" w="$work/$exe-$poll-windows"
    mkdir -p "$n" "$w"
    (cd "$n" && APPFORM_POLL_BY_POLL=$poll "$(dirname "$native")/$exe" --headless "$script" \
       --trace trace.txt --final-screen final.txt >/dev/null)
    (cd "$w" && APPFORM_POLL_BY_POLL=$poll wine "$build/main/$exe.exe" --headless "$script" \
       --trace trace.txt --final-screen final.txt >/dev/null)
    for f in trace.txt VtX.ApP final.txt intro.png sweep.png form.png filled.png prompt.png closing.png; do
      if [ ! -s "$n/$f" ]; then
        fail "$exe: the native run wrote no $f"
      elif ! cmp -s "$n/$f" "$w/$f"; then
        fail "$exe (APPFORM_POLL_BY_POLL=$poll): $f differs between the native run and the Windows run"
      fi
    done
    [ "$(ls "$n" | wc -l)" -eq "$(ls "$w" | wc -l)" ] || fail "$exe: the runs left different files: $(ls "$w")"
  done
done
# The last screen as a picture too.
(cd "$work/appform-0-native" && "$native" --headless "$script" --final-screen final.png >/dev/null)
(cd "$work/appform-0-windows" && wine "$build/main/appform.exe" --headless "$script" --final-screen final.png >/dev/null)
cmp -s "$work/appform-0-native/final.png" "$work/appform-0-windows/final.png" || fail "final.png differs"

# ---- File faults -----------------------------------------------------------------
# The form answered Yes, with no screenshots to be written.
faults_script="$work/yes.txt"
printf 'settle\nkey Space\nsettle\ntype Quill\nkey Esc\nsettle\nkey Enter\nsettle\n' > "$faults_script"
earlier=$'Handle: earlier\r\n'
# Runs $2 (native or windows) in directory $1 with the fault prepared; the
# outcome as one line: exit code, messages, the directory's files.
run_fault() {
  local dir=$1 who=$2 code=0
  if [ "$who" = native ]; then
    (cd "$dir" && "$native" --headless "$faults_script" >/dev/null 2>"$dir.err") || code=$?
  else
    (cd "$dir" && wine "$build/main/appform.exe" --headless "$faults_script" >/dev/null 2>"$dir.err") || code=$?
  fi
  local files="(gone)"
  [ -d "$dir" ] && files=$(find "$dir" -mindepth 1 -maxdepth 1 -printf '%f:%M\n' | sort | tr '\n' ' ')
  echo "exit $code; said '$(unix_text < "$dir.err" | tr '\n' '|')'; left $files"
}
for fault in read-only directory gone; do
  for who in native windows; do
    d="$work/fault-$fault-$who"
    mkdir -p "$d"
    case $fault in
      read-only) printf '%s' "$earlier" > "$d/VtX.ApP"; chmod 444 "$d/VtX.ApP" ;;
      directory) mkdir "$d/VtX.ApP" ;;
    esac
    if [ "$fault" = gone ]; then
      # The directory goes while the whole file waits to be put in place.
      hold="$work/hold-$who"
      mkdir -p "$hold"
      APPFORM_TEST_HOLD_BEFORE_RENAME="$hold" run_fault "$d" "$who" > "$work/outcome-$fault-$who" &
      for _ in $(seq 600); do [ -e "$hold/ready" ] && break; sleep 0.05; done
      rm -rf "$d"
      touch "$hold/go"
      wait $!
    else
      run_fault "$d" "$who" > "$work/outcome-$fault-$who"
    fi
  done
  native_outcome=$(cat "$work/outcome-$fault-native") windows_outcome=$(cat "$work/outcome-$fault-windows")
  if [ "$native_outcome" != "$windows_outcome" ]; then
    fail "$fault: native: $native_outcome; Windows: $windows_outcome"
  fi
  # What each fault comes to, lest both be wrong alike.
  case $fault in
    read-only) expected="exit 0;" ;;
    directory) expected="exit 5; said 'Runtime error 5|'" ;;
    gone) expected="exit 3; said 'Runtime error 3|'" ;;
  esac
  [[ "$windows_outcome" == "$expected"* ]] || fail "$fault: the Windows run: $windows_outcome"
done
grep -q "^Handle: Quill" "$work/fault-read-only-windows/VtX.ApP" || fail "read-only: VtX.ApP was not replaced"
[ "$(stat -c %a "$work/fault-read-only-windows/VtX.ApP")" = 444 ] || fail "read-only: the new VtX.ApP is not read-only"

# ---- Help and version --------------------------------------------------------------
for option in --help --version; do
  diff <("$native" "$option") <(wine "$build/main/appform.exe" "$option" | unix_text) >/dev/null ||
    fail "$option prints other text than the native program's"
done

# ---- The window ----------------------------------------------------------------------
# Wine's desktop process, started by the headless runs with no display,
# would give the window none: a new session for it.
wineserver --kill 2>/dev/null || true
wineserver --wait 2>/dev/null || true
window_status=0
"$root/tests/windows_window.sh" "$native" "$build/main/appform.exe" "$(dirname "$native")/../tests/x11_close_window" \
  >"$work/window.log" 2>&1 || window_status=$?
if [ $window_status -eq 77 ]; then
  echo "windows_wine: the window's test was skipped: $(tail -n 1 "$work/window.log")"
elif [ $window_status -ne 0 ]; then
  cat "$work/window.log" >&2
  fail "the window's test failed"
fi

[ $status -eq 0 ] && echo "windows_wine: unit tests, the example byte for byte, file faults, help and the window as native"
exit $status
