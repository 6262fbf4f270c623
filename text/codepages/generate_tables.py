#!/usr/bin/env python3
"""Generates the code page tables from Python's codecs.

Writes four files:
  text/codepage_tables.cpp           the single-byte tables the converter uses
  text/codepage_expected.inc         each single-byte page's full decoding,
                                     spelled out as UTF-8 text, for
                                     codepage_tables_test.cpp
  text/double_byte_tables.cpp        the double-byte tables (932, 949)
  text/double_byte_expected.inc      every row of each double-byte page and
                                     its encodings, spelled out for
                                     double_byte_codepage_test.cpp

Usage:  generate_tables.py [--check]
With --check nothing is written; the exit status says whether the committed
files match what this script would write.

Policy for bytes a page leaves undefined (the codecs reject them):
  * 0x80-0x9F in the Windows 125x pages decode to the C1 control of the same
    value, as the system's own converter does; they encode back to the byte.
  * every other undefined byte or byte pair decodes to U+FFFD and sets the
    converter's error flag; nothing encodes to it.
Code points a single-byte page cannot hold encode to '?' (no best-fit
substitutes). A double-byte page encodes exactly as its codec does, which for
932 includes the codec's choice among duplicate codes (NEC row 13 and the
NEC-selected rows before the IBM rows) and six one-way mappings (U+00A2,
U+00A3, U+00AC, U+2016, U+2212, U+301C).

Mac Arabic (10004) repeats ASCII punctuation in its upper half as
right-to-left forms. Those bytes are folded onto their ASCII bytes by a pass
before the table (kMacArabicFold), so the table itself stays one byte per
code point and encodes ASCII as ASCII.
"""

import codecs
import os
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT_DIR = os.path.dirname(HERE)
TABLES_CPP = os.path.join(TEXT_DIR, "codepage_tables.cpp")
EXPECTED_INC = os.path.join(TEXT_DIR, "codepage_expected.inc")
DOUBLE_CPP = os.path.join(TEXT_DIR, "double_byte_tables.cpp")
DOUBLE_INC = os.path.join(TEXT_DIR, "double_byte_expected.inc")

REPLACEMENT = 0xFFFD
LEAD_BYTE = 0xFFFF  # marks a lead byte in a double-byte page's byte table

# Windows code page number -> Python codec name.
PAGES = [
    (37, "cp037"),
    (437, "cp437"),
    (850, "cp850"),
    (1250, "cp1250"),
    (1251, "cp1251"),
    (1252, "cp1252"),
    (1253, "cp1253"),
    (1254, "cp1254"),
    (1255, "cp1255"),
    (1256, "cp1256"),
    (1257, "cp1257"),
    (1258, "cp1258"),
    (10004, "mac_arabic"),
    (20127, "ascii"),
    (28591, "iso8859_1"),
    (28592, "iso8859_2"),
    (28593, "iso8859_3"),
    (28594, "iso8859_4"),
    (28595, "iso8859_5"),
    (28596, "iso8859_6"),
    (28597, "iso8859_7"),
    (28598, "iso8859_8"),
    (28599, "iso8859_9"),
    (28600, "iso8859_10"),
    (28601, "iso8859_11"),
    (28603, "iso8859_13"),
    (28604, "iso8859_14"),
    (28605, "iso8859_15"),
]

# Pages whose upper-half copies of ASCII are folded by a pass: page -> name
# of the generated fold table.
FOLDED_PAGES = {10004: "kMacArabicFold"}

# Double-byte pages: (page, codec, lead byte ranges, trail byte range). Every
# byte in a lead range starts a pair, even where the page maps nothing
# behind it; the rows cover the trail range.
DOUBLE_BYTE_PAGES = [
    (932, "cp932", [(0x81, 0x9F), (0xE0, 0xFC)], (0x40, 0xFC)),
    (949, "cp949", [(0x81, 0xFE)], (0x41, 0xFE)),
]

