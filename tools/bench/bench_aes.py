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
import shutil
import subprocess
import sys
import tempfile

from bench import alternating_medians, executable_like, odzip_and_value, run, words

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


def main():
    odzip, runs = odzip_and_value(__doc__, int, 5)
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
        for wrong in ([odzip, "test", "--password", "not-it", archive], ["7z", "t", "-bd", "-pnot-it", archive]):
            if run(wrong, expect=None)[3] == 0:
                sys.exit(f"a wrong password passed: {' '.join(wrong)}")
        medians = alternating_medians(tools, runs)
        print(f"archive: {size_mb:.1f} MB (AES-256, deflated), {runs} runs each")
        for name, (wall, cpu) in medians.items():
            print(f"{name:6s} wall {wall:7.3f} s  cpu {cpu:7.3f} s  {size_mb / wall:7.1f} MB/s")
        ratio_wall = medians["odzip"][0] / medians["7z"][0]
        ratio_cpu = medians["odzip"][1] / medians["7z"][1]
        print(f"odzip / 7z: wall {ratio_wall:.2f}x, cpu {ratio_cpu:.2f}x (goal: at most 1.5x)")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
