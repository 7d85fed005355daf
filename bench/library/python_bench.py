"""The Python module against a Python floor, over the same random numbers,
each measured as the median of several rounds:
  haoduan.lookup_many over a list of strings against one comprehension that
  looks each number's first seven characters up in a dict of the segments
  (the least a Python program does per number; goal: <= 2 x its time);
  haoduan.lookup one call at a time: its cost per call, beside dict.get's.
A smoke run (--smoke, or HAODUAN_BENCH_SMOKE=1) takes one round of 100,000.

Usage: python_bench.py [--smoke] [rounds]   (default 5)"""
import os
import random
import statistics
import sys
import time

import haoduan


def main():
    args = [a for a in sys.argv[1:] if a != "--smoke"]
    smoke = "--smoke" in sys.argv or os.environ.get("HAODUAN_BENCH_SMOKE", "0") not in ("", "0")
    rounds = int(args[0]) if args else (1 if smoke else 5)
    count = 100000 if smoke else 1000000
    rng = random.Random(20250201)
    numbers = [str(rng.randrange(13000000000, 20000000000)) for _ in range(count)]
    # The floor's table: every segment of the list, mapped to a value.
    table = {n[:7]: (n[:3], n[3:7]) for n in numbers}
    data = haoduan.Data()
    ratios, per_call, floor_call = [], [], []
    for r in range(rounds):
        t0 = time.perf_counter()
        floor = [table.get(s[:7]) for s in numbers]
        t1 = time.perf_counter()
        ours = data.lookup_many(numbers)
        t2 = time.perf_counter()
        lookup = data.lookup
        for s in numbers:
            lookup(s)
        t3 = time.perf_counter()
        get = table.get
        for s in numbers:
            get(s[:7])
        t4 = time.perf_counter()
        if len(ours) != len(floor):
            print("bench_python_library: FAILED: lookup_many lost numbers", file=sys.stderr)
            return 1
        ratios.append((t2 - t1) / (t1 - t0))
        per_call.append((t3 - t2) / count * 1e9)
        floor_call.append((t4 - t3) / count * 1e9)
        print("  round %d: comprehension floor %.1f ms, lookup_many %.1f ms, lookup %.1f ms"
              % (r + 1, (t1 - t0) * 1e3, (t2 - t1) * 1e3, (t3 - t2) * 1e3))
    ratio = statistics.median(ratios)
    if not ratio > 0:
        print("bench_python_library: FAILED: no figure", file=sys.stderr)
        return 1
    print("python: %d strings, lookup_many / dict comprehension floor time, median %.3f "
          "(goal <= 2)" % (count, ratio))
    print("python: lookup one at a time %.1f ns per call (a dict.get of s[:7]: %.1f ns)"
          % (statistics.median(per_call), statistics.median(floor_call)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
