#!/usr/bin/env python3
"""Checks `odzip extract` and `odzip test` on the archives the real tools
make: the extracted trees equal the reference trees byte for byte, every
archive tests clean, and failures (an altered stored entry, a method
without a decoder, a usage error) give the documented exit status and say
which entry failed.

Usage: extract_test.py ODZIP TESTDATA_DIR SHARED_FIXTURES_DIR
"""
import filecmp
import os
import subprocess
import sys
import tempfile

ROUND_TRIPS = {
    "7z/deflate.zip": "extraction",
    "7z/deflate64-descriptor.zip": "extraction",
    "python/extract-stored.zip": "extraction",
    "zip/basic-level6.zip": "basic",
    "zip/unicode.zip": "unicode",
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(args):
    return subprocess.run(args, capture_output=True)


def shared_fixtures(default):
    """The shared fixtures folder: OD_SHARED_FIXTURES when set (it must
    exist), else the default one; None when the default one is absent, and
    the checks that read it are skipped."""
    chosen = os.environ.get("OD_SHARED_FIXTURES")
    if chosen:
        check(os.path.isdir(chosen), f"OD_SHARED_FIXTURES names {chosen}, which is not a folder")
        return chosen
    if os.path.isdir(default):
        return default
    print(f"shared fixtures folder {default} not found: the checks that read it are skipped"
          " (set OD_SHARED_FIXTURES to use another)")
    return None


def same_files(expected, actual):
    """Every file below expected is below actual with the same bytes."""
    for folder, _, files in os.walk(expected):
        for name in files:
            rel = os.path.relpath(os.path.join(folder, name), expected)
            there = os.path.join(actual, rel)
            if not os.path.isfile(there) or not filecmp.cmp(os.path.join(folder, name), there, shallow=False):
                return rel
    return None


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    odzip, data, shared = sys.argv[1:]
    shared = shared_fixtures(shared)
    with tempfile.TemporaryDirectory() as work:
        for archive, tree in ROUND_TRIPS.items():
            dest = os.path.join(work, archive.replace("/", "_"), "new", "folder")
            r = run([odzip, "extract", os.path.join(data, archive), dest])
            check(r.returncode == 0, f"extract {archive}: status {r.returncode}: {r.stderr.decode()}")
            bad = same_files(os.path.join(data, "trees", tree), dest)
            check(bad is None, f"extract {archive}: {bad} missing or different")
            r = run([odzip, "test", os.path.join(data, archive)])
            check(r.returncode == 0, f"test {archive}: status {r.returncode}: {r.stderr.decode()}")

        # readme.txt stored, with one byte of its data changed.
        original = open(os.path.join(data, "zip/basic-level0.zip"), "rb").read()
        readme = open(os.path.join(data, "trees/basic/readme.txt"), "rb").read()
        at = original.index(readme[:64]) + 100
        altered = os.path.join(work, "altered.zip")
        with open(altered, "wb") as f:
            f.write(original[:at] + bytes([original[at] ^ 0x20]) + original[at + 1:])
        for command in (["test", altered], ["extract", altered, os.path.join(work, "altered")]):
            r = run([odzip, *command])
            err = r.stderr.decode()
            check(r.returncode == 1, f"{command[0]} altered: status {r.returncode}")
            check("failed: readme.txt" in err and "CRC-32 mismatch" in err, f"{command[0]} altered: {err}")
        check(os.path.isfile(os.path.join(work, "altered/data/random.bin")), "other entries still extracted")
        check(not os.path.exists(os.path.join(work, "altered/readme.txt")), "bad entry left behind")

        if shared:
            r = run([odzip, "extract", os.path.join(shared, "public/bzip2-zip.zip"), os.path.join(work, "bz")])
            check(r.returncode == 1 and b"No decoder for this compression method yet." in r.stderr,
                  f"bzip2 entry: status {r.returncode}: {r.stderr.decode()}")

        for args in (["extract", "only-one"], ["test"], ["test", "--bogus", "x.zip"]):
            check(run([odzip, *args]).returncode == 2, f"usage error {args}")
        r = run([odzip, "test", os.path.join(work, "missing.zip")])
        check(r.returncode == 1 and r.stderr, "missing archive")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
