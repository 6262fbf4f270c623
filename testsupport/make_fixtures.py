#!/usr/bin/env python3
"""Makes the test archives with real tools (Info-ZIP zip, 7z, python's
zipfile) into a folder of the build tree. Every fixture is deterministic in
content; the tools' own time stamps may differ between runs, which the tests
do not depend on.

Usage: make_fixtures.py OUTPUT_DIR [SHARED_FIXTURES_DIR]

With the shared fixtures' folder, the raw streams of their legacy archives
are written beside those of the archives made here (raw/).

Fixtures are grouped by the function that makes them; each function receives
a Maker and writes files under the output folder. Add new fixtures as new
functions decorated with @fixture.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

FIXTURES = []


def fixture(func):
    FIXTURES.append(func)
    return func


class Maker:
    def __init__(self, out_dir, shared_dir=None):
        self.out = out_dir
        self.shared = shared_dir
        self.work = tempfile.mkdtemp(prefix="od-fixtures-")

    def path(self, name):
        p = os.path.join(self.out, name)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        return p

    def tree(self, name, files):
        """Writes {relative path: bytes} under a fresh folder; returns it."""
        root = os.path.join(self.work, name)
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(root)
        for rel, data in files.items():
            p = os.path.join(root, rel)
            if rel.endswith("/"):
                os.makedirs(p, exist_ok=True)
                continue
            os.makedirs(os.path.dirname(p), exist_ok=True)
            with open(p, "wb") as f:
                f.write(data)
        return root

    def run(self, args, cwd, stdin=None):
        subprocess.run(args, cwd=cwd, input=stdin, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def zip(self, archive, root, options=(), members=(".",), stdin=None):
        target = self.path(archive)
        if os.path.exists(target):
            os.remove(target)
        self.run(["zip", "-q", "-X", "-r", *options, target, *members], cwd=root, stdin=stdin)
        return target

    def sevenzip(self, archive, root, options=(), members=(".",)):
        target = self.path(archive)
        if os.path.exists(target):
            os.remove(target)
        self.run(["7z", "a", "-tzip", "-bd", "-y", *options, target, *members], cwd=root)
        return target

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)


def sample_text(size, seed=1):
    rng = random.Random(seed)
    words = ("alpha beta gamma delta communication aid page board symbol "
             "speech button grid label voice sentence").split()
    out = []
    total = 0
    while total < size:
        w = rng.choice(words)
        out.append(w)
        total += len(w) + 1
    return (" ".join(out))[:size].encode("ascii")


def sample_binary(size, seed=2):
    rng = random.Random(seed)
    return bytes(rng.getrandbits(8) for _ in range(size))


def basic_files():
    return {
        "readme.txt": sample_text(5000),
        "data/random.bin": sample_binary(70000),
        "data/zeros.bin": bytes(100000),
        "data/empty.txt": b"",
        "data/sub/": b"",
    }


@fixture
def info_zip_basic(m):
    root = m.tree("basic", basic_files())
    for level in range(10):
        m.zip(f"zip/basic-level{level}.zip", root, [f"-{level}"])


@fixture
def python_basic(m):
    target = m.path("python/basic.zip")
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
        for rel, data in basic_files().items():
            if rel.endswith("/"):
                z.writestr(zipfile.ZipInfo(rel), b"")
            else:
                z.writestr(rel, data)


# A tiny Windows program with the installer stub's kinds of resources
# (dialog 102, group icon 130, version, manifest, a raw-data resource named
# by windres, which stores names in upper case), made by the mingw-w64
# compiler and windres. Run, it exits 0 when the system finds those
# resources in its own file, and with the argument "package" also requires
# a raw-data resource named exactly "OD_embedded_ZIP".
STUB_C = r"""
#include <windows.h>
#include <string.h>
static BOOL CALLBACK onName(HMODULE m, LPCWSTR type, LPWSTR name, LONG_PTR found) {
    (void)m; (void)type;
    if (!IS_INTRESOURCE(name) && wcscmp(name, L"OD_embedded_ZIP") == 0) *(int*)found = 1;
    return TRUE;
}
int main(int argc, char** argv) {
    int missing = 0;
    if (!FindResourceW(NULL, MAKEINTRESOURCEW(102), (LPCWSTR)RT_DIALOG)) missing |= 1;
    if (!FindResourceW(NULL, MAKEINTRESOURCEW(130), (LPCWSTR)RT_GROUP_ICON)) missing |= 2;
    if (!FindResourceW(NULL, MAKEINTRESOURCEW(1), (LPCWSTR)RT_VERSION)) missing |= 4;
    if (!FindResourceW(NULL, MAKEINTRESOURCEW(1), (LPCWSTR)RT_MANIFEST)) missing |= 8;
    if (!FindResourceW(NULL, L"OLDNAME", (LPCWSTR)RT_RCDATA)) missing |= 16;
    if (argc > 1 && strcmp(argv[1], "package") == 0) {
        int found = 0;
        EnumResourceNamesW(NULL, (LPCWSTR)RT_RCDATA, onName, (LONG_PTR)&found);
        if (!found) missing |= 32;
    }
    return missing;
}
"""

STUB_RC = r"""
#include <windows.h>
130 ICON "stub.ico"
102 DIALOGEX 0, 0, 200, 60
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION
CAPTION "Installing"
FONT 8, "MS Shell Dlg"
BEGIN
    LTEXT "Please wait", 1000, 10, 10, 180, 10
