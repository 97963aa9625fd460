#!/usr/bin/env bash
# Remakes the README's screenshots in docs/ from a headless run of the
# example script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$build/main/appform" --headless "$root/examples/apply.txt" --final-screen final.png)
mkdir -p "$root/docs"
for shot in intro sweep form filled prompt closing; do
  cp "$work/$shot.png" "$root/docs/$shot.png"
done
cp "$work/VtX.ApP" "$root/docs/VtX.ApP"
echo "screenshots written to docs/"
