#!/usr/bin/env bash
# Builds appform.exe and appform-b.exe for 64-bit Windows, here, with
# Debian's MinGW-w64, in build-windows/ (or $BUILD_DIR); then the download
# (appform-VERSION-windows-x64.zip) and the installer made with NSIS.
#
# The libraries linked into them, SDL2, libpng and zlib, are built from
# Debian's own source packages, fetched with apt-get source through a
# sources list of this script's making (deb-src lines for the release and
# mirrors this machine's apt uses) and apt state and cache directories inside
# the build folder: the machine's apt configuration is read, never changed.
# apt checks the signed InRelease files against the machine's keyring and
# each file against the signed index; dpkg-source then checks the uploader's
# signature on the .dsc (debian-keyring). GoogleTest comes from Debian's
# googletest sources in /usr/src/googletest. The libraries' builds are kept
# in build-windows/deps/ and made again only when this script's recipe for
# them or the toolchain file changes (or that folder is removed).
#
#   scripts/build-windows.sh [CMAKE_ARGS...]
#   BUILD_TESTING=OFF scripts/build-windows.sh     the programs alone
#   PACKAGE=OFF scripts/build-windows.sh           no zip, no installer
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-windows}
jobs=${JOBS:-8}
"$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix mingw-w64-tools nsis imagemagick dpkg-dev debian-keyring \
  gpgv cmake make

toolchain="$root/cmake/mingw-w64-x86_64.cmake"
deps="$build/deps"
prefix="$deps/prefix"
mkdir -p "$deps/stamps" "$deps/src" "$prefix/include" "$prefix/lib/pkgconfig"

say() { echo "build-windows: $*" >&2; }

# ---- The machine's Debian sources, as deb-src lines -------------------------------

# The release's own suites (bookworm, bookworm-updates, bookworm-security),
# from both of apt's formats, with their Signed-By; other archives the
# machine may list (a vendor's repository) are left out.
debian_source_lines() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || { say "cannot tell the Debian release from /etc/os-release"; return 1; }
  local files=()
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  for f in "${files[@]}"; do
    case "$f" in
      *.sources)
        # deb822: stanzas of fields, blank lines between them.
        awk -v codename="$codename" '
          function flush() {
            if (types ~ /(^| )deb( |$)/ && enabled != "no") {
              n = split(uris, u, " "); m = split(suites, s, " ")
              for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
                if (s[j] == codename || index(s[j], codename "-") == 1)
                  printf "deb-src%s %s %s %s\n", (signed != "" ? " [signed-by=" signed "]" : ""), u[i], s[j], comps
            }
            types = uris = suites = comps = signed = enabled = ""
          }
          /^[ \t]*#/ { next }
          /^[ \t]*$/ { flush(); next }
          {
            key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^[ \t]+/, "")
            if (key == "types") types = $0; else if (key == "uris") uris = $0
            else if (key == "suites") suites = $0; else if (key == "components") comps = $0
            else if (key == "signed-by") signed = $0; else if (key == "enabled") enabled = tolower($0)
          }
          END { flush() }' "$f"
        ;;
      *)
        # One line an entry: deb [options] uri suite components...
        awk -v codename="$codename" '
          /^[ \t]*deb[ \t]/ {
            sub(/^[ \t]*deb[ \t]+/, ""); opts = ""
            if ($0 ~ /^\[/) { opts = substr($0, 1, index($0, "]")); $0 = substr($0, index($0, "]") + 1) }
            if ($2 == codename || index($2, codename "-") == 1) {
              line = "deb-src" (opts != "" ? " " opts : "")
              for (i = 1; i <= NF; i++) line = line " " $i
              print line
            }
          }' "$f"
        ;;
    esac
  done
}

apt_dir="$deps/apt"
apt_options=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
             -o Dir::State="$apt_dir/state" -o Dir::Cache="$apt_dir/cache" -o Dir::State::status=/var/lib/dpkg/status
             -o APT::Sandbox::User="$(id -un)")
