#!/usr/bin/env python3
"""Writes the small seed executables of the exe_resource fuzz target into
fuzz/corpus/exe_resource/: PE32 and PE32+ images with a three-level resource
tree (an icon, a dialog and the package resource), one whose resource
section is followed by another section, and one without resources.

Usage: make_exe_resource_seeds.py [OUTPUT_DIR]
"""
import os
import struct
import sys


def resource_section(rva, pe64_tag):
    """Root -> types 3, 5, 10 -> one name each -> one language each."""
    leaves = [
        (3, None, 1, b"icon"),
        (5, None, 102, b"dialog"),
        (10, "OD_embedded_ZIP", 0, b"PK\x05\x06" + bytes(18) + pe64_tag),
    ]
    out = bytearray()

    def table(entries):
        at = len(out)
        named = sum(1 for e in entries if e[0])
        out.extend(struct.pack("<IIHHHH", 0, 0, 4, 0, named, len(entries) - named))
        out.extend(bytes(8 * len(entries)))
        return at

    root = table([(False,)] * len(leaves))
    fixups = []
    for i, (type_id, name, lang, data) in enumerate(leaves):
        name_dir = table([(name is not None,)])
        lang_dir = table([(False,)])
        struct.pack_into("<II", out, root + 16 + 8 * i, type_id, 0x80000000 | name_dir)
        if name is None:
            struct.pack_into("<II", out, name_dir + 16, lang, 0x80000000 | lang_dir)
        else:
            fixups.append((name_dir + 16, name))
            struct.pack_into("<I", out, name_dir + 20, 0x80000000 | lang_dir)
        entry = len(out)
        out.extend(struct.pack("<IIII", rva + entry + 16, len(data), 0, 0))
        out.extend(data + bytes(-len(data) % 4))
        struct.pack_into("<II", out, lang_dir + 16, lang, entry)
    for at, name in fixups:
        struct.pack_into("<I", out, at, 0x80000000 | len(out))
        out.extend(struct.pack("<H", len(name)) + name.encode("utf-16-le"))
    return bytes(out)


def image(pe64=False, with_resources=True, reloc_after=False):
    sections = [(b".text", 0x1000, b"\xc3" * 16, 0x60000020)]
    if with_resources:
        sections.append((b".rsrc", 0x2000, resource_section(0x2000, b"64" if pe64 else b"32"), 0x40000040))
    if reloc_after:
        sections.append((b".reloc", 0x3000, b"\x11" * 16, 0x42000040))
    opt_size = 240 if pe64 else 224
    headers = bytearray(0x200)
    headers[0:2] = b"MZ"
    struct.pack_into("<I", headers, 60, 0x40)
    headers[0x40:0x44] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", headers, 0x44, 0x8664 if pe64 else 0x14C, len(sections), 0, 0, 0, opt_size,
                     0x22 if pe64 else 0x102)
    opt = 0x58
    struct.pack_into("<H", headers, opt, 0x20B if pe64 else 0x10B)
    struct.pack_into("<I", headers, opt + 16, 0x1000)
    struct.pack_into("<II", headers, opt + 32, 0x1000, 0x200)
    struct.pack_into("<HH", headers, opt + 40, 4, 0)
    struct.pack_into("<HH", headers, opt + 48, 4, 0)
    struct.pack_into("<II", headers, opt + 56, 0x1000 * (len(sections) + 1), 0x200)
    struct.pack_into("<H", headers, opt + 68, 2)
    dirs = opt + (112 if pe64 else 96)
    struct.pack_into("<I", headers, dirs - 4, 16)
    table = opt + opt_size
    raw = 0x200
    body = bytearray()
    for i, (name, va, data, flags) in enumerate(sections):
        size = len(data) + (-len(data) % 0x200)
        struct.pack_into("<8sIIIIIIHHI", headers, table + 40 * i, name, len(data), va, size, raw, 0, 0, 0, 0, flags)
        if name == b".rsrc":
            struct.pack_into("<II", headers, dirs + 16, va, len(data))
        body.extend(data + bytes(size - len(data)))
        raw += size
    return bytes(headers + body)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "exe_resource")
    os.makedirs(out, exist_ok=True)
    seeds = {
        "pe32-package.exe": image(),
        "pe32plus-package.exe": image(pe64=True),
        "pe32-reloc-after.exe": image(reloc_after=True),
        "pe32-no-resources.exe": image(with_resources=False),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
