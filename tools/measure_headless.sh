#!/usr/bin/env bash
# The example session as shipped, whole process, exec to exit: `appform
# --headless examples/apply.txt` in a fresh directory of its own on the disk
# (its six screenshots and VtX.ApP written there), timed by hyperfine, against
# an anchor build measured in the same run, the two alternating round by
# round so that both see the same load.
#
# Usage: tools/measure_headless.sh [BUILD_DIR [ANCHOR_BUILD_DIR]] [-r ROUNDS] [-n RUNS]
#   BUILD_DIR          build unless told; ANCHOR_BUILD_DIR: none unless told
#   -r ROUNDS          rounds of each (default 5), -n RUNS runs a round (default 10)
# Prints, for each build, the median wall time over all runs, the median of
# the rounds' mean CPU times, and virtual time (from --stats) over the
# median wall time; with an anchor, the ratios of the medians, new/anchor.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
builds=()
rounds=5
runs=10
while [ $# -gt 0 ]; do
  case "$1" in
    -r) rounds=$2; shift 2 ;;
    -n) runs=$2; shift 2 ;;
    *) builds+=("$(cd "$1" && pwd)"); shift ;;
  esac
done
[ ${#builds[@]} -gt 0 ] || builds=("$root/build")
for tool in hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/setup.sh installs it)" >&2; exit 1; }
done
script="$root/examples/apply.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
  for i in "${!builds[@]}"; do
    dir="$work/run$i"
    mkdir -p "$dir"
    # hyperfine's warning about outliers on a busy machine is left out; the
    # spread is printed below.
    (cd "$dir" && hyperfine -N -w 2 -r "$runs" --export-json "$work/b$i-r$round.json" \
      "${builds[$i]}/main/appform --headless $script" >/dev/null 2>"$work/hyperfine.err") ||
      { cat "$work/hyperfine.err" >&2; exit 1; }
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
for i in "${!builds[@]}"; do
  (cd "$work/run$i" && "${builds[$i]}/main/appform" --headless "$script" --stats "$work/stats$i.txt")
done

python3 - "$work" "${builds[@]}" <<'PY'
import glob, json, statistics, sys
work, builds = sys.argv[1], sys.argv[2:]
medians = []
for i, build in enumerate(builds):
    wall, cpu = [], []
    for path in sorted(glob.glob('%s/b%d-r*.json' % (work, i))):
        result = json.load(open(path))['results'][0]
        wall += result['times']
        cpu.append(result['user'] + result['system'])
    virtual = next(float(line.split()[1]) for line in open('%s/stats%d.txt' % (work, i))
                   if line.startswith('virtual_time_s '))
    w, c = statistics.median(wall), statistics.median(cpu)
    medians.append((w, c))
    print('%s: wall %.1f ms (median of %d runs, %.1f-%.1f), cpu %.1f ms, virtual %.3f s, %.0fx real time'
          % (build, w * 1e3, len(wall), min(wall) * 1e3, max(wall) * 1e3, c * 1e3, virtual, virtual / w))
if len(medians) == 2:
    (w1, c1), (w0, c0) = medians
    print('ratio %s / %s: wall %.3f, cpu %.3f (speed %.2fx)' % (builds[0], builds[1], w1 / w0, c1 / c0, w0 / w1))
PY
