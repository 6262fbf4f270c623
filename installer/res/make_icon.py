#!/usr/bin/env python3
"""Draws the installer's application icon: a blue speech bubble with three
white dots (a conversation in progress), the motif of communication aids.

Writes a Windows .ico with 16, 24, 32 and 48 pixel images as 32-bit DIBs and
a 256 pixel image as PNG. Pure Python, deterministic output:

    python3 make_icon.py odzipexewin.ico
"""
import struct
import sys
import zlib

TOP = (0x3B, 0xA0, 0xE6)     # bubble colour at the top
BOTTOM = (0x17, 0x62, 0xB0)  # ... and at the bottom
EDGE = (0x0E, 0x45, 0x80)    # a darker rim keeps the shape clear on light backgrounds
DOT = (0xFF, 0xFF, 0xFF)

BUBBLE = (0.06, 0.10, 0.94, 0.70)  # left, top, right, bottom in unit coordinates
RADIUS = 0.18
TAIL = ((0.22, 0.64), (0.46, 0.64), (0.14, 0.92))
DOTS = ((0.30, 0.40), (0.50, 0.40), (0.70, 0.40))
DOT_RADIUS = 0.075
RIM = 0.045


def in_round_rect(x, y, inset=0.0):
    left, top, right, bottom = (BUBBLE[0] + inset, BUBBLE[1] + inset,
                                BUBBLE[2] - inset, BUBBLE[3] - inset)
    r = max(RADIUS - inset, 0.0)
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + r), right - r)
    cy = min(max(y, top + r), bottom - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_tail(x, y, inset=0.0):
    (x1, y1), (x2, y2), (x3, y3) = TAIL
    def side(ax, ay, bx, by):
        return (bx - ax) * (y - ay) - (by - ay) * (x - ax)
    d1, d2, d3 = side(x1, y1, x2, y2), side(x2, y2, x3, y3), side(x3, y3, x1, y1)
    if inset == 0.0:
        return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)
    # The inner tail: the same triangle shrunk towards its centre.
    gx, gy = (x1 + x2 + x3) / 3, (y1 + y2 + y3) / 3
    k = 1.0 + inset * 5
    return in_tail(gx + (x - gx) * k, gy + (y - gy) * k)


def sample(x, y):
    """Colour and coverage (0 or 1) of one sub-pixel sample."""
    for dx, dy in DOTS:
        if (x - dx) ** 2 + (y - dy) ** 2 <= DOT_RADIUS ** 2:
            return DOT, 1
    if in_round_rect(x, y, RIM) or in_tail(x, y, RIM) and y > BUBBLE[3] - RIM - 0.01:
        t = min(max((y - BUBBLE[1]) / (TAIL[2][1] - BUBBLE[1]), 0.0), 1.0)
        return tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM)), 1
    if in_round_rect(x, y) or in_tail(x, y):
        return EDGE, 1
    return (0, 0, 0), 0


def render(size):
    """Rows of (r, g, b, a), top row first, with supersampled edges."""
    sub = 8 if size <= 48 else 3
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(sub):
                for sx in range(sub):
                    colour, covered = sample((px + (sx + 0.5) / sub) / size,
                                             (py + (sy + 0.5) / sub) / size)
                    if covered:
                        hits += 1
                        for i in range(3):
                            acc[i] += colour[i]
            if hits:
                row.append(tuple(round(c / hits) for c in acc) + (round(255 * hits / sub / sub),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def dib(rows):
    size = len(rows)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def png(rows):
    size = len(rows)
    raw = b''.join(b'\0' + bytes(v for px in row for v in px) for row in rows)
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main(path):
    images = [(s, dib(render(s))) for s in (16, 24, 32, 48)]
    images.append((256, png(render(256))))
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b''
    for size, blob in images:
        directory += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32,
                                 len(blob), offset + len(data))
        data += blob
    with open(path, 'wb') as out:
        out.write(directory + data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'odzipexewin.ico')