apt_ready=false
prepare_apt() {
  $apt_ready && return 0
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial"
  debian_source_lines | sort -u > "$apt_dir/sources.list"
  [ -s "$apt_dir/sources.list" ] || { say "no Debian sources found in /etc/apt"; return 1; }
  say "sources: $(tr '\n' ';' < "$apt_dir/sources.list")"
  apt-get -q "${apt_options[@]}" update >/dev/null
  apt_ready=true
}

# Fetches and unpacks source package $1 (after prepare_apt, in this shell),
# newest version first: a mirror may hold a version's index entry and not its
# files (security updates' sources on some mirrors), and then the one before
# it is taken. Prints the unpacked directory's name.
fetch_source() {
  local package=$1 version dir
  local versions v i sorted=()
  versions=$(apt-cache "${apt_options[@]}" showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  [ -n "$versions" ] || { say "no source package $package in $(cat "$apt_dir/sources.list")"; return 1; }
  # Newest first, in Debian's order of versions.
  for v in $versions; do
    i=0
    while [ $i -lt ${#sorted[@]} ] && dpkg --compare-versions "${sorted[$i]}" gt "$v"; do i=$((i + 1)); done
    sorted=("${sorted[@]:0:$i}" "$v" "${sorted[@]:$i}")
  done
  local downloads="$deps/src/downloads"
  mkdir -p "$downloads"
  for version in "${sorted[@]}"; do
    if (cd "$downloads" && apt-get -q "${apt_options[@]}" source --download-only "$package=$version" \
          >/dev/null 2>"$deps/src/$package.err"); then
      dir="$deps/src/$package-${version#*:}"
      rm -rf "$dir"
      local dsc
      dsc=$(ls "$downloads/${package}_${version#*:}.dsc")
      dpkg-source -q --require-valid-signature --require-strong-checksums -x "$dsc" "$dir" >/dev/null
      say "$package $version: fetched, signature and checksums good"
      echo "$dir"
      return 0
    fi
    say "$package $version: not to be had from the mirror" \
      "($(grep -m1 -o 'Failed to fetch.*' "$deps/src/$package.err" || true)); trying an earlier version"
  done
  say "no version of $package could be fetched"
  return 1
}

# ---- The libraries ----------------------------------------------------------------

# A library's build is done again when its recipe below or the toolchain
# changes: the stamp holds both.
toolchain_id=$(sha256sum "$toolchain" | cut -c1-16)
have() { [ -f "$deps/stamps/$1" ] && [ "$(head -1 "$deps/stamps/$1")" = "$2 $toolchain_id" ]; }
done_with() { { echo "$2 $toolchain_id"; echo "$3"; } > "$deps/stamps/$1"; }
cross_cmake() {
  cmake -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DAPPFORM_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
}
# In a prefix of static libraries alone, what links a library links its
# private ones too.
static_pc() { sed -i -e 's/^Requires.private:/Requires:/' "$1"; awk '
  /^Libs:/ { libs = $0; next } /^Libs.private:/ { sub(/^Libs.private:/, ""); extra = $0; next } { print }
  END { print libs extra }' "$1" > "$1.new" && mv "$1.new" "$1"; }

zlib_recipe="zlib-1"
if ! have zlib "$zlib_recipe"; then
  prepare_apt
  src=$(fetch_source zlib)
  say "building zlib"
  cross_cmake -S "$src" -B "$deps/build/zlib" >"$deps/build-zlib.log" 2>&1
  cmake --build "$deps/build/zlib" --target zlibstatic -j"$jobs" >>"$deps/build-zlib.log" 2>&1
  # The static library alone, under the name every user looks for.
  cp "$src/zlib.h" "$deps/build/zlib/zconf.h" "$prefix/include/"
  cp "$deps/build/zlib/libzlibstatic.a" "$prefix/lib/libz.a"
  version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")
  printf '%s\n' "prefix=$prefix" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' 'Name: zlib' \
    'Description: zlib compression library' "Version: $version" 'Libs: -L${libdir} -lz' 'Cflags: -I${includedir}' \
    > "$prefix/lib/pkgconfig/zlib.pc"
  done_with zlib "$zlib_recipe" "$(basename "$src")"
fi

libpng_recipe="libpng-1"
if ! have libpng "$libpng_recipe"; then
  prepare_apt
  src=$(fetch_source libpng1.6)
  say "building libpng"
  cross_cmake -S "$src" -B "$deps/build/libpng" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF \
    -DPNG_TESTS=OFF -Dld-version-script=OFF >"$deps/build-libpng.log" 2>&1
  cmake --build "$deps/build/libpng" -j"$jobs" >>"$deps/build-libpng.log" 2>&1
  cmake --install "$deps/build/libpng" >>"$deps/build-libpng.log" 2>&1
  for pc in libpng.pc libpng16.pc; do
    [ -L "$prefix/lib/pkgconfig/$pc" ] || static_pc "$prefix/lib/pkgconfig/$pc"
  done
  done_with libpng "$libpng_recipe" "$(basename "$src")"
fi

# SDL2 with what the window uses: video, its renderers (Direct3D 9 and 11,
# and the software one where neither can be had) and events; no OpenGL,
# audio, joysticks or sensors. Built for size: SDL keeps every function for
# its dynamic API, and its speed is not what the program's depends on.
sdl2_recipe="sdl2-3"
if ! have sdl2 "$sdl2_recipe"; then
  prepare_apt
  src=$(fetch_source libsdl2)
  say "building SDL2"
  cross_cmake -S "$src" -B "$deps/build/sdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
    -DSDL_VULKAN=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_CCACHE=OFF \
    -DSDL2_DISABLE_SDL2MAIN=ON -DSDL2_DISABLE_UNINSTALL=ON -DCMAKE_BUILD_TYPE=MinSizeRel \
    >"$deps/build-sdl2.log" 2>&1
  cmake --build "$deps/build/sdl2" -j"$jobs" >>"$deps/build-sdl2.log" 2>&1
  cmake --install "$deps/build/sdl2" >>"$deps/build-sdl2.log" 2>&1
  done_with sdl2 "$sdl2_recipe" "$(basename "$src")"
fi

gtest_recipe="googletest-1"
gtest_src=/usr/src/googletest
if [ "${BUILD_TESTING:-ON}" != OFF ] && ! have googletest "$gtest_recipe"; then
  "$root/scripts/setup.sh" googletest
  say "building GoogleTest"
  cross_cmake -S "$gtest_src" -B "$deps/build/googletest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
    >"$deps/build-googletest.log" 2>&1
  cmake --build "$deps/build/googletest" -j"$jobs" >>"$deps/build-googletest.log" 2>&1
  cmake --install "$deps/build/googletest" >>"$deps/build-googletest.log" 2>&1
  done_with googletest "$gtest_recipe" "googletest-$(dpkg-query -W -f='${Version}' googletest)"
fi

# ---- The programs ------------------------------------------------------------------

say "building appform for Windows in $build"
# Without debug information: the executables are the download. Built for
# size (-Os), all but the machine model and its renderer (pc/CMakeLists.txt),
# which are what a run's speed is made of and stay at the native -O2.
cross_cmake -S "$root" -B "$build" -DBUILD_TESTING="${BUILD_TESTING:-ON}" -DCMAKE_INSTALL_PREFIX=/ \
  -DCMAKE_CXX_FLAGS_RELEASE="${APPFORM_WINDOWS_CXX_FLAGS:--Os -DNDEBUG}" "$@" >/dev/null
cmake --build "$build" -j"$jobs"

# ---- The download and the installer -------------------------------------------------

[ "${PACKAGE:-ON}" = OFF ] && exit 0
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="appform-$version-windows-x64"
stage="$build/package/$name"
rm -rf "$build/package"
cmake --install "$build" --prefix "$stage" --strip >/dev/null
# The same bytes for the same files: names in order, one time for all.
(cd "$build/package" && find "$name" -type f | LC_ALL=C sort > files.txt &&
   cmake -E tar cf "$build/$name.zip" --format=zip --mtime="2026-01-01 00:00:00 UTC" --files-from=files.txt)
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$build/main/appform.ico" \
  -DSIZE_KB="$(du -sk "$stage" | cut -f1)" -DOUTFILE="$build/$name-setup.exe" "$root/dist/windows/appform.nsi"
say "made $build/$name.zip and $build/$name-setup.exe"