END
1 VERSIONINFO
FILEVERSION 1,2,3,4
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904b0"
    BEGIN
      VALUE "FileDescription", "Resource stub"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
1 RT_MANIFEST "stub.manifest"
OldName RCDATA { "old raw data" }
"""

STUB_MANIFEST = b"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <assemblyIdentity type="win32" name="Resource.Stub" version="1.0.0.0"/>
</assembly>
"""


def icon_16x16():
    import struct
    pixels = b"".join(struct.pack("<BBBB", x * 16, y * 16, 128, 255) for y in range(16) for x in range(16))
    mask = bytes(4 * 16)
    image = struct.pack("<IiiHHIIiiII", 40, 16, 32, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0) + pixels + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32, len(image), 22) + image


@fixture
def mingw_resource_stub(m):
    root = m.tree("pe-stub", {
        "stub.c": STUB_C.encode(),
        "stub.rc": STUB_RC.encode(),
        "stub.manifest": STUB_MANIFEST,
        "stub.ico": icon_16x16(),
    })
    m.run(["i686-w64-mingw32-windres", "-O", "coff", "-i", "stub.rc", "-o", "stub.res"], cwd=root)
    # As the toolchain leaves it: .reloc and debug sections after .rsrc, a
    # symbol table after the sections.
    m.run(["i686-w64-mingw32-gcc", "-Os", "stub.c", "stub.res", "-o", m.path("pe/resource-stub.exe")], cwd=root)
    # Stripped, without relocations: .rsrc is the last section and ends the file.
    m.run(["i686-w64-mingw32-gcc", "-Os", "-s", "-Wl,--disable-dynamicbase,--disable-reloc-section",
           "stub.c", "stub.res", "-o", m.path("pe/resource-stub-rsrc-last.exe")], cwd=root)


# ---- archives for the central directory reader and the name decoding ----

def small_files():
    return {
        "a.txt": sample_text(300, seed=3),
        "dir/b.bin": sample_binary(1000, seed=4),
        "dir/empty/": b"",
    }


@fixture
def info_zip_zip64_and_comment(m):
    root = m.tree("small", small_files())
    m.zip("zip/zip64-forced.zip", root, ["-fz"])
    # zip -z reads the archive comment from standard input.
    m.zip("zip/with-comment.zip", root, ["-z"], stdin=b"Package comment\nsecond line\n")


@fixture
def sevenzip_names(m):
    root = m.tree("seven", {
        "S\u00f8knad.txt": b"hei\n",
        "sub/": b"",
        "sub/a.txt": b"x\n",
    })
    m.sevenzip("7z/names.zip", root)


