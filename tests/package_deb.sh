#!/usr/bin/env bash
# The Debian package as scripts/package-deb.sh makes it: the packager's
# contact in it, built with Debian's hardening (lintian finds no
# hardening-no-* tag), and lintian-clean of errors and warnings. Skipped
# (77) without dpkg-buildflags or lintian.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
command -v dpkg-buildflags >/dev/null && command -v lintian >/dev/null || { echo "skipped: no dpkg-dev or lintian"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
if ! DEB_BUILD_DIR="$work/build" CONTACT="Jane Doe <jane@example.org>" "$root/scripts/package-deb.sh" >"$work/log" 2>&1; then
  cat "$work/log"
  fail "package-deb.sh failed"
else
  deb=$(ls "$work"/build/*.deb)
  [ "$(dpkg-deb -f "$deb" Maintainer)" = "Jane Doe <jane@example.org>" ] || fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
  tags=$(lintian --tag-display-limit 0 --display-info "$deb" 2>&1)
  grep -E '^[EW]: ' <<<"$tags" && fail "lintian reports errors or warnings"
  grep -E 'hardening-no-' <<<"$tags" && fail "the executables lack Debian's hardening"
fi
if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
