#!/usr/bin/env python3
"""Checks `odzip list` against python's zipfile on the archives the real
tools make, and the tool's failure and usage behaviour.

Usage: list_test.py ODZIP TESTDATA_DIR
Names stored without the UTF-8 flag are read by zipfile as code page 437;
where odzip is expected to read them otherwise (its guess of UTF-8 or 1252
for bytes that are unlikely in 437, a Unicode path field, the code page given
with --oem-code-page) the table says how python's name is re-read to match.
"""
import os
import subprocess
import sys
import tempfile
import zipfile


def as_437(info):
    return info.orig_filename


def reread(encoding):
    return lambda info: info.orig_filename.encode("cp437").decode(encoding)


def unicode_path(info):
    extra = info.extra
    while len(extra) >= 4:
        tag = int.from_bytes(extra[0:2], "little")
        size = int.from_bytes(extra[2:4], "little")
        if tag == 0x7075:
            return extra[9:4 + size].decode("utf-8")
        extra = extra[4 + size:]
    return info.orig_filename


# archive -> (extra odzip options, how python's name maps to odzip's)
CASES = {
    "zip/basic-level0.zip": ([], as_437),
    "zip/basic-level9.zip": ([], as_437),
    "zip/zip64-forced.zip": ([], as_437),
    "zip/with-comment.zip": ([], as_437),
    "python/basic.zip": ([], as_437),
    "7z/names.zip": ([], as_437),
    "names/utf8-flag.zip": ([], as_437),
    "names/cp437-box.zip": ([], as_437),
    "names/cp437-guess.zip": ([], reread("cp1252")),
    "names/cp1252.zip": ([], reread("cp1252")),
    "names/utf8-noflag.zip": ([], reread("utf-8")),
    "names/unicode-path.zip": ([], unicode_path),
    "names/utf16le.zip": (["--oem-code-page", "1200"], reread("utf-16-le")),
    "names/cp932.zip": (["--oem-code-page", "932"], reread("cp932")),
    "names/cp949.zip": (["--oem-code-page", "949"], reread("cp949")),
    "names/cp37.zip": (["--oem-code-page", "37"], reread("cp037")),
    "names/cp10004.zip": (["--oem-code-page", "10004"], reread("mac_arabic")),
    "names/cp50220.zip": (["--oem-code-page", "50220"], reread("iso2022_jp")),
    "names/cp50225.zip": (["--oem-code-page", "50225"], reread("iso2022_kr")),
    "names/cp65000.zip": (["--oem-code-page", "65000"], reread("utf-7")),
    # Layouts the end record does not describe: a stub its positions do not
    # count, a 16-bit entry count that wrapped.
    "layouts/stub-joined.zip": ([], as_437),
    "layouts/70000-entries.zip": ([], as_437),
}

failures = []
passes = 0


def check(label, condition, detail=""):
    global passes
    if condition:
        passes += 1
    else:
        failures.append(f"{label}: {detail}")


def run(odzip, *args):
    return subprocess.run([odzip, *args], capture_output=True)


def main():
    odzip, data = sys.argv[1], sys.argv[2]
    checked = 0
    for archive, (options, expected_name) in CASES.items():
        path = os.path.join(data, archive)
        with zipfile.ZipFile(path) as z:
            infos = z.infolist()
        result = run(odzip, "list", *options, path)
        check(archive, result.returncode == 0, result.stderr.decode(errors="replace"))
        got = result.stdout.decode("utf-8").splitlines()
        want = [expected_name(i) for i in infos]
        check(archive, got == want, f"odzip {got!r} != python {want!r}")

        long = run(odzip, "list", "--long", *options, path).stdout.decode("utf-8").splitlines()
        rows = [line.split("\t") for line in long]
        want_rows = [[expected_name(i), str(i.file_size), str(i.compress_size), str(i.compress_type),
                      f"{i.CRC:08X}", "encrypted" if i.flag_bits & 1 else "-"] for i in infos]
        check(archive + " --long", rows == want_rows, f"{rows!r} != {want_rows!r}")
        checked += 1

    # Failure: the last-error text on standard error, a non-zero status.
    with tempfile.TemporaryDirectory() as work:
        bad = os.path.join(work, "bad.zip")
        with open(bad, "wb") as f:
            f.write(b"not an archive" * 10)
        result = run(odzip, "list", bad)
        check("bad archive status", result.returncode == 1, str(result.returncode))
        check("bad archive text", b"Failed to find end-of-central-directory-record." in result.stderr,
              result.stderr.decode(errors="replace"))
        check("bad archive stdout", result.stdout == b"", repr(result.stdout))
    verbose = run(odzip, "list", "--verbose-log", os.path.join(data, "python/basic.zip"))
    check("verbose log", b"VerboseLogging: 1" in verbose.stderr and b"preLoadEntryInfo" in verbose.stderr,
          verbose.stderr.decode(errors="replace")[:400])
    help_text = run(odzip, "--help")
    check("help", help_text.returncode == 0 and b"--oem-code-page" in help_text.stdout, "")
    for args in (["list"], ["list", "--oem-code-page", "x", "a.zip"], ["list", "--oem-code-page", "936", "a.zip"],
                 ["frobnicate"], ["list", "--nope", "a"]):
        check(f"usage {args}", run(odzip, *args).returncode == 2, "")

    for f in failures:
        print("FAIL", f)
    print(f"{checked} archives compared with zipfile")
    print(f"{passes} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
