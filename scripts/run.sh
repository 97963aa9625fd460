#!/usr/bin/env bash
# Installs what building and running appform need, builds the two
# executables (no tests) and runs appform: in a window when there is a
# display, else in this terminal. Arguments go to appform. With neither a display nor a
# terminal it runs the example script headless and saves what the screen
# showed in screenshots/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Only what building and running need; the tests come with scripts/test.sh.
"$root/scripts/setup.sh" run
"$root/scripts/build.sh" -DBUILD_TESTING=OFF
build=${BUILD_DIR:-$root/build}
if [ $# -gt 0 ]; then
  exec "$build/main/appform" "$@"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || { [ -t 0 ] && [ -t 1 ]; }; then
  exec "$build/main/appform"
fi
mkdir -p "$root/screenshots"
cd "$root/screenshots"
"$build/main/appform" --headless "$root/examples/apply.txt" --final-screen final.png
echo "appform ran headless; screenshots and VtX.ApP are in screenshots/"