def raw_name_zip(m, archive, names):
    """Info-ZIP under the C locale stores file names byte for byte and
    without the UTF-8 flag, as old archivers did."""
    root = os.path.join(m.work, "raw-" + os.path.basename(archive))
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    for name in names:
        with open(os.path.join(os.fsencode(root), name), "wb") as f:
            f.write(b"x")
    target = m.path(archive)
    if os.path.exists(target):
        os.remove(target)
    members = sorted(names)
    env = dict(os.environ, LC_ALL="C", LANG="C")
    subprocess.run(["zip", "-q", "-X", target, *members], cwd=os.fsencode(root), env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


@fixture
def legacy_names(m):
    # Box-drawing characters outside the guessed ranges stay code page 437.
    raw_name_zip(m, "names/cp437-box.zip", [b"box-\xd5\xb8\xd4\xbe.txt"])
    # Box-drawing characters inside them (not valid UTF-8) are read as 1252.
    raw_name_zip(m, "names/cp437-guess.zip", [b"box-\xc9\xcd\xbb.txt"])
    raw_name_zip(m, "names/cp1252.zip", ["\u00c5sa-\u00c6\u00d8.txt".encode("cp1252")])
    raw_name_zip(m, "names/utf8-noflag.zip", ["S\u00f8knad.txt".encode("utf-8"), b"plain.txt"])


@fixture
def python_names(m):
    target = m.path("names/utf8-flag.zip")
    with zipfile.ZipFile(target, "w") as z:
        z.writestr("S\u00f8knad/\u00e6\u00f8\u00e5.txt", b"x")  # non-ASCII: written as UTF-8, bit 11 set
        z.writestr("plain.txt", b"x")

    # An Info-ZIP Unicode path field (0x7075) naming the entry in UTF-8,
    # while the stored name is plain ASCII.
    target = m.path("names/unicode-path.zip")
    with zipfile.ZipFile(target, "w") as z:
        stored = b"old-name.txt"
        unicode_name = "S\u00f8knad-unicode.txt".encode("utf-8")
        info = zipfile.ZipInfo(stored.decode("ascii"), date_time=(2020, 5, 17, 12, 30, 10))
        data = struct.pack("<BI", 1, zlib.crc32(stored)) + unicode_name
        info.extra = struct.pack("<HH", 0x7075, len(data)) + data
        z.writestr(info, b"x")

    # Names stored as UTF-16LE without the UTF-8 flag, as read with code page
    # 1200.
    names = ["S\u00f8knad.txt", "mappe/\u00e6\u00f8\u00e5.psn"]
    zipfile_raw_names(m.path("names/utf16le.zip"), [(n.encode("utf-16-le"), b"x") for n in names])


def zipfile_raw_names(target, entries):
    """zipfile with names stored byte for byte and without the UTF-8 flag:
    [(name bytes, data)]. zipfile cannot write such bytes (zero bytes, a
    legacy code page), so ASCII names are written as they are and the others
    as placeholders of the same length, then replaced in both headers."""
    placeholders = [raw if raw.isascii() and b"\0" not in raw else ("N%d" % i).encode("ascii").ljust(len(raw), b"_")
                    for i, (raw, _) in enumerate(entries)]
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
        for p, (_, data) in zip(placeholders, entries):
            z.writestr(zipfile.ZipInfo(p.decode("ascii"), date_time=(2024, 3, 14, 9, 30, 0)), data)
    with open(target, "rb") as f:
        blob = f.read()
    for p, (raw, _) in zip(placeholders, entries):
        if p != raw:
            assert blob.count(p) == 2
            blob = blob.replace(p, raw)
    with open(target, "wb") as f:
        f.write(blob)


# Names as archivers on Japanese, Korean, IBM mainframe and other systems
# store them, in the system's code page: names/cp<N>.zip, listed with
# --oem-code-page N. The Shift-JIS names hold 0x5C as a second byte (the
# U+8868 and U+30BD), the Korean ones a Hangul syllable outside KS X 1001.
CODE_PAGE_NAMES = {
    932: ("cp932", ["\u8868\u793a/\u30bd\u30d5\u30c8\u2460\uff71\uff9e.txt", "\u65e5\u672c\u8a9e.psn"]),
    949: ("cp949", ["\ud55c\uae00/\ub620\ubc29\uac01\ud558.txt", "\u6f22\u5b57.psn"]),
    37: ("cp037", ["MAPPE/Fil\u00a2.TXT", "readme [1].txt"]),
    10004: ("mac_arabic", ["\u0645\u0644\u0641 (\u0661).txt"]),
    50220: ("iso2022_jp", ["\u8868\u793a/\u65e5\u672c\u8a9e.txt"]),
    50225: ("iso2022_kr", ["\ud55c\uae00/\ud30c\uc77c.txt"]),
    65000: ("utf-7", ["S\u00f8knad~\u65e5\u672c.txt"]),
}


@fixture
def code_page_names(m):
    for code_page, (codec, names) in CODE_PAGE_NAMES.items():
        zipfile_raw_names(m.path("names/cp%d.zip" % code_page), [(n.encode(codec), b"x") for n in names])


# ---- packages as ordinary zip tools make them, for the installer maker ----

PACKAGE_INSTALL_INF = (b"[UserProgram]\r\nLanguage=EN\r\n"
                       b"PathName=%USERPROGRAMS%\\Apps\\Zarure Dozoviv.psn\r\n")


def package_files(tool):
    files = {"install.inf": PACKAGE_INSTALL_INF}
    for extension in (".psn", ".psnl", ".psxml", ".pud", ".pudl"):
        files["Zarure Dozoviv" + extension] = f"{extension[1:]} from {tool}\n".encode()
    files["Zarure Dozoviv.div/sound.wav"] = sample_binary(3000, seed=7)
    return files


@fixture
def installer_packages(m):
    # Plain ASCII names without the UTF-8 flag, as zipfile and Info-ZIP write them.
    zipfile_raw_names(m.path("installer/zipfile-plain.zip"),
                      [(n.encode("ascii"), d) for n, d in package_files("zipfile").items()])
    root = m.tree("package", package_files("zip"))
    m.zip("installer/infozip-plain.zip", root, members=sorted(package_files("zip")))
    # UTF-16LE names, which the installer reads right as they are.
    zipfile_raw_names(m.path("installer/utf16-names.zip"),
                      [(b"install.inf", PACKAGE_INSTALL_INF), ("S\u00f8knad.psn".encode("utf-16-le"), b"x")])
    # Refused by the maker: a name in code page 437, no install.inf, one in a folder.
    zipfile_raw_names(m.path("installer/cp437-name.zip"),
                      [(b"install.inf", PACKAGE_INSTALL_INF), (b"S\x9bknad.psn", b"x")])
    zipfile_raw_names(m.path("installer/no-install-inf.zip"), [(b"Zarure Dozoviv.psn", b"x")])
    zipfile_raw_names(m.path("installer/nested-install-inf.zip"), [(b"sub/install.inf", PACKAGE_INSTALL_INF)])



def extraction_files():
    """Text, incompressible and highly repetitive data, an empty file and a
    deep path: each method's stored, fixed and dynamic blocks and long
    matches, with sizes past one 64 KiB window."""
    text = sample_text(300000, seed=3)
    return {
        "text/words.txt": text,
        "bin/random.bin": sample_binary(150000, seed=4),
        "bin/zeros.bin": bytes(300000),
        "bin/mixed.bin": text[:70000] + sample_binary(40000, seed=5) + text[:70000] * 2,
        "empty.txt": b"",
        "deep/a/b/c/leaf.txt": sample_text(1000, seed=6),
    }


def reference_tree(m, name, files):
    """The files as they must come out of an archive, under trees/NAME/."""
    for rel, data in files.items():
        if rel.endswith("/"):
            continue
        with open(m.path(f"trees/{name}/{rel}"), "wb") as f:
            f.write(data)


@fixture
def sevenzip_deflate(m):
    root = m.tree("sevenzip", extraction_files())
    for method in ("Deflate", "Deflate64"):
        name = method.lower()
        m.sevenzip(f"7z/{name}.zip", root, [f"-mm={method}"])
        # Written to a stream, 7z cannot go back to fill in sizes and CRCs:
        # every entry gets a data descriptor (flag bit 3).
        target = m.path(f"7z/{name}-descriptor.zip")
        with open(target, "wb") as out:
            subprocess.run(["7z", "a", "-tzip", "-bd", f"-mm={method}", "-so", "stream.zip", "."],
                           cwd=root, stdout=out, stderr=subprocess.DEVNULL, check=True)


@fixture
def python_extraction(m):
    """python's zipfile: stored and deflated, and entries with Windows
    attributes (hidden, read-only, none, archive) and a fixed time."""
    files = extraction_files()
    for name, method in (("stored", zipfile.ZIP_STORED), ("deflated", zipfile.ZIP_DEFLATED)):
        with zipfile.ZipFile(m.path(f"python/extract-{name}.zip"), "w", method) as z:
            for rel, data in files.items():
                z.writestr(rel, data)

    def add(z, name, data, attributes, method=zipfile.ZIP_DEFLATED):
        info = zipfile.ZipInfo(name, date_time=(2021, 7, 14, 13, 45, 30))
        info.create_system = 0  # MS-DOS: the low byte holds Windows attributes
        info.external_attr = attributes
        info.compress_type = method
        z.writestr(info, data)

    with zipfile.ZipFile(m.path("python/attributes.zip"), "w") as z:
        add(z, "hidden.txt", b"hidden content\n", 0x02)
        add(z, "readonly.txt", b"read-only content\n", 0x21)
        add(z, "empty-hidden", b"", 0x02, zipfile.ZIP_STORED)
        add(z, "zero-size.txt", b"", 0x20, zipfile.ZIP_STORED)
        add(z, "archive.txt", b"archive bit only\n", 0x20)
        add(z, "no-attributes.txt", b"no attribute bits\n", 0x00)
        add(z, "folder/", b"", 0x10, zipfile.ZIP_STORED)
        add(z, "folder/inside.txt", b"inside a folder\n", 0x20)


UNICODE_NAMES = {
    "caf\u00e9/na\u00efve.txt": b"latin\n",
    "\u65e5\u672c\u8a9e/\u30d5\u30a1\u30a4\u30eb.txt": b"japanese\n",
    "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac.txt": b"greek\n",
    "emoji-\U0001F600.txt": b"outside the basic plane\n",
}


@fixture
def unicode_names(m):
    with zipfile.ZipFile(m.path("python/unicode.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for rel, data in UNICODE_NAMES.items():
            z.writestr(rel, data)  # non-ASCII names get the UTF-8 flag
    root = m.tree("unicode", {rel: data for rel, data in UNICODE_NAMES.items()})
    m.zip("zip/unicode.zip", root)


@fixture
def reference_trees(m):
    reference_tree(m, "extraction", extraction_files())
    reference_tree(m, "basic", basic_files())
    reference_tree(m, "unicode", UNICODE_NAMES)


ENCRYPTED_PASSWORD = "Tarn-pw 9"


def encrypted_files():
    """Text that deflates well, incompressible data past one AES-CTR slice,
    an odd size that ends inside a cipher block, and an empty file."""
    return {
        "words.txt": sample_text(120000, seed=7),
        "random.bin": sample_binary(40007, seed=8),
        "empty.txt": b"",
    }


@fixture
def encrypted(m):
    """7z with each WinZip AES strength and with the traditional cipher, each
    deflated and stored; Info-ZIP's traditional encryption, which marks its
    entries with a data descriptor (the check byte then comes from the DOS
    time), from files and from a stream."""
    files = encrypted_files()
    root = m.tree("encrypted", files)
    for cipher in ("AES128", "AES192", "AES256", "ZipCrypto"):
        for method in ("Deflate", "Copy"):
            m.sevenzip(f"encrypted/7z-{cipher.lower()}-{method.lower()}.zip", root,
                       [f"-p{ENCRYPTED_PASSWORD}", f"-mem={cipher}", f"-mm={method}"])
    m.zip("encrypted/infozip.zip", root, ["-P", ENCRYPTED_PASSWORD])
    m.zip("encrypted/infozip-stored.zip", root, ["-0", "-P", ENCRYPTED_PASSWORD])
    target = m.path("encrypted/infozip-stream.zip")
    if os.path.exists(target):
        os.remove(target)
    m.run(["zip", "-q", "-P", ENCRYPTED_PASSWORD, target, "-"], cwd=root, stdin=files["words.txt"])
    # A password typed on a Latin-1 system: its bytes are not UTF-8.
    m.zip("encrypted/infozip-latin1.zip", root, ["-P", "caf\u00e9".encode("latin-1")], ["words.txt"])
    reference_tree(m, "encrypted", files)


# ---- layouts real tools make that the end record does not describe ----

@fixture
def layouts(m):
    root = m.tree("layouts", small_files())
    # Split into parts: layouts/split.z01, .z02, ... and the last part
    # layouts/split.zip, which holds the central directory.
    split_root = m.tree("split", {"big.bin": sample_binary(150000, seed=9), "a.txt": sample_text(300, seed=3)})
    for old in os.listdir(os.path.dirname(m.path("layouts/split.zip"))):
        if old.startswith("split."):
            os.remove(m.path("layouts/" + old))
    m.zip("layouts/split.zip", split_root, ["-s", "64k"])

    # A self-extractor made by joining a stub and an archive whose positions
    # do not count the stub.
    plain = m.zip("layouts/plain.zip", root)
    with open(plain, "rb") as f:
        archive = f.read()
    with open(m.path("layouts/stub-joined.zip"), "wb") as f:
        f.write(b"MZ" + bytes(4094) + archive)

    # An archive comment that holds the end record's signature.
    m.zip("layouts/signature-in-comment.zip", root, ["-z"], stdin=b"PK\x05\x06 and twenty bytes\n")

    # 70,000 entries written the way old tools without Zip64 wrote them: the
    # 16-bit count wrapped (to 4,464) and no Zip64 records. zipfile writes
    # Zip64 records past 65,535 entries; they are cut out and the count
    # patched.
    target = m.path("layouts/70000-entries.zip")
    with zipfile.ZipFile(target, "w") as z:
        for i in range(70000):
            z.writestr(zipfile.ZipInfo("d%02d/f%05d.txt" % (i // 1000, i)), b"%d\n" % i)
    with open(target, "rb") as f:
        blob = f.read()
    end = blob.rindex(b"PK\x05\x06")
    locator = end - 20
    record = blob.rindex(b"PK\x06\x06", 0, locator)
    assert blob[locator:locator + 4] == b"PK\x06\x07"
    count = 70000 & 0xFFFF
    end_record = bytearray(blob[end:])
    struct.pack_into("<HH", end_record, 8, count, count)
    with open(target, "wb") as f:
        f.write(blob[:record] + bytes(end_record))
    reference_tree(m, "layouts", small_files())


# ---- the methods besides stored and deflate ----

def method_files():
    """Text, incompressible data, a long run, a mix, an empty and a one-byte
    file: each decoder's common paths and its edges."""
    text = sample_text(200000, seed=11)
    return {
        "words.txt": text,
        "short.txt": text[:3000],
        "random.bin": sample_binary(50000, seed=12),
        "zeros.bin": bytes(300000),
        "mixed.bin": text[:40000] + sample_binary(20000, seed=13) + text[:40000],
        "empty.txt": b"",
        "one.txt": b"x",
    }


# 7z's method options. Its LZMA entries close with an end mark (flag bit 1)
# unless told otherwise; PPMd at level 9 cuts its model off instead of
# restarting it.
SEVENZIP_METHODS = {
    "bzip2": ["-mm=BZip2"],
    "lzma": ["-mm=LZMA"],
    "lzma-noeos": ["-mm=LZMA:eos=off"],
    "ppmd": ["-mm=PPMd"],
    "ppmd-cutoff": ["-mx=9", "-mm=PPMd:o=16:mem=16m"],
}


@fixture
def other_methods(m):
    """7z with bzip2, LZMA and PPMd, plain and with each cipher; Info-ZIP's
    bzip2; python's bzip2 and LZMA (which writes the end mark)."""
    files = method_files()
    root = m.tree("methods", files)
    for name, options in SEVENZIP_METHODS.items():
        m.sevenzip(f"methods/7z-{name}.zip", root, options)
    for name in ("bzip2", "lzma", "ppmd"):
        for cipher in ("AES256", "ZipCrypto"):
            m.sevenzip(f"methods/7z-{name}-{cipher.lower()}.zip", root,
                       [f"-p{ENCRYPTED_PASSWORD}", f"-mem={cipher}", *SEVENZIP_METHODS[name]])
    m.zip("methods/infozip-bzip2.zip", root, ["-Z", "bzip2"])
    for name, method in (("bzip2", zipfile.ZIP_BZIP2), ("lzma", zipfile.ZIP_LZMA)):
        with zipfile.ZipFile(m.path(f"methods/python-{name}.zip"), "w", method) as z:
            for rel, data in files.items():
                z.writestr(rel, data)
    reference_tree(m, "methods", files)


def raw_entries(archive):
    """(name, method, flags, size, crc, stored bytes) of each file entry."""
    with open(archive, "rb") as f:
        blob = f.read()
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            if info.is_dir():
                continue
            at = info.header_offset
            name_len, extra_len = struct.unpack_from("<HH", blob, at + 26)
            start = at + 30 + name_len + extra_len
            yield (info.filename, info.compress_type, info.flag_bits, info.file_size, info.CRC,
                   blob[start:start + info.compress_size])


@fixture
def raw_streams(m):
    """The stored streams of unencrypted entries, one file each under raw/
    named ARCHIVE--ENTRY, for the decoder tests, which know nothing of
    archives. raw/streams.txt has a line per stream: file, method, flags,
    uncompressed size, CRC-32."""
    sources = [m.path(f"methods/{name}.zip") for name in
               ("7z-bzip2", "7z-lzma", "7z-lzma-noeos", "7z-ppmd", "7z-ppmd-cutoff", "python-lzma",
                "infozip-bzip2")]
    if m.shared and os.path.isdir(m.shared):
        sources += [os.path.join(m.shared, rel) for rel in (
            "legacy/implode-4k-2trees.zip", "legacy/implode-8k-3trees.zip", "legacy/implode-small.zip",
            "legacy/shrink.zip", "legacy/shrink-two-entries.zip", "legacy/ppmd-small.zip",
            "public/lorem-ipsum-implode.zip", "public/moby-imploded.zip", "public/bzip2-zip.zip",
            "public/z2-lzma.zip")]
    lines = []
    for archive in sources:
        stem = os.path.splitext(os.path.basename(archive))[0]
        for name, method, flags, size, crc, data in raw_entries(archive):
            if flags & 1 or method not in (1, 6, 12, 14, 98):
                continue
            label = stem + "--" + name.replace("/", "_")
            with open(m.path(f"raw/{label}"), "wb") as f:
                f.write(data)
            lines.append(f"{label} {method} {flags} {size} {crc:08x}\n")
    with open(m.path("raw/streams.txt"), "w") as f:
        f.writelines(lines)


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    m = Maker(out, sys.argv[2] if len(sys.argv) == 3 else None)
    try:
        for make in FIXTURES:
            make(m)
    finally:
        m.close()
    with open(os.path.join(out, ".stamp"), "w") as f:
        f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
