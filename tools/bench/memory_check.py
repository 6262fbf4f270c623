#!/usr/bin/env python3
"""Extracts a 1 GiB entry from an archive opened by path and reports the
peak resident memory of `odzip extract` (as GNU time reports it). Exits 1 when it is not below the limit or the output
differs in size. Goal: peak RSS under 16 MiB.

Usage: memory_check.py ODZIP [LIMIT_MIB]   (LIMIT_MIB defaults to 16)
"""
import os
import random
import subprocess
import sys
import tempfile

from bench import odzip_and_value, run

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
    odzip, limit_mib = odzip_and_value(__doc__, float, 16.0)
    with tempfile.TemporaryDirectory() as work:
        entry = os.path.join(work, "big.bin")
        make_entry(entry)
        archive = os.path.join(work, "big.zip")
        subprocess.run(["zip", "-q", "-1", archive, "big.bin"], cwd=work, check=True)
        os.remove(entry)
        dest = os.path.join(work, "out")
        # Exits with the tool's error text when the extraction fails.
        wall, _, peak_kib, _ = run([odzip, "extract", archive, dest])
        size = os.path.getsize(os.path.join(dest, "big.bin"))
    print(f"entry: {ENTRY_BYTES} bytes (extracted {size}), archive opened by path")
    print(f"peak RSS: {peak_kib / 1024:.1f} MiB (limit {limit_mib:.0f} MiB), wall {wall:.2f} s")
    return 0 if size == ENTRY_BYTES and peak_kib < limit_mib * 1024 else 1


if __name__ == "__main__":
    sys.exit(main())
