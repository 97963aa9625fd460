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
#   - --terminal: refused without a console; in Wine's console in a tmux
#     pane, keys typed there make the native program's VtX.ApP, and Ctrl+C
#     ends the run with 130, the terminal's settings as before;
#   - the download: the zip's files, Windows text files and two executables
#     alone (icon, version, console program, no DLL of their own, at most
#     3 MB); the installer, run silently, installs for the user without
#     administrator rights, with a Start menu entry, the installed program
#     runs the example, and the uninstaller removes all it installed;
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
# Replaced, lest both be wrong alike, and by what the native run writes.
if cmp -s <(printf '%s' "$earlier") "$work/fault-read-only-windows/VtX.ApP" ||
   ! cmp -s "$work/fault-read-only-native/VtX.ApP" "$work/fault-read-only-windows/VtX.ApP"; then
  fail "read-only: VtX.ApP was not replaced with the native run's"
fi
[ "$(stat -c %a "$work/fault-read-only-windows/VtX.ApP")" = 444 ] || fail "read-only: the new VtX.ApP is not read-only"

# ---- Help and version --------------------------------------------------------------
for option in --help --version; do
  diff <("$native" "$option") <(wine "$build/main/appform.exe" "$option" | unix_text) >/dev/null ||
    fail "$option prints other text than the native program's"
done

# ---- The console front end ------------------------------------------------------
# Without a console to run in, --terminal says so.
terminal_code=0
terminal_said=$(wine "$build/main/appform.exe" --terminal 2>&1 >/dev/null </dev/null | unix_text) || terminal_code=$?
[ "$terminal_code" -eq 2 ] && [ "$terminal_said" = "appform: --terminal needs a console on standard input and output: \
standard input and output are not a console" ] || fail "--terminal without a console: exit $terminal_code, '$terminal_said'"

