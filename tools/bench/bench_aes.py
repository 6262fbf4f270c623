#!/usr/bin/env python3
"""Times `odzip test --password` against `7z t -p` on one WinZip AES-256
archive of about 100 MB of deflated data (text, executable-like and random
parts), made at run time by 7z. The medians of several alternating runs
(wall clock and CPU) are printed with the ratio of odzip to 7z. Both tools
must report success, and a run with a wrong password must fail for both.
Goal: odzip at most 1.5 times 7z's time.

Usage: bench_aes.py ODZIP [RUNS]   (RUNS defaults to 5)
"""
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from bench import executable_like, words  # the data generators of scripts/bench.sh

TOTAL_MB = 100
PASSWORD = "bench-Pw 42"


def make_tree(root):
    """Parts chosen so that the deflated archive is about TOTAL_MB: random
    data stays at its size, text and code shrink several times."""
    rng = random.Random(11)
    os.makedirs(root)
    chunk = 16 << 20
    makers = [lambda n: rng.randbytes(n), lambda n: words(rng, n), lambda n: executable_like(rng, n)]
    for i in range(10):
        with open(os.path.join(root, f"part{i:02d}.bin"), "wb") as f:
            f.write(makers[i % 3](chunk))


def timed(cmd, expect_ok=True):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if (done.returncode == 0) != expect_ok:
        sys.exit(f"unexpected exit code {done.returncode}: {' '.join(cmd)}")
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    odzip = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    work = tempfile.mkdtemp(prefix="od-bench-aes-")
    try:
        root = os.path.join(work, "tree")
        make_tree(root)
        archive = os.path.join(work, "aes256.zip")
        subprocess.run(["7z", "a", "-tzip", "-bd", "-y", f"-p{PASSWORD}", "-mem=AES256", "-mm=Deflate",
                        "-mx=5", archive, "."], cwd=root, check=True, stdout=subprocess.DEVNULL)
        size_mb = os.path.getsize(archive) / 1e6
        tools = {
            "odzip": [odzip, "test", "--password", PASSWORD, archive],
            "7z": ["7z", "t", "-bd", f"-p{PASSWORD}", archive],
        }
        timed([odzip, "test", "--password", "not-it", archive], expect_ok=False)
        timed(["7z", "t", "-bd", "-pnot-it", archive], expect_ok=False)
        times = {name: [] for name in tools}
        for _ in range(runs):
            for name, cmd in tools.items():
                times[name].append(timed(cmd))
        print(f"archive: {size_mb:.1f} MB (AES-256, deflated), {runs} runs each")
        medians = {}
        for name, samples in times.items():
            wall = statistics.median(s[0] for s in samples)
            cpu = statistics.median(s[1] for s in samples)
            medians[name] = (wall, cpu)
            print(f"{name:6s} wall {wall:7.3f} s  cpu {cpu:7.3f} s  {size_mb / wall:7.1f} MB/s")
        ratio_wall = medians["odzip"][0] / medians["7z"][0]
        ratio_cpu = medians["odzip"][1] / medians["7z"][1]
        print(f"odzip / 7z: wall {ratio_wall:.2f}x, cpu {ratio_cpu:.2f}x (goal: at most 1.5x)")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
