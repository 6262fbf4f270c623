#!/usr/bin/env python3
"""Times `odzip list` against `unzip -l` on an archive of 100,000 stored
entries and prints, for each, the median wall-clock time and the median CPU
time (user + system) of several alternating runs, and their ratios.
Goal: odzip no slower than unzip.

Usage: bench_list.py ODZIP [RUNS]   (RUNS defaults to 9)
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

ENTRIES = 100_000


def make_archive(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for i in range(ENTRIES):
            z.writestr(f"folder{i // 1000:03d}/entry{i:06d}.txt", b"x")


def timed(cmd):
    """Wall seconds and CPU seconds of one run, output discarded."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    odzip = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 9
    with tempfile.TemporaryDirectory() as work:
        archive = os.path.join(work, "many.zip")
        make_archive(archive)
        listed = subprocess.run([odzip, "list", archive], capture_output=True, check=True).stdout
        lines = listed.count(b"\n")
        if lines != ENTRIES:
            print(f"odzip listed {lines} entries, expected {ENTRIES}", file=sys.stderr)
            return 1
        tools = {"odzip list": [odzip, "list", archive], "unzip -l": ["unzip", "-l", archive]}
        results = {name: ([], []) for name in tools}
        for _ in range(runs):  # alternate, so load on the machine hits both alike
            for name, cmd in tools.items():
                wall, cpu = timed(cmd)
                results[name][0].append(wall)
                results[name][1].append(cpu)
        medians = {name: (statistics.median(w), statistics.median(c)) for name, (w, c) in results.items()}
    print(f"entries: {ENTRIES}, runs: {runs} each")
    for name, (wall, cpu) in medians.items():
        print(f"{name:11s} wall {wall * 1000:7.1f} ms   cpu {cpu * 1000:7.1f} ms   (medians)")
    (ow, oc), (uw, uc) = medians["odzip list"], medians["unzip -l"]
    print(f"ratio odzip/unzip: wall {ow / uw:.2f}, cpu {oc / uc:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