# In Wine's own console, started in tmux panes: the keys typed there come to
# the program as the console's key events, and the file it makes is the
# native program's for the same answers; Ctrl+C ends the run with 130 and
# no file, the terminal's settings as before. What it draws is not looked
# at: Wine 8's console takes escape sequences only in part (it writes the
# synchronized update's and a colour sequence setting both 24-bit colours
# partly as text, moves its cursor to the last column and shows nothing
# more), and so the waits are a fixed time each, not for what a pane shows.
if command -v tmux >/dev/null; then
  printf 'settle\nkey Space\nsettle\ntype Quill\nkey Down\ntype Jane Doe\nkey Esc\nsettle\nkey Enter\nsettle\n' \
    > "$work/console-answers.txt"
  mkdir -p "$work/console-native"
  (cd "$work/console-native" && "$native" --headless "$work/console-answers.txt" >/dev/null)
  tmc() { tmux -L "appform-wine-$$" -f /dev/null "$@"; }
  # A pane running appform.exe --terminal in $work/NAME, which gets
  # stty.before, stty.after and exit.txt around the run.
  console_start() {
    mkdir -p "$work/$1"
    tmc new-session -d -s "$1" -x 100 -y 30 -c "$work/$1" "stty -g > stty.before; env -u DISPLAY \
WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all wine '$build/main/appform.exe' --terminal; echo \$? > exit.txt; \
stty -g > stty.after; exec sleep 600"
  }
  pause=${APPFORM_WINE_CONSOLE_PAUSE:-6}
  console_start console
  console_start console-interrupt
  # The intro fades in and waits; the form comes after its sweep; the prompt
  # after Esc.
  sleep $((pause * 2))
  for pane in console console-interrupt; do tmc send-keys -t "$pane" Space; done
  sleep "$pause"
  for pane in console console-interrupt; do tmc send-keys -t "$pane" -l Quill; tmc send-keys -t "$pane" Down; done
  tmc send-keys -t console -l "Jane Doe"
  sleep 1
  tmc send-keys -t console Escape
  tmc send-keys -t console-interrupt C-c
  sleep "$pause"
  tmc send-keys -t console Enter
  for _ in $(seq $((pause * 10))); do
    [ -s "$work/console/stty.after" ] && [ -s "$work/console-interrupt/stty.after" ] && break
    sleep 0.5
  done
  tmc kill-server 2>/dev/null || true
  for pane in console:0 console-interrupt:130; do
    dir="$work/${pane%:*}" expected=${pane#*:}
    code=$(cat "$dir/exit.txt" 2>/dev/null || echo none)
    [ "$code" = "$expected" ] || fail "--terminal in Wine's console (${pane%:*}): exit $code, not $expected"
    cmp -s "$dir/stty.before" "$dir/stty.after" ||
      fail "--terminal in Wine's console (${pane%:*}): the terminal's settings differ after the run"
  done
  cmp -s "$work/console/VtX.ApP" "$work/console-native/VtX.ApP" ||
    fail "--terminal in Wine's console: VtX.ApP is not the native program's for the same answers"
  [ ! -e "$work/console-interrupt/VtX.ApP" ] || fail "--terminal in Wine's console: Ctrl+C left a VtX.ApP"
else
  echo "windows_wine: tmux is missing: --terminal in Wine's console was not run"
fi

# ---- The executables, the download and the installer ---------------------------------
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="appform-$version-windows-x64"
zip="$build/$name.zip" setup="$build/$name-setup.exe"
[ -f "$zip" ] && [ -f "$setup" ] || fail "build-windows.sh made no $name.zip or $name-setup.exe"
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
listing=$(cd "$work/zip" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
expected_listing="./$name/LICENSE.txt ./$name/NOTICES.txt ./$name/README.txt ./$name/appform-b.exe ./$name/appform.exe \
./$name/examples/apply.txt "
[ "$listing" = "$expected_listing" ] || fail "the zip holds: $listing"
for text in README.txt LICENSE.txt NOTICES.txt examples/apply.txt; do
  f="$work/zip/$name/$text"
  # Every line ended CR LF, and the text itself the source's.
  if grep -q $'[^\r]$' "$f" || [ -n "$(tail -c 1 "$f" | tr -d '\n')" ]; then fail "$text has lines not ended CR LF"; fi
done
cmp -s <(unix_text < "$work/zip/$name/README.txt") "$root/README.md" || fail "README.txt is not README.md"
# Both executables alone, with their icon, version and manifest, within 3 MB.
/usr/bin/python3 - "$work/zip/$name" "$version" "$setup" <<'PY' || fail "the executables' make-up"
import os, sys, pefile
folder, version, setup = sys.argv[1:4]
ok = True
def check(what, good):
    global ok
    if not good:
        print("windows_wine:", what, file=sys.stderr)
        ok = False
for exe in ("appform.exe", "appform-b.exe"):
    path = os.path.join(folder, exe)
    size = os.path.getsize(path)
    check(f"{exe} is {size} bytes, over 3 MB", size <= 3_000_000)
    pe = pefile.PE(path)
    check(f"{exe} is not a console program", pe.OPTIONAL_HEADER.Subsystem == 3)
    check(f"{exe} is not x64", pe.FILE_HEADER.Machine == 0x8664)
    imports = sorted(e.dll.decode().lower() for e in pe.DIRECTORY_ENTRY_IMPORT)
    check(f"{exe} needs a DLL beside it: {imports}",
          all(d.startswith("api-ms-") or d in {"advapi32.dll", "gdi32.dll", "imm32.dll", "kernel32.dll",
              "msvcrt.dll", "ole32.dll", "oleaut32.dll", "setupapi.dll", "shell32.dll", "user32.dll",
              "version.dll", "winmm.dll"} for d in imports))
    strings = {}
    for fi in pe.FileInfo:
        for f in fi:
            for table in getattr(f, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    check(f"{exe}'s version: {strings.get('FileVersion')}", strings.get("FileVersion") == version)
    check(f"{exe}'s name: {strings.get('OriginalFilename')}", strings.get("OriginalFilename") == exe)
    kinds = {e.id: e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries}
    check(f"{exe} has no icon", pefile.RESOURCE_TYPE["RT_GROUP_ICON"] in kinds)
    sizes = sorted(e.directory.entries[0].data.struct.Size for e in kinds[pefile.RESOURCE_TYPE["RT_ICON"]].directory.entries)
    check(f"{exe} has {len(sizes)} icon images", len(sizes) == 5)
pe = pefile.PE(setup)
manifest = b""
for e in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    if e.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]:
        d = e.directory.entries[0].directory.entries[0].data.struct
        manifest = pe.get_data(d.OffsetToData, d.Size)
check("the installer asks for administrator rights", b'level="asInvoker"' in manifest)
sys.exit(0 if ok else 1)
PY

# Installed silently for this user, run, and uninstalled.
win_path() { winepath -u "$(wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r\n')" 2>/dev/null; }
local_app_data=$(win_path LOCALAPPDATA) app_data=$(win_path APPDATA)
snapshot() { (cd "$WINEPREFIX/drive_c/users" && find . -path '*/Temp' -prune -o -print | LC_ALL=C sort); }
snapshot > "$work/before-install.txt"
wine "$setup" /S
wineserver --wait
installed="$local_app_data/Programs/appform"
shortcut="$app_data/Microsoft/Windows/Start Menu/Programs/appform.lnk"
for f in appform.exe appform-b.exe README.txt LICENSE.txt NOTICES.txt examples/apply.txt uninstall.exe; do
  [ -f "$installed/$f" ] || fail "the installer put no $f in $installed"
done
cmp -s "$installed/appform.exe" "$work/zip/$name/appform.exe" || fail "the installed appform.exe is not the zip's"
[ -f "$shortcut" ] || fail "the installer made no Start menu entry"
wineserver --wait  # the registry on disk
grep -qaF 'Uninstall\\appform]' "$WINEPREFIX/user.reg" || fail "the installer registered no uninstaller"
mkdir "$work/installed-run"
(cd "$work/installed-run" && wine "$installed/appform.exe" --headless "$installed/examples/apply.txt" >/dev/null) ||
  fail "the installed appform.exe did not run the example"
cmp -s "$work/installed-run/VtX.ApP" "$work/appform-0-native/VtX.ApP" || fail "the installed program wrote another VtX.ApP"
wine "$installed/uninstall.exe" /S
wineserver --wait
[ -e "$installed" ] && fail "the uninstaller left $installed: $(ls -R "$installed")"
[ -e "$shortcut" ] && fail "the uninstaller left the Start menu entry"
grep -qaF 'Uninstall\\appform]' "$WINEPREFIX/user.reg" && fail "the uninstaller left its registry key"
snapshot > "$work/after-uninstall.txt"
diff "$work/before-install.txt" "$work/after-uninstall.txt" >"$work/left.txt" ||
  fail "the uninstaller left what the installer made: $(cat "$work/left.txt")"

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

[ $status -eq 0 ] && echo "windows_wine: unit tests, the example byte for byte, file faults, help, the console and the window as native"
exit $status
