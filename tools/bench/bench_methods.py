#!/usr/bin/env python3
"""Times `odzip test` against `7zz t` and `7z t` on archives of the bzip2,
LZMA and PPMd methods, and `odzip test` on one 10 MB entry of each of the
implode and shrink methods; reports the peak resident memory of `odzip
extract` on each archive against the model or dictionary size its entries
declare.

The corpus (about 140 MB, made at run time, the same every time): text,
executable-like code, deflated text and random bytes standing for data that
is already compressed. 7z archives it once per method. The implode and
shrink entries (10 MB of text) are made by legacy_encoders.py, since no tool
here writes those methods; `7zz t` checks them first.

Each measurement is the median of RUNS paired runs (the tools alternate, so
load on the machine hits all alike), wall clock and CPU. `odzip test` runs
as a user gets it, one job per core; `odzip -j 1` is one job.
Goals: bzip2, LZMA and PPMd at most 1.0x `7zz t`; implode and shrink at
least 100 MB/s of output; peak RSS of `odzip extract` at most the declared
size + 8 MiB.

Usage: bench_methods.py ODZIP [RUNS]   (RUNS defaults to 5)
"""
import os
import random
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

from bench import alternating_medians, executable_like, odzip_and_value, run, words
from legacy_encoders import write_archive

MiB = 1 << 20
PART = 14 * MiB


def make_corpus(root):
    rng = random.Random(140)
    os.makedirs(root)

    def put(name, data):
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)

    for i in range(4):
        text = words(rng, PART)
        put(f"text{i}.txt", text)
        put(f"text{i}.txt.deflate", zlib.compress(text, 6))
    for i in range(3):
        put(f"code{i}.bin", executable_like(rng, PART))
    for i in range(2):
        put(f"random{i}.bin", rng.randbytes(12 * MiB))


def declared_kib(archive):
    """The largest model or dictionary its entries declare, in KiB: the
    LZMA dictionary, the PPMd sub-allocator, or libbzip2's 4 bytes per byte
    of the block size; the window for implode and shrink."""
    largest = 0
    with open(archive, "rb") as f:
        blob = f.read()
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            at = info.header_offset
            name_len, extra_len = struct.unpack_from("<HH", blob, at + 26)
            data = blob[at + 30 + name_len + extra_len:]
            if info.compress_type == 14:
                size = struct.unpack_from("<I", data, 5)[0]
            elif info.compress_type == 98:
                size = (((struct.unpack_from("<H", data)[0] >> 4) & 0xFF) + 1) * MiB
            elif info.compress_type == 12 and data[:3] == b"BZh":
                size = (data[3] - ord("0")) * 100000 * 4
            elif info.compress_type in (1, 6):
                size = 64 * 1024
            else:
                size = 0
            largest = max(largest, size)
    return largest // 1024


def bench(label, archive, tools, runs, output_bytes=None):
    medians = alternating_medians(tools, runs)
    print(f"{label}  ({os.path.getsize(archive) / 1e6:.1f} MB archive, {runs} runs each)")
    for name, (wall, cpu) in medians.items():
        rate = f"   {output_bytes / wall / 1e6:6.1f} MB/s wall, {output_bytes / cpu / 1e6:6.1f} MB/s cpu" \
            if output_bytes else ""
        print(f"  {name:12s} wall {wall:7.3f} s   cpu {cpu:7.3f} s{rate}")
    ow, oc = medians["odzip test"]
    for other in tools:
        if other != "odzip test":
            w, c = medians[other]
            print(f"  odzip / {other:7s} wall {ow / w:.2f}   cpu {oc / c:.2f}")


def memory(odzip, archive, work):
    """Peak memory of one job against the size its entries declare, and of
    the default (one job per core, each with its own model)."""
    declared = declared_kib(archive)
    for jobs in ("1", None):
        dest = os.path.join(work, "extracted")
        peak = run([odzip, "extract", *(["-j", jobs] if jobs else []), archive, dest])[2]
        subprocess.run(["rm", "-rf", dest], check=True)
        if jobs:
            verdict = "ok" if peak <= declared + 8 * 1024 else "OVER"
            print(f"  odzip extract -j 1 peak RSS {peak / 1024:.1f} MiB; declared {declared / 1024:.1f} MiB"
                  f" + 8 MiB: {verdict}")
        else:
            print(f"  odzip extract (one job per core) peak RSS {peak / 1024:.1f} MiB")


def main():
    odzip, runs = odzip_and_value(__doc__, int, 5)
    with tempfile.TemporaryDirectory() as work:
        corpus = os.path.join(work, "corpus")
        make_corpus(corpus)
        total = sum(os.path.getsize(os.path.join(corpus, f)) for f in os.listdir(corpus))
        print(f"corpus: {total / 1e6:.1f} MB in {len(os.listdir(corpus))} files")
        for method in ("BZip2", "LZMA", "PPMd"):
            archive = os.path.join(work, f"{method}.zip")
            subprocess.run(["7z", "a", "-tzip", "-bd", f"-mm={method}", archive, "."], cwd=corpus, check=True,
                           stdout=subprocess.DEVNULL)
            tools = {"odzip test": [odzip, "test", archive], "odzip -j 1": [odzip, "test", "-j", "1", archive],
                     "7zz t": ["7zz", "t", archive], "7z t": ["7z", "t", archive]}
            bench(method, archive, tools, runs)
            memory(odzip, archive, work)
            os.remove(archive)

        text = words(random.Random(10), 10 * 1000 * 1000)
        for method, name in ((6, "implode"), (1, "shrink")):
            archive = os.path.join(work, f"{name}.zip")
            write_archive(archive, f"{name}.txt", text, method)
            subprocess.run(["7zz", "t", archive], check=True, stdout=subprocess.DEVNULL)
            tools = {"odzip test": [odzip, "test", archive], "7zz t": ["7zz", "t", archive]}
            bench(f"{name}: one 10 MB entry of text", archive, tools, runs, output_bytes=len(text))
            memory(odzip, archive, work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
