#!/usr/bin/env bash
# Makes the Debian package, build-deb/appform_VERSION_ARCH.deb (or in
# $DEB_BUILD_DIR), built with the flags Debian builds its own packages with
# (dpkg-buildflags: optimisation, fortified functions, stack protection,
# relocations read-only and bound at once), and checks it with lintian when
# lintian is installed. A packager names themself with
# CONTACT="Name <address>"; the default is the project's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEB_BUILD_DIR:-$root/build-deb}
"$root/scripts/setup.sh" run
"$root/scripts/setup.sh" dpkg-dev

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
contact=()
[ -z "${CONTACT:-}" ] || contact=("-DCPACK_PACKAGE_CONTACT=$CONTACT")
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" "${contact[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/*.deb)
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb"
fi
echo "$deb"
