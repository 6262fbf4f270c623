#!/usr/bin/env python3
"""Checks `odzip extract` and `odzip test` on the archives the real tools
make: the extracted trees equal the reference trees byte for byte, every
archive tests clean, the entries of the shared legacy archives have their
published SHA-256, and failures (an altered stored entry, a method without
a decoder, a usage error) give the documented exit status and say which
entry failed. Several jobs give the same files, reports and status as one,
also where entries clash over a path.

Usage: extract_test.py ODZIP TESTDATA_DIR SHARED_FIXTURES_DIR
"""
import filecmp
import hashlib
import os
import subprocess
import sys
import tempfile
import warnings
import zipfile

ROUND_TRIPS = {
    "7z/deflate.zip": "extraction",
    "7z/deflate64-descriptor.zip": "extraction",
    "python/extract-stored.zip": "extraction",
    "zip/basic-level6.zip": "basic",
    "zip/unicode.zip": "unicode",
    "methods/7z-bzip2.zip": "methods",
    "methods/7z-lzma.zip": "methods",
    "methods/7z-ppmd.zip": "methods",
    "methods/python-lzma.zip": "methods",
    "methods/infozip-bzip2.zip": "methods",
}

# The shared legacy archives: each entry's SHA-256 as published with them.
LEGACY = {
    "legacy/implode-4k-2trees.zip": {
        "HEADER.TXT": "fdb715b10947e98f8bfb104194f9be0cda1b809391a8dc2100d78a25c06c7812"},
    "legacy/implode-8k-3trees.zip": {
        "LICENSE.TXT": "3ddf9be5c28fe27dad143a5dc76eea25222ad1dd68934a047064e56ed2fa40c5"},
    "legacy/implode-small.zip": {
        "first.txt": "7fa9e80fcfc8ef32d3e08d88b85730803da855affea2d1ec51f08a4b01f171e7"},
    "legacy/shrink.zip": {
        "FIRST.TXT": "7fa9e80fcfc8ef32d3e08d88b85730803da855affea2d1ec51f08a4b01f171e7"},
    "legacy/shrink-two-entries.zip": {
        "TEST1.XML": "1f155fbeed0dc3b21ee30e7a648c98ba1123083b814a58ad852d37447a608f0e",
        "TEST2.XML": "2402e6ef55b5f8886f6632078f50a23cbc73ece37aac7951e77c2a4098acdf5f"},
    "legacy/ppmd-small.zip": {
        "ipsum.txt": "f3e2013e2685119bb3d7460a23dd65c7c45dfd7516a90729c8d325616169ed6b"},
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


def tree_of(folder):
    """Relative path -> bytes (None for a folder) of everything below folder."""
    tree = {}
    for parent, dirs, files in os.walk(folder):
        for name in dirs:
            tree[os.path.relpath(os.path.join(parent, name), folder)] = None
        for name in files:
            path = os.path.join(parent, name)
            tree[os.path.relpath(path, folder)] = open(path, "rb").read()
    return tree


def check_jobs_agree(odzip, archive, work, label):
    """extract and test with four jobs print and write what one job does."""
    results = {}
    for jobs in ("1", "4"):
        dest = os.path.join(work, f"{label}-j{jobs}")
        os.makedirs(dest)
        # The same relative destination, so the logged paths match too.
        x = subprocess.run([odzip, "extract", "-j", jobs, archive, "out"], capture_output=True, cwd=dest)
        t = run([odzip, "test", "--jobs", jobs, archive])
        results[jobs] = (x.returncode, x.stderr, t.returncode, t.stderr, tree_of(os.path.join(dest, "out")))
    check(results["1"] == results["4"], f"{label}: -j 4 differs from -j 1")
    return results["1"]


def check_jobs(odzip, data, work, altered):
    for archive in [*ROUND_TRIPS, "zip/basic-level0.zip"]:
        check_jobs_agree(odzip, os.path.join(data, archive), work, archive.replace("/", "_"))
    check_jobs_agree(odzip, altered, work, "altered")

    # Many small files over few folders, made at the same time.
    many = os.path.join(work, "many.zip")
    with zipfile.ZipFile(many, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(600):
            z.writestr(f"d{i % 7}/sub{i % 3}/f{i}.txt", f"file {i}\n" * (i % 50))
    status, _, _, _, tree = check_jobs_agree(odzip, many, work, "many")
    check(status == 0 and len([v for v in tree.values() if v is not None]) == 600, "many: not all extracted")

    # Entries that clash: the last of 200 same names wins, and a file stands
    # where a later entry needs a folder.
    clash = os.path.join(work, "clash.zip")
    with zipfile.ZipFile(clash, "w") as z:
        for i in range(200):
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                z.writestr("same.txt", f"copy {i}")
        z.writestr("x", "a file")
        z.writestr("x/y.txt", "needs x as a folder")
    status, err, _, _, tree = check_jobs_agree(odzip, clash, work, "clash")
    check(tree.get("same.txt") == b"copy 199", f"clash: same.txt is {tree.get('same.txt')}")
    check(status == 1 and b"failed: x/y.txt" in err and tree.get("x") == b"a file", f"clash: {status} {err}")

    for args in (["extract", "-j", "0", "a.zip", "d"], ["test", "-j"], ["test", "--jobs", "two", "a.zip"]):
        check(run([odzip, *args]).returncode == 2, f"usage error {args}")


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
        check_jobs(odzip, data, work, altered)

        if shared:
            for archive, entries in LEGACY.items():
                dest = os.path.join(work, os.path.basename(archive))
                r = run([odzip, "extract", os.path.join(shared, archive), dest])
                check(r.returncode == 0, f"extract {archive}: status {r.returncode}: {r.stderr.decode()}")
                for name, digest in entries.items():
                    path = os.path.join(dest, name)
                    got = hashlib.sha256(open(path, "rb").read()).hexdigest() if os.path.isfile(path) else None
                    check(got == digest, f"{archive} {name}: SHA-256 {got}")

            r = run([odzip, "extract", os.path.join(shared, "legacy/reduce-unsupported.zip"), os.path.join(work, "r")])
            check(r.returncode == 1 and b"Unsupported compression method." in r.stderr,
                  f"reduce entry: status {r.returncode}: {r.stderr.decode()}")

        for args in (["extract", "only-one"], ["test"], ["test", "--bogus", "x.zip"]):
            check(run([odzip, *args]).returncode == 2, f"usage error {args}")
        r = run([odzip, "test", os.path.join(work, "missing.zip")])
        check(r.returncode == 1 and r.stderr, "missing archive")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
