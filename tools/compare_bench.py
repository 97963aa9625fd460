#!/usr/bin/env python3
"""Runs two or more builds of bench/appform_bench in turn, round after round,
on one core, and prints each benchmark's median time per build and the ratio of
each build to the first, round by round: the machine's speed drifts on a shared
host, and a ratio taken within one round holds where absolute times do not.

  tools/compare_bench.py [--rounds 5] [--repetitions 5] [--cpu 7] [--min-time S]
                         [--filter REGEX] BENCH_A BENCH_B [BENCH_C ...]

Each round runs every build once with --benchmark_repetitions and takes the
median of the repetitions; the figures printed are the medians over the rounds
(and the smallest and largest ratio).
"""
import argparse
import json
import statistics
import subprocess
import sys


def run_once(bench, args):
    command = [bench, f"--benchmark_filter={args.filter}", f"--benchmark_repetitions={args.repetitions}",
               "--benchmark_format=json"]
    if args.min_time is not None:
        command.append(f"--benchmark_min_time={args.min_time}")
    if args.cpu is not None:
        command = ["taskset", "-c", str(args.cpu)] + command
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    runs = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type", "iteration") == "iteration":
            # Benchmarks that ask for real time are timed by it; the others
            # by the processor time they took.
            value = b["real_time"] if b["run_name"].endswith("real_time") else b["cpu_time"]
            runs.setdefault(b["run_name"], ([], b["time_unit"]))[0].append(value)
    return {name: (statistics.median(values), unit) for name, (values, unit) in runs.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--cpu", type=int, default=None, help="the core to pin to (taskset)")
    parser.add_argument("--filter", default=".")
    parser.add_argument("--min-time", type=float, default=None, help="--benchmark_min_time, seconds")
    parser.add_argument("benches", nargs="+")
    args = parser.parse_args()
    if len(args.benches) < 2:
        parser.error("give at least two builds to compare")

    times = [dict() for _ in args.benches]  # build -> benchmark -> [round medians]
    ratios = [dict() for _ in args.benches]
    units = {}
    for round_number in range(args.rounds):
        results = [run_once(bench, args) for bench in args.benches]
        for i, result in enumerate(results):
            for name, (value, unit) in result.items():
                units[name] = unit
                times[i].setdefault(name, []).append(value)
                if name in results[0]:
                    ratios[i].setdefault(name, []).append(value / results[0][name][0])
        print(f"round {round_number + 1} of {args.rounds} done", file=sys.stderr)

    for name in times[0]:
        print(name)
        for i, bench in enumerate(args.benches):
            if name not in times[i]:
                continue
            line = f"  {bench}: median {statistics.median(times[i][name]):.3f} {units[name]}"
            if i > 0:
                r = ratios[i][name]
                line += f", ratio to the first {statistics.median(r):.3f} ({min(r):.3f}-{max(r):.3f})"
            print(line)


if __name__ == "__main__":
    main()
