#!/usr/bin/env python3
"""Checks `odzip make-installer` against packages made by python's zipfile:
the installer reads names without the UTF-8 flag as UTF-16LE, so the tool
flags plain and UTF-8 names, keeps UTF-16LE ones, refuses names it cannot
make readable and packages without install.inf, and `odzip list --exe`
shows the names as the installer reads them. The packages are fixtures made
by zipfile and Info-ZIP zip (testsupport/make_fixtures.py).

Usage: make_installer_test.py ODZIP TESTDATA_DIR
"""
import os
import subprocess
import sys
import tempfile
import zipfile

failures = []


def check(label, condition, detail=""):
    if not condition:
        failures.append(f"{label}: {detail}")


def run(odzip, *args):
    return subprocess.run([odzip, *args], capture_output=True)


PACKAGE = ["install.inf", "Zarure Dozoviv.psn", "Zarure Dozoviv.psnl", "Zarure Dozoviv.psxml",
           "Zarure Dozoviv.pud", "Zarure Dozoviv.pudl", "Zarure Dozoviv.div/sound.wav"]

# fixture -> (names as `odzip list --exe` must show them, the note on stdout)
ACCEPTED = {
    "installer/zipfile-plain.zip": (PACKAGE, b"7 entry names marked as UTF-8"),
    "installer/infozip-plain.zip": (sorted(PACKAGE), b"7 entry names marked as UTF-8"),
    "installer/utf16-names.zip": (["install.inf", "S\u00f8knad.psn"], b"1 entry names marked as UTF-8"),
}

# fixture (or None: not an archive) -> what standard error must say
REFUSED = {
    "installer/cp437-name.zip": b'entry "S\\x9Bknad.psn": its name is neither UTF-8 nor UTF-16LE',
    "installer/no-install-inf.zip": b"holds no install.inf at its top level",
    "installer/nested-install-inf.zip": b"holds no install.inf at its top level",
    None: b"does not open as a ZIP archive",
}


def main():
    odzip, data = sys.argv[1], sys.argv[2]
    stub = os.path.join(data, "pe/resource-stub.exe")
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "installer.exe")

        def make(package):
            if os.path.exists(out):
                os.remove(out)
            return run(odzip, "make-installer", "--stub", stub, "--package", package, "--out", out)

        for fixture, (names, note) in ACCEPTED.items():
            package = os.path.join(data, fixture)
            result = make(package)
            check(fixture + " status", result.returncode == 0, result.stderr.decode(errors="replace"))
            check(fixture + " note", note in result.stdout, result.stdout.decode())
            listed = run(odzip, "list", "--exe", out).stdout.decode("utf-8").splitlines()
            check(fixture + " names", listed == names, repr(listed))
            with zipfile.ZipFile(package) as z:
                check(fixture + " package file untouched", all(i.flag_bits & 0x800 == 0 for i in z.infolist()))

        # The embedded copy extracts to the same bytes as the package.
        dest = os.path.join(work, "extracted")
        make(os.path.join(data, "installer/zipfile-plain.zip"))
        run(odzip, "extract", "--exe", out, dest)
        with zipfile.ZipFile(os.path.join(data, "installer/zipfile-plain.zip")) as z:
            for name in PACKAGE:
                with open(os.path.join(dest, name), "rb") as f:
                    check("extracted " + name, f.read() == z.read(name))

        not_an_archive = os.path.join(work, "not-an-archive.zip")
        with open(not_an_archive, "wb") as f:
            f.write(b"no archive here" * 8)
        for fixture, message in REFUSED.items():
            result = make(os.path.join(data, fixture) if fixture else not_an_archive)
            check(f"{fixture} status", result.returncode == 1, str(result.returncode))
            check(f"{fixture} message", message in result.stderr, result.stderr.decode(errors="replace"))
            check(f"{fixture} no installer", not os.path.exists(out))

    for f in failures:
        print("FAIL", f)
    print(f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