# The encoding table is two-level: the code point's high bits pick a block
# of 1 << ENCODE_BLOCK_BITS codes.
ENCODE_BLOCK_BITS = 6


def is_windows_page(code_page):
    return 1250 <= code_page <= 1258


def decode_byte(code_page, codec, b):
    """The code point byte b stands for, under the policy above."""
    try:
        text = bytes([b]).decode(codec)
    except UnicodeDecodeError:
        if is_windows_page(code_page) and 0x80 <= b <= 0x9F:
            return b
        return REPLACEMENT
    assert len(text) == 1, (code_page, b, text)
    return ord(text)


def page_map(code_page, codec):
    """(first byte of the table, code point of every byte as the table holds
    it, sorted (code point, byte) pairs of the reverse map, fold list)."""
    points = [decode_byte(code_page, codec, b) for b in range(256)]
    first = 0x80 if all(points[b] == b for b in range(0x80)) else 0
    fold = [0] * 128
    if code_page in FOLDED_PAGES:
        assert first == 0x80
        for b in range(0x80, 0x100):
            if points[b] < 0x80:
                fold[b - 0x80] = points[b]
                points[b] = REPLACEMENT
    defined = [(cp, b) for b, cp in enumerate(points) if b >= first and cp != REPLACEMENT]
    keys = [cp for cp, _ in defined]
    assert len(set(keys)) == len(keys), f"{code_page}: two bytes share a code point"
    assert all(cp >= first for cp in keys), f"{code_page}: upper byte maps into the identity range"
    assert all(cp <= 0xFFFF for cp in keys), f"{code_page}: code point outside the BMP"
    return first, points, sorted(defined), fold


