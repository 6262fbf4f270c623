#!/usr/bin/env python3
"""Extracts a 1 GiB entry from an archive opened by path and reports the
peak resident memory of `odzip extract` (the "Maximum resident set size" of
/usr/bin/time -v). Exits 1 when it is not below the limit or the output
differs in size. Goal: peak RSS under 16 MiB.

Usage: memory_check.py ODZIP [LIMIT_MIB]   (LIMIT_MIB defaults to 16)
"""
import os
import random
import re
import subprocess
import sys
import tempfile

ENTRY_BYTES = 1 << 30


def make_entry(path):
    # 1 MiB blocks of text with a changing prefix: compresses like real text,
    # without taking long to write or deflate.
    rng = random.Random(3)
    vocab = b"page board symbol speech button grid label voice sentence user program".split()
    block = b" ".join(rng.choice(vocab) for _ in range(200000))[: 1 << 20]
    with open(path, "wb") as f:
        for i in range(ENTRY_BYTES >> 20):
            f.write(b"%08d" % i + block[8:])


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    odzip = os.path.abspath(sys.argv[1])
    limit_mib = float(sys.argv[2]) if len(sys.argv) == 3 else 16.0
    with tempfile.TemporaryDirectory() as work:
        entry = os.path.join(work, "big.bin")
        make_entry(entry)
        archive = os.path.join(work, "big.zip")
        subprocess.run(["zip", "-q", "-1", archive, "big.bin"], cwd=work, check=True)
        os.remove(entry)
        dest = os.path.join(work, "out")
        run = subprocess.run(["/usr/bin/time", "-v", odzip, "extract", archive, dest],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if run.returncode != 0:
            print(run.stderr, file=sys.stderr)
            return 1
        peak_kib = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1))
        size = os.path.getsize(os.path.join(dest, "big.bin"))
        wall = re.search(r"Elapsed \(wall clock\) time.*: (\S+)", run.stderr).group(1)
    print(f"entry: {ENTRY_BYTES} bytes (extracted {size}), archive opened by path")
    print(f"peak RSS: {peak_kib / 1024:.1f} MiB (limit {limit_mib:.0f} MiB), wall {wall}")
    return 0 if size == ENTRY_BYTES and peak_kib < limit_mib * 1024 else 1


if __name__ == "__main__":
    sys.exit(main())
