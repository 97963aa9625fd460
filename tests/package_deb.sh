#!/usr/bin/env bash
# The Debian package as scripts/package-deb.sh makes it: the packager's
# contact in it, built with Debian's hardening (lintian finds no
# hardening-no-* tag), and lintian-clean of errors and warnings. With the
# shared core, appform-b is small beside the core (it holds only its own
# build of the program's sequence), and both executables, unpacked from the
# package, find their core from where they are and run the example session
# to its file. Skipped (77) without dpkg-buildflags or lintian.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
command -v dpkg-buildflags >/dev/null && command -v lintian >/dev/null || { echo "skipped: no dpkg-dev or lintian"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
source "$root/tests/golden.sh"
if ! DEB_BUILD_DIR="$work/build" CONTACT="Jane Doe <jane@example.org>" "$root/scripts/package-deb.sh" >"$work/log" 2>&1; then
  cat "$work/log"
  fail "package-deb.sh failed"
else
  deb=$(ls "$work"/build/*.deb)
  [ "$(dpkg-deb -f "$deb" Maintainer)" = "Jane Doe <jane@example.org>" ] || fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
  tags=$(lintian --tag-display-limit 0 --display-info "$deb" 2>&1)
  grep -E '^[EW]: ' <<<"$tags" && fail "lintian reports errors or warnings"
  grep -E 'hardening-no-' <<<"$tags" && fail "the executables lack Debian's hardening"

  unpacked="$work/root"
  dpkg-deb -x "$deb" "$unpacked"
  core=$(find "$unpacked/usr/lib" -name 'libappform-core*.so' 2>/dev/null)
  if [ -z "$core" ]; then
    fail "the package holds no shared core"
  else
    core_size=$(stat -c %s "$core")
    b_size=$(stat -c %s "$unpacked/usr/bin/appform-b")
    echo "appform-b: $b_size bytes, ${core#"$unpacked"}: $core_size bytes"
    ((b_size * 4 < core_size)) || fail "appform-b ($b_size bytes) is not under a quarter of the core ($core_size bytes)"
    [ "$(stat -c %a "$core")" = 644 ] || fail "the core's mode is $(stat -c %a "$core")"
  fi
  script="$root/examples/apply.txt"
  for exe in appform appform-b; do
    runpath=$(readelf -d "$unpacked/usr/bin/$exe" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    case "$runpath" in
      '$ORIGIN/'*) ;;
      *) fail "$exe's run path is '$runpath', not one from where it is" ;;
    esac
    found=$(ldd "$unpacked/usr/bin/$exe" 2>&1 | grep -F libappform-core)
    [[ "$found" == *"=> $unpacked/"* ]] || fail "$exe finds its core elsewhere: $found"
    mkdir "$work/run-$exe"
    if ! (cd "$work/run-$exe" && env -i PATH=/usr/bin:/bin HOME="$work/run-$exe" \
            "$unpacked/usr/bin/$exe" --headless "$script" --final-screen final.txt >out.txt 2>&1); then
      fail "the packaged $exe ended with an error: $(cat "$work/run-$exe/out.txt")"
    fi
    same_as_golden VtX.ApP "$work/run-$exe/VtX.ApP" || fail "the packaged $exe did not write the expected VtX.ApP"
    same_as_golden final_screen.txt "$work/run-$exe/final.txt" ||
      fail "the packaged $exe's last screen is not the closing screen"
  done
fi
if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