def c_array(type_name, name, values, per_line, fmt):
    lines = [f"const {type_name} {name}[{len(values)}] = {{"]
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(fmt(v) for v in values[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def hex4(v):
    return f"0x{v:04X}"


def hex2(v):
    return f"0x{v:02X}"


def tables_cpp():
    out = [
        "// Generated by text/codepages/generate_tables.py from Python's codecs. Do not edit.",
        "// Per page: the code points of the bytes from firstByte up (0xFFFD where the",
        "// page defines nothing), and the reverse map sorted by code point.",
        '#include "text/single_byte_codepage.h"',
        "",
        "namespace od::codepage {",
        "namespace {",
        "",
    ]
    entries = []
    folds = []
    for code_page, codec in PAGES:
        first, points, defined, fold = page_map(code_page, codec)
        out.append(c_array("char16_t", f"kToUnicode{code_page}", points[first:], 8, hex4))
        out.append(c_array("char16_t", f"kFromUnicodeKeys{code_page}", [cp for cp, _ in defined], 8, hex4))
        out.append(c_array("std::uint8_t", f"kFromUnicodeBytes{code_page}", [b for _, b in defined], 12, hex2))
        out.append("")
        entries.append(f"    {{{code_page}, 0x{first:02X}, {len(defined)}, kToUnicode{code_page}, "
                       f"kFromUnicodeKeys{code_page}, kFromUnicodeBytes{code_page}}},")
        if code_page in FOLDED_PAGES:
            folds.append(c_array("std::uint8_t", FOLDED_PAGES[code_page], fold, 12, hex2))
    out += [
        "}  // namespace",
        "",
        "// Sorted by code page number.",
        f"const SingleByteTable kSingleByteTables[{len(entries)}] = {{",
        *entries,
        "};",
        f"const std::size_t kSingleByteTableCount = {len(entries)};",
        "",
        "// The ASCII byte each upper-half byte folds onto, or 0.",
        *folds,
        "",
        "}  // namespace od::codepage",
        "",
    ]
    return "\n".join(out)


def literal_char(cp):
    """One code point inside a C++ string literal: the character itself
    where it prints left to right, else a universal character name."""
    ch = chr(cp)
    printable = unicodedata.category(ch)[0] in "LNPS"
    left_to_right = unicodedata.bidirectional(ch) in ("L", "EN", "ES", "ET", "CS", "ON")
    if cp >= 0x80 and printable and left_to_right and cp != REPLACEMENT:
        return ch
    if 0x20 <= cp < 0x7F and ch not in '"\\?':
        return ch
    return f"\\u{cp:04X}"


def string_lines(points, per_line, indent="    "):
    pieces = [literal_char(cp) for cp in points]
    # Split after whole characters so no escape is cut.
    return [f'{indent}"{"".join(pieces[i:i + per_line])}"' for i in range(0, len(pieces), per_line)]


def expected_inc():
    out = [
        "// Generated by text/codepages/generate_tables.py from Python's codecs. Do not edit.",
        "// Each page's decoding of the bytes 0x80-0xFF as UTF-8 text (and of 0x01-0x7F",
        "// where the page redefines them), spelled out independently of the tables;",
        "// U+FFFD marks a byte the page leaves undefined.",
        "",
    ]
    for code_page, codec in PAGES:
        decoded = [decode_byte(code_page, codec, b) for b in range(256)]
        if any(decoded[b] != b for b in range(0x80)):
            out.append(f"{{{code_page}, \"{codecs.lookup(codec).name}\",")
            # From 0x01: a zero byte would end the string.
            lines = string_lines(decoded[1:0x80], 32)
            out += lines[:-1]
            out.append(lines[-1] + ",")
        else:
            out.append(f"{{{code_page}, \"{codecs.lookup(codec).name}\", nullptr,")
        lines = string_lines(decoded[0x80:], 32)
        out += lines[:-1]
        out.append(lines[-1] + "},")
    return "\n".join(out) + "\n"


# ---- double-byte pages ----

def lead_bytes(ranges):
    return [b for lo, hi in ranges for b in range(lo, hi + 1)]


def double_byte_map(code_page, codec, ranges, trails):
    """(code point of each single byte with LEAD_BYTE marks, {lead: row of
    code points over the trail range}, {code point: code} as the codec
    encodes every character it decodes, plus its one-way mappings)."""
    leads = lead_bytes(ranges)
    singles = []
    for b in range(256):
        if b in leads:
            singles.append(LEAD_BYTE)
            continue
        try:
            text = bytes([b]).decode(codec)
            assert len(text) == 1
            singles.append(ord(text))
        except UnicodeDecodeError:
            singles.append(REPLACEMENT)
    assert all(singles[b] == b for b in range(0x80)), f"{code_page}: ASCII is not its own"
    rows = {}
    for lead in leads:
        row = []
        for trail in range(trails[0], trails[1] + 1):
            try:
                text = bytes([lead, trail]).decode(codec)
            except UnicodeDecodeError:
                row.append(REPLACEMENT)
                continue
            # A pair the codec reads as two characters is not a pair.
            row.append(ord(text) if len(text) == 1 else REPLACEMENT)
        rows[lead] = row
    # Nothing decodes outside the lead and trail ranges.
    for lead in range(0x80, 0x100):
        for trail in range(0x100):
            if lead in leads and trails[0] <= trail <= trails[1]:
                continue
            try:
                text = bytes([lead, trail]).decode(codec)
            except UnicodeDecodeError:
                continue
            assert len(text) == 2, f"{code_page}: pair {lead:02X}{trail:02X} outside the ranges"

    decodable = {cp for cp in singles if cp not in (LEAD_BYTE, REPLACEMENT)}
    for row in rows.values():
        decodable.update(cp for cp in row if cp != REPLACEMENT)
    assert LEAD_BYTE not in decodable and REPLACEMENT not in decodable
    encode = {}
    for cp in range(0x80, 0x10000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        try:
            code = chr(cp).encode(codec)
        except UnicodeEncodeError:
            assert cp not in decodable, f"{code_page}: U+{cp:04X} decodes but does not encode"
            continue
        assert len(code) in (1, 2)
        value = code[0] if len(code) == 1 else (code[0] << 8) | code[1]
        back = chr(cp) if len(code) == 1 else None
        if len(code) == 2:
            back = chr(rows[code[0]][code[1] - trails[0]])
        else:
            assert value >= 0x80 and singles[value] not in (LEAD_BYTE, REPLACEMENT)
            back = chr(singles[value])
        # A character the codec decodes encodes to a code that decodes to it.
        assert cp not in decodable or back == chr(cp), f"{code_page}: U+{cp:04X}"
        encode[cp] = value
    return singles, rows, encode


def two_level(encode):
    """(index of block numbers by code point >> ENCODE_BLOCK_BITS, blocks),
    with block 0 the empty one and equal blocks shared."""
    size = 1 << ENCODE_BLOCK_BITS
    blocks = [tuple([0] * size)]
    numbers = {blocks[0]: 0}
    index = []
    for high in range(0x10000 >> ENCODE_BLOCK_BITS):
        block = tuple(encode.get((high << ENCODE_BLOCK_BITS) + i, 0) for i in range(size))
        if block not in numbers:
            numbers[block] = len(blocks)
            blocks.append(block)
        index.append(numbers[block])
    flat = [v for block in blocks for v in block]
    assert len(flat) <= 0x10000
    return index, flat


def halfwidth_kana_codes():
    """The 932 code of the full-width form of each half-width katakana
    U+FF61-U+FF9F, for ISO-2022-JP text that may not hold half-width kana.
    The sound marks become the spacing marks of JIS X 0208."""
    spacing = {0x3099: 0x309B, 0x309A: 0x309C}
    codes = []
    for cp in range(0xFF61, 0xFFA0):
        full = unicodedata.normalize("NFKC", chr(cp))
        assert len(full) == 1
        full = chr(spacing.get(ord(full), ord(full)))
        code = full.encode("cp932")
        assert len(code) == 2
        codes.append((code[0] << 8) | code[1])
    return codes


def double_cpp():
    out = [
        "// Generated by text/codepages/generate_tables.py from Python's codecs. Do not edit.",
        "// Per page: the code point of each single byte (kLeadByte for a lead byte),",
        "// the rows of code points behind each lead byte over the trail range",
        "// (0xFFFD where the page defines nothing; rowStart 0 is an empty row), and",
        "// the codes by code point in blocks of 1 << kEncodeBlockBits (0: none).",
        '#include "text/double_byte_codepage.h"',
        "",
        "namespace od::codepage {",
        "",
        f"static_assert(kEncodeBlockBits == {ENCODE_BLOCK_BITS});",
        "",
        "namespace {",
        "",
    ]
    entries = []
    for code_page, codec, ranges, trails in DOUBLE_BYTE_PAGES:
        singles, rows, encode = double_byte_map(code_page, codec, ranges, trails)
        span = trails[1] - trails[0] + 1
        empty = [REPLACEMENT] * span
        flat_rows = list(empty)
        row_start = [0] * 256
        for lead in lead_bytes(ranges):
            if rows[lead] != empty:
                row_start[lead] = len(flat_rows)
                flat_rows += rows[lead]
        assert len(flat_rows) <= 0x10000
        index, blocks = two_level(encode)
        out.append(c_array("char16_t", f"kSingleBytes{code_page}", singles, 12, hex4))
        out.append(c_array("std::uint16_t", f"kRowStart{code_page}", row_start, 12, hex4))
        out.append(c_array("char16_t", f"kRows{code_page}", flat_rows, 12, hex4))
        out.append(c_array("std::uint16_t", f"kEncodeIndex{code_page}", index, 12, hex4))
        out.append(c_array("std::uint16_t", f"kEncodeBlocks{code_page}", blocks, 12, hex4))
        out.append("")
        entries.append(f"    {{{code_page}, 0x{trails[0]:02X}, 0x{trails[1]:02X}, kSingleBytes{code_page}, "
                       f"kRowStart{code_page}, kRows{code_page}, kEncodeIndex{code_page}, "
                       f"kEncodeBlocks{code_page}}},")
    out += [
        "}  // namespace",
        "",
        "// Sorted by code page number.",
        f"const DoubleByteTable kDoubleByteTables[{len(entries)}] = {{",
        *entries,
        "};",
        f"const std::size_t kDoubleByteTableCount = {len(entries)};",
        "",
        "// The 932 code of the full-width form of each half-width katakana",
        "// U+FF61-U+FF9F (932 bytes 0xA1-0xDF).",
        c_array("std::uint16_t", "kHalfwidthKanaFullwidth932", halfwidth_kana_codes(), 12, hex4),
        "",
        "}  // namespace od::codepage",
        "",
    ]
    return "\n".join(out)


def double_inc():
    out = [
        "// Generated by text/codepages/generate_tables.py from Python's codecs. Do not edit.",
        "// For double_byte_codepage_test.cpp, spelled out independently of the tables:",
        "// each page's single bytes 0x80-0xFF (U+FFFD for lead bytes and undefined",
        "// bytes), each lead byte's row over the trail range (U+FFFD where",
        "// undefined), and the code points whose encoding is not the pair or byte",
        "// they were read from (a duplicate's preferred code, or a one-way mapping).",
        "",
        "const ExpectedSingles kExpectedSingles[] = {",
    ]
    data = []
    for code_page, codec, ranges, trails in DOUBLE_BYTE_PAGES:
        singles, rows, encode = double_byte_map(code_page, codec, ranges, trails)
        data.append((code_page, codec, ranges, trails, singles, rows, encode))
        shown = [REPLACEMENT if cp == LEAD_BYTE else cp for cp in singles[0x80:]]
        out.append(f"    {{{code_page},")
        lines = string_lines(shown, 32, "        ")
        out += lines[:-1]
        out.append(lines[-1] + "},")
    out += ["};", "", "const ExpectedRow kExpectedRows[] = {"]
    for code_page, codec, ranges, trails, singles, rows, encode in data:
        for lead in lead_bytes(ranges):
            out.append(f"    {{{code_page}, 0x{lead:02X}, 0x{trails[0]:02X},")
            lines = string_lines(rows[lead], 48, "        ")
            out += lines[:-1]
            out.append(lines[-1] + "},")
    out += ["};", "", "const ExpectedEncoding kExpectedEncodings[] = {"]
    for code_page, codec, ranges, trails, singles, rows, encode in data:
        source = {}
        for b in range(0x80, 0x100):
            if singles[b] not in (LEAD_BYTE, REPLACEMENT):
                source.setdefault(singles[b], []).append(b)
        for lead, row in rows.items():
            for i, cp in enumerate(row):
                if cp != REPLACEMENT:
                    source.setdefault(cp, []).append((lead << 8) | (trails[0] + i))
        odd = [(cp, code) for cp, code in sorted(encode.items()) if source.get(cp) != [code]]
        for i in range(0, len(odd), 6):
            out.append("    " + " ".join(f"{{{code_page}, 0x{cp:04X}, 0x{code:04X}}},"
                                         for cp, code in odd[i:i + 6]))
    out += ["};", ""]
    return "\n".join(out)


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    outputs = ((TABLES_CPP, tables_cpp), (EXPECTED_INC, expected_inc), (DOUBLE_CPP, double_cpp),
               (DOUBLE_INC, double_inc))
    for path, make in outputs:
        text = make()
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if old == text:
            continue
        stale.append(os.path.relpath(path, TEXT_DIR))
        if not check:
            with open(path, "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
    if check and stale:
        print("out of date: " + ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
