#!/usr/bin/env python3
"""Times `odzip extract` against `unzip -qo` and `7z x` on two archives made
at run time: one large deflated entry set (text, executable-like and already
compressed data) and 10,000 small deflated files. Each tool extracts into a
fresh folder; the medians of several alternating runs (wall clock and CPU)
are printed with the ratio of odzip to each of the others. The first run of
each tool is checked to produce identical trees.
Goal: odzip no slower than unzip.

Usage: bench_extract.py ODZIP [RUNS]   (RUNS defaults to 5)
"""
import filecmp
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

from bench_list import timed

LARGE_MB = 192
SMALL_FILES = 10_000


def words(rng, size):
    vocab = ("page board symbol speech button grid label voice sentence communication aid "
             "user program install folder language").split()
    out = bytearray()
    while len(out) < size:
        out += rng.choice(vocab).encode() + (b"\n" if rng.random() < 0.1 else b" ")
    return bytes(out[:size])


def executable_like(rng, size):
    # Repeated instruction-like patterns with varying operands.
    out = bytearray()
    while len(out) < size:
        op = rng.choice([b"\x55\x48\x89\xe5", b"\x48\x8b\x45", b"\xe8", b"\xc3", b"\x0f\x1f\x44\x00\x00"])
        out += op + rng.getrandbits(16).to_bytes(2, "little")
    return bytes(out[:size])


def make_large(root):
    rng = random.Random(7)
    os.makedirs(root)
    chunk = 16 << 20
    for i in range(LARGE_MB // 16):
        kind = i % 3
        with open(os.path.join(root, f"part{i:02d}.bin"), "wb") as f:
            if kind == 0:
                f.write(words(rng, chunk))
            elif kind == 1:
                f.write(executable_like(rng, chunk))
            else:
                f.write(rng.randbytes(chunk // 4) + words(rng, chunk - chunk // 4))


def make_small(root):
    rng = random.Random(8)
    for i in range(SMALL_FILES):
        folder = os.path.join(root, f"dir{i // 100:03d}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"file{i:05d}.txt"), "wb") as f:
            f.write(words(rng, rng.randint(200, 4000)))


def zip_tree(root, archive):
    subprocess.run(["zip", "-q", "-r", "-6", archive, "."], cwd=root, check=True)


def same_tree(a, b):
    cmp = filecmp.dircmp(a, b)
    if cmp.left_only or cmp.right_only or cmp.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, cmp.common_files, shallow=False)
    return not mismatch and not errors and all(same_tree(os.path.join(a, d), os.path.join(b, d))
                                               for d in cmp.common_dirs)


def bench(label, archive, odzip, runs, work):
    tools = {
        "odzip extract": lambda d: [odzip, "extract", archive, d],
        "unzip -qo": lambda d: ["unzip", "-qo", archive, "-d", d],
        "7z x": lambda d: ["7z", "x", "-y", "-bd", f"-o{d}", archive],
    }
    results = {name: ([], []) for name in tools}
    first = {}
    for run in range(runs):
        for name, cmd in tools.items():  # alternate, so load on the machine hits all alike
            dest = os.path.join(work, f"out-{len(first)}-{run}")
            wall, cpu = timed(cmd(dest))
            results[name][0].append(wall)
            results[name][1].append(cpu)
            if run == 0:
                first[name] = dest
            else:
                shutil.rmtree(dest)
    reference = first["unzip -qo"]
    for name, dest in first.items():
        if not same_tree(reference, dest):
            print(f"{label}: {name} produced a different tree", file=sys.stderr)
            sys.exit(1)
    for dest in first.values():
        shutil.rmtree(dest)
    medians = {n: (statistics.median(w), statistics.median(c)) for n, (w, c) in results.items()}
    print(f"{label}  ({os.path.getsize(archive) / 1e6:.1f} MB archive, {runs} runs each)")
    for name, (wall, cpu) in medians.items():
        print(f"  {name:14s} wall {wall:7.3f} s   cpu {cpu:7.3f} s")
    ow, oc = medians["odzip extract"]
    for other in ("unzip -qo", "7z x"):
        w, c = medians[other]
        print(f"  odzip / {other:9s} wall {ow / w:.2f}   cpu {oc / c:.2f}")


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    odzip = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 5
    with tempfile.TemporaryDirectory() as work:
        large_root = os.path.join(work, "large")
        small_root = os.path.join(work, "small")
        make_large(large_root)
        make_small(small_root)
        large_zip = os.path.join(work, "large.zip")
        small_zip = os.path.join(work, "small.zip")
        zip_tree(large_root, large_zip)
        zip_tree(small_root, small_zip)
        shutil.rmtree(large_root)
        shutil.rmtree(small_root)
        bench(f"large: {LARGE_MB} MiB in {LARGE_MB // 16} entries", large_zip, odzip, runs, work)
        bench(f"small: {SMALL_FILES} files", small_zip, odzip, runs, work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
