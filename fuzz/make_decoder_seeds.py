#!/usr/bin/env python3
"""Writes the seeds of the decoders fuzz target into fuzz/corpus/decoders/:
small bzip2 and LZMA streams made with python's own modules, and the PPMd,
implode and shrink streams of the shared legacy archives. Each seed starts
with the target's 5-byte prefix (decoder and options, declared size, piece
size).

Usage: make_decoder_seeds.py SHARED_FIXTURES_DIR [OUTPUT_DIR]
"""
import bz2
import lzma
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testsupport"))
from make_fixtures import raw_entries, sample_text  # noqa: E402

BZIP2, LZMA, PPMD, IMPLODE, SHRINK = 0, 1, 2, 3, 4
OPTION_A = 0x08  # LZMA: end mark; implode: 8 KiB dictionary
OPTION_B = 0x10  # implode: literal tree


def seed(choice, declared, stream, piece=0):
    return bytes([choice]) + struct.pack("<I", declared)[:3] + bytes([piece]) + stream


def lzma_entry_stream(data):
    """An archive entry's LZMA stream: version, properties size, properties,
    then the range-coded data closing with the end mark."""
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16}]
    props = lzma._encode_filter_properties(filters[0])
    return bytes([16, 2]) + struct.pack("<H", len(props)) + props + \
        lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters)


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    shared = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) == 3 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                              "corpus", "decoders")
    os.makedirs(out, exist_ok=True)
    text = sample_text(3000, seed=21)
    seeds = {
        "bzip2-text": seed(BZIP2, len(text), bz2.compress(text)),
        "lzma-text-with-mark": seed(LZMA | OPTION_A, len(text), lzma_entry_stream(text), piece=7),
    }
    for archive, name, choice in (("legacy/ppmd-small.zip", "ppmd-small", PPMD),
                                  ("legacy/implode-4k-2trees.zip", "implode-4k-2trees", IMPLODE),
                                  ("legacy/implode-8k-3trees.zip", "implode-8k-3trees",
                                   IMPLODE | OPTION_A | OPTION_B),
                                  ("legacy/shrink.zip", "shrink", SHRINK)):
        _, _, _, size, _, data = next(raw_entries(os.path.join(shared, archive)))
        seeds[name] = seed(choice, size, data)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
