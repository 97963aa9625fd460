#!/usr/bin/env bash
# Builds the browser page into build-web/web/ (or $WEB_BUILD_DIR/web) with
# Debian's emscripten: index.html, appform.js, appform.wasm and icon.png,
# static files for any HTTP server (python3 -m http.server in that folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WEB_BUILD_DIR:-$root/build-web}

"$root/scripts/setup.sh" emscripten cmake g++ make console-setup-linux zlib1g-dev imagemagick python3
# Emscripten's tools find Debian's acorn there when the node on PATH is not
# Debian's own.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

mkdir -p "$build"
# The font generator runs on this machine: the build makes it with this
# machine's compiler, as in any cross build.
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${WEB_BUILD_TYPE:-Release} -DBUILD_TESTING=OFF \
  -DAPPFORM_FONTGEN= "$@" >/dev/null
cmake --build "$build" -j"${JOBS:-8}"
ls -l "$build/web"
