#!/usr/bin/env python3
"""Plain encoders for the shrink (1) and implode (6) methods, after PKWARE's
ZIP application note, and a writer of one-entry archives with them. No tool
on the machine writes these methods; the benchmark of their decoders makes
its large entries with these.

- shrink: LZW with codes of 9 to 13 bits; the code size grows (control code
  256, then 1) just before a code that needs more bits is written, and a
  full dictionary is partly cleared (256, then 2), as the decoder expects.
- implode: 8 KiB dictionary and three Shannon-Fano trees in which every
  symbol of a tree has a code of the same length (8 bits for literals, 6 for
  lengths and distances): complete, valid trees, though not the best ones.
  Matches are found greedily through a table of 3-byte prefixes.
"""
import struct
import zlib


class BitWriter:
    """Fields least significant bit first; codes most significant bit first."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def bits(self, value, n):
        self.acc |= value << self.count
        self.count += n
        while self.count >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.count -= 8

    def code(self, value, n):
        reversed_value = int(format(value, f"0{n}b")[::-1], 2)
        self.bits(reversed_value, n)

    def finish(self):
        if self.count:
            self.out.append(self.acc & 0xFF)
        return bytes(self.out)


CONTROL, FIRST_FREE, MAX_CODE_SIZE = 256, 257, 13


def shrink(data):
    w = BitWriter()
    if not data:
        return w.finish()
    table = {}  # (prefix code, byte) -> code
    prefix_of = {}  # code -> prefix code, for partial clearing
    free = list(range(FIRST_FREE, 1 << MAX_CODE_SIZE))
    free_at = 0
    size = 9

    def emit(code):
        nonlocal size
        while code >= (1 << size):
            w.bits(CONTROL, size)
            w.bits(1, size)
            size += 1
        w.bits(code, size)

    current = data[0]
    for byte in data[1:]:
        found = table.get((current, byte))
        if found is not None:
            current = found
            continue
        emit(current)
        if free_at == len(free):
            # Free the codes that are no other code's prefix.
            used_as_prefix = set(prefix_of.values())
            cleared = [c for c in prefix_of if c not in used_as_prefix]
            for c in cleared:
                del prefix_of[c]
            table = {key: c for key, c in table.items() if c in prefix_of}
            free = sorted(set(range(FIRST_FREE, 1 << MAX_CODE_SIZE)) - set(prefix_of))
            free_at = 0
            w.bits(CONTROL, size)
            w.bits(2, size)
        if free_at < len(free):
            new = free[free_at]
            free_at += 1
            table[(current, byte)] = new
            prefix_of[new] = current
        current = byte
    emit(current)
    return w.finish()


def implode(data):
    """8 KiB dictionary, three trees (general-purpose flags 2 and 4)."""
    w = BitWriter()
    for count, length in ((256, 8), (64, 6), (64, 6)):  # literal, length, distance trees
        w.bits(count // 16 - 1, 8)
        for _ in range(count // 16):
            w.bits(0xF0 | (length - 1), 8)
    low_bits, minimum, max_distance = 7, 3, 8192
    longest = 63 + 255 + minimum
    last = {}
    i, n = 0, len(data)
    while i < n:
        length = 0
        if i + minimum <= n:
            key = data[i:i + 3]
            j = last.get(key)
            last[key] = i
            if j is not None and i - j <= max_distance:
                limit = min(longest, n - i)
                while length < limit and data[j + length] == data[i + length]:
                    length += 1
        if length >= minimum:
            d = i - j - 1
            w.bits(0, 1)
            w.bits(d & ((1 << low_bits) - 1), low_bits)
            w.code(63 - (d >> low_bits), 6)  # equal lengths: symbol s has code count - 1 - s
            extra = length - minimum
            if extra >= 63:
                w.code(0, 6)
                w.bits(extra - 63, 8)
            else:
                w.code(63 - extra, 6)
            i += length
        else:
            w.bits(1, 1)
            w.code(255 - data[i], 8)
            i += 1
    return w.finish()


def write_archive(path, name, data, method):
    """One entry stored with method 1 (shrink) or 6 (implode)."""
    stream = shrink(data) if method == 1 else implode(data)
    flags = 0 if method == 1 else 0x0006
    crc = zlib.crc32(data)
    encoded = name.encode("ascii")
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, flags, method, 0, 0x5021, crc, len(stream), len(data),
                        len(encoded), 0) + encoded
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 10, 10, flags, method, 0, 0x5021, crc, len(stream),
                          len(data), len(encoded), 0, 0, 0, 0, 0, 0) + encoded
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local) + len(stream), 0)
    with open(path, "wb") as f:
        f.write(local + stream + central + end)
    return len(stream)
