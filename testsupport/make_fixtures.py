#!/usr/bin/env python3
"""Makes the test archives with real tools (Info-ZIP zip, 7z, python's
zipfile) into a folder of the build tree. Every fixture is deterministic in
content; the tools' own time stamps may differ between runs, which the tests
do not depend on.

Usage: make_fixtures.py OUTPUT_DIR

Fixtures are grouped by the function that makes them; each function receives
a Maker and writes files under the output folder. Add new fixtures as new
functions decorated with @fixture.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile

FIXTURES = []


def fixture(func):
    FIXTURES.append(func)
    return func


class Maker:
    def __init__(self, out_dir):
        self.out = out_dir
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


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    m = Maker(out)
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
