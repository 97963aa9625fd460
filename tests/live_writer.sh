#!/usr/bin/env bash
# Two writers of VtX.ApP in one directory, the second in a pid namespace of
# its own (as a container sharing the directory is), where the first one's
# process id names nobody: the first, held between writing its temporary
# file and renaming it, keeps that file (though it is made to look hours
# old, so that only its lock can keep it), both runs end well, and the
# VtX.ApP left is the whole file of the one that renamed last.
#
# Usage: live_writer.sh EXECUTABLE
# Exit status 77 (skipped) where no pid namespace can be made.
set -u
exe=${1:?usage: live_writer.sh EXECUTABLE}
if ! unshare --pid --fork --mount-proc true 2>/dev/null &&
   ! unshare --user --map-root-user --pid --fork --mount-proc true 2>/dev/null; then
  echo "skipped: no pid namespace can be made here"
  exit 77
fi
namespace=(unshare --pid --fork --mount-proc)
unshare --pid --fork --mount-proc true 2>/dev/null || namespace=(unshare --user --map-root-user --pid --fork --mount-proc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

script() { printf 'settle\nkey Space\nsettle\ntype %s\nkey Esc\nsettle\nkey Enter\nsettle\n' "$1"; }
mkdir "$work/shared" "$work/hold" "$work/ref-a" "$work/ref-b"
script "Writer A" >"$work/a.txt"
script "Writer B" >"$work/b.txt"
(cd "$work/ref-a" && "$exe" --headless "$work/a.txt") >/dev/null && (cd "$work/ref-b" && "$exe" --headless "$work/b.txt") >/dev/null ||
  { fail "the reference runs failed"; exit 1; }

(cd "$work/shared" && APPFORM_TEST_HOLD_BEFORE_RENAME="$work/hold" exec "$exe" --headless "$work/a.txt") >/dev/null &
a=$!
for _ in $(seq 300); do [ -e "$work/hold/ready" ] && break; sleep 0.1; done
[ -e "$work/hold/ready" ] || { fail "writer A never came to its rename"; kill "$a" 2>/dev/null; exit 1; }
temp=$(cd "$work/shared" && ls -A | grep '^\.VtX\.ApP\..*\.tmp$')
[ -n "$temp" ] || fail "writer A has no temporary file"
touch -d '3 hours ago' "$work/shared/$temp"

if (cd "$work/shared" && "${namespace[@]}" "$exe" --headless "$work/b.txt") >/dev/null 2>"$work/b.err"; then
  pass "writer B, in a pid namespace of its own, ends well"
else
  fail "writer B failed: $(cat "$work/b.err")"
fi
[ -e "$work/shared/$temp" ] && pass "writer A's temporary file is left alone" || fail "writer B removed writer A's temporary file"
cmp -s "$work/shared/VtX.ApP" "$work/ref-b/VtX.ApP" && pass "VtX.ApP is writer B's whole file" || fail "VtX.ApP after writer B is not its file"

touch "$work/hold/go"
wait "$a"
code=$?
[ "$code" -eq 0 ] && pass "writer A's rename succeeds and it ends well" || fail "writer A ended with $code"
cmp -s "$work/shared/VtX.ApP" "$work/ref-a/VtX.ApP" && pass "VtX.ApP is writer A's whole file, renamed last" ||
  fail "VtX.ApP is not writer A's file"
left=$(cd "$work/shared" && ls -A | grep -c '\.tmp$')
[ "$left" -eq 0 ] && pass "no temporary file is left" || fail "$left temporary files are left"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
