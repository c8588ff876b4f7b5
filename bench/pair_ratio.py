#!/usr/bin/env python3
"""Paired timing of two shell commands on a shared, noisy machine.

  pair_ratio.py [--pairs N] [--warmup N] [--cwd DIR] [--json] COMMAND_A COMMAND_B

Runs both commands once each as a warm-up, then alternates them (A, B, A,
B, ...) and takes the ratio time(A) / time(B) pair by pair, so that a slow
spell of the machine hits both sides of a pair alike. Prints the median
ratio over at least five pairs, with the lowest and highest, and each
command's median wall time. A command that fails ends the script with its
status.
"""

import argparse
import json
import statistics
import subprocess
import sys
import time


def timed_run(command, cwd):
    start = time.perf_counter()
    status = subprocess.run(["bash", "-c", command], cwd=cwd, stdin=subprocess.DEVNULL).returncode
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.stderr.write("pair_ratio: command failed with status %d: %s\n" % (status, command))
        sys.exit(status)
    return elapsed


def measure(command_a, command_b, pairs=5, warmup=1, cwd=None):
    pairs = max(5, pairs)
    for _ in range(warmup):
        timed_run(command_a, cwd)
        timed_run(command_b, cwd)
    times_a, times_b, ratios = [], [], []
    for _ in range(pairs):
        a = timed_run(command_a, cwd)
        b = timed_run(command_b, cwd)
        times_a.append(a)
        times_b.append(b)
        ratios.append(a / b if b > 0 else float("inf"))
    return {
        "pairs": pairs,
        "ratio_median": statistics.median(ratios),
        "ratio_min": min(ratios),
        "ratio_max": max(ratios),
        "a_median_s": statistics.median(times_a),
        "b_median_s": statistics.median(times_b),
        "ratios": ratios,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pairs", type=int, default=5, help="pairs to time (at least 5)")
    parser.add_argument("--warmup", type=int, default=1, help="warm-up runs of each command")
    parser.add_argument("--cwd", default=None, help="folder to run the commands in")
    parser.add_argument("--json", action="store_true", help="print the figures as JSON")
    parser.add_argument("command_a")
    parser.add_argument("command_b")
    args = parser.parse_args()
    result = measure(args.command_a, args.command_b, args.pairs, args.warmup, args.cwd)
    if args.json:
        print(json.dumps(result))
    else:
        print("A/B median %.3f over %d pairs (lowest %.3f, highest %.3f); A %.3f s, B %.3f s"
              % (result["ratio_median"], result["pairs"], result["ratio_min"], result["ratio_max"],
                 result["a_median_s"], result["b_median_s"]))


if __name__ == "__main__":
    main()
