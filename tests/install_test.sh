#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as a user would:
# every file a user or a desktop looks for is there, the installed program
# runs the example session headless from a directory of its own with the
# source and build trees out of reach (hidden under empty mounts where the
# system allows it) and writes the expected VtX.ApP, the man page renders
# without a warning, and the desktop entry and the metainfo pass their
# validators. With dpkg-shlibdeps at hand, the Debian package that cpack
# makes depends on the libraries the executables link.
#
# Usage: install_test.sh BUILD_DIR SOURCE_DIR APP_ID
set -u

build=$(cd "${1:?usage: install_test.sh BUILD_DIR SOURCE_DIR APP_ID}" && pwd)
source_dir=$(cd "${2:?}" && pwd)
app_id=${3:?}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
note() { echo "install_test: $*"; }
. "$source_dir/tests/golden.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/appform-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  fail "cmake --install failed"
  exit 1
fi

# What the prefix must hold.
expected=(
  bin/appform bin/appform-b
  share/man/man1/appform.1.gz share/man/man1/appform-b.1.gz
  "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml"
  share/doc/appform/README.md share/doc/appform/LICENSE share/doc/appform/NOTICES.md
  share/doc/appform/examples/apply.txt
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
for exe in appform appform-b; do
  [ -x "$prefix/bin/$exe" ] || fail "bin/$exe is not executable"
done
# The Debian copyright file is for the package only.
[ ! -e "$prefix/share/doc/appform/copyright" ] || fail "a plain install carries the Debian copyright file"
# Each icon is the size its directory says.
if command -v identify >/dev/null; then
  for size in 16 22 24 32 48 64 128 256; do
    got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png" 2>/dev/null)
    [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
  done
fi
# Nothing installed may point back into the build: no run path into it, and
# the man page names the prefix's documentation.
if command -v readelf >/dev/null; then
  for exe in appform appform-b; do
    if readelf -d "$prefix/bin/$exe" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
      fail "bin/$exe keeps a run path into the build tree"
    fi
  done
fi
page_text=$(gzip -dc "$prefix/share/man/man1/appform.1.gz")
grep -qF "$prefix/share/doc/appform/examples/apply.txt" <<<"$page_text" ||
  fail "the man page does not name the installed example"
if grep -qE '@[A-Za-z_]+@' <<<"$page_text"; then
  fail "the man page keeps an unreplaced @VARIABLE@"
fi

# The installed program on its own: run from a directory of its own with a
# copy of the example, a bare environment, and where possible the source and
# build trees hidden.
run_dir="$work/run"
mkdir -p "$run_dir"
cp "$source_dir/examples/apply.txt" "$run_dir/apply.txt"
run_session='cd "$1" && env -i PATH=/usr/bin:/bin HOME="$1" LANG=C.UTF-8 ${LSAN_OPTIONS:+LSAN_OPTIONS=$LSAN_OPTIONS} \
  "$2/bin/appform" --headless apply.txt --final-screen final.txt >stdout.txt 2>stderr.txt; echo $? >exit.txt
  "$2/bin/appform" --version >version.txt 2>&1; echo $? >version_exit.txt'
hide='mount -t tmpfs none "$3" && mount -t tmpfs none "$4" && test ! -e "$4/CMakeLists.txt"'
# A sanitizer build's leak suppressions live in the source tree: take a copy.
if [[ "${LSAN_OPTIONS:-}" =~ suppressions=([^:]*) ]]; then
  cp "${BASH_REMATCH[1]}" "$work/lsan.supp"
  LSAN_OPTIONS=${LSAN_OPTIONS/${BASH_REMATCH[1]}/$work/lsan.supp}
  export LSAN_OPTIONS
fi
if unshare --mount --map-root-user bash -c "$hide" - "$run_dir" "$prefix" "$build" "$source_dir" 2>/dev/null; then
  unshare --mount --map-root-user bash -c "$hide && { $run_session; }" - "$run_dir" "$prefix" "$build" "$source_dir"
  note "ran with the source and build trees hidden"
else
  bash -c "$run_session" - "$run_dir" "$prefix"
  note "ran from $run_dir (the source and build trees could not be hidden here)"
fi
code=$(cat "$run_dir/exit.txt" 2>/dev/null)
if [ "$code" != 0 ]; then
  fail "the installed appform ended with ${code:-nothing}: $(cat "$run_dir/stderr.txt" 2>/dev/null)"
fi
same_as_golden VtX.ApP "$run_dir/VtX.ApP" || fail "the installed appform did not write the expected VtX.ApP"
same_as_golden final_screen.txt "$run_dir/final.txt" || fail "the last screen is not the closing screen"
[ "$(cat "$run_dir/version_exit.txt" 2>/dev/null)" = 0 ] && grep -q '^appform ' "$run_dir/version.txt" ||
  fail "the installed appform --version: $(cat "$run_dir/version.txt" 2>/dev/null)"

# The man page, through both names, without a warning.
if command -v man >/dev/null && man --version >/dev/null 2>&1; then
  for page in appform.1.gz appform-b.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man -l $page: $warnings"
    MANWIDTH=80 man -l "$prefix/share/man/man1/$page" 2>/dev/null | grep -q 'EXIT STATUS' ||
      fail "man -l $page shows no EXIT STATUS section"
  done
else
  note "man not installed: the man page is not rendered"
fi
if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z <<<"$page_text" 2>&1)
  [ -z "$warnings" ] || fail "groff -man -ww: $warnings"
fi
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$prefix/share/applications/$app_id.desktop" 2>&1) ||
    fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
else
  note "desktop-file-validate not installed: the desktop entry is not validated"
fi
if command -v appstreamcli >/dev/null; then
  out=$(appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$app_id.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate: $out"
else
  note "appstreamcli not installed: the metainfo is not validated"
fi
# The desktop entry launches what was installed, with the icon installed.
grep -qx 'Exec=appform' "$prefix/share/applications/$app_id.desktop" || fail "the desktop entry does not run appform"
grep -qx "Icon=$app_id" "$prefix/share/applications/$app_id.desktop" || fail "the desktop entry names another icon"

# The Debian package: its dependencies are found from the binaries.
if command -v dpkg-shlibdeps >/dev/null && command -v cpack >/dev/null && [ -f "$build/CPackConfig.cmake" ]; then
  if cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1; then
    deb=$(ls "$work"/deb/*.deb 2>/dev/null | head -n 1)
    depends=$(dpkg-deb -f "$deb" Depends 2>/dev/null)
    for lib in libc6 libpng16-16; do
      grep -q "$lib" <<<"$depends" || fail "the package's Depends ($depends) lacks $lib"
    done
    contents=$(dpkg-deb -c "$deb")
    for f in ./usr/bin/appform ./usr/bin/appform-b ./usr/share/doc/appform/copyright \
             "./usr/share/applications/$app_id.desktop" ./usr/share/man/man1/appform.1.gz \
             ./usr/share/doc/appform/changelog.gz; do
      grep -qF " $f" <<<"$contents" || fail "the package lacks $f"
    done
    # The package's man page names the package's prefix.
    dpkg-deb -x "$deb" "$work/deb/root"
    gzip -dc "$work/deb/root/usr/share/man/man1/appform.1.gz" | grep -qF /usr/share/doc/appform/examples/apply.txt ||
      fail "the package's man page does not name /usr/share/doc/appform"
    # Debian's own checks: no error and no warning.
    if command -v lintian >/dev/null; then
      out=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EW]: ')
      [ -z "$out" ] || fail "lintian: $out"
    else
      note "lintian not installed: the package is not checked against Debian's policy"
    fi
  else
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB failed"
  fi
else
  note "dpkg-shlibdeps or cpack not installed: no Debian package made"
fi

if [ "$failures" -gt 0 ]; then
  echo "install_test: $failures failure(s)" >&2
  exit 1
fi
note "all checks passed"
