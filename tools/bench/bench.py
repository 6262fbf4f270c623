#!/usr/bin/env python3
"""Times odzip against its peers on corpora made at run time and prints one
table: the work, our median, each peer's median, the median of the paired
ratios (ours / peer, wall clock and processor time) and the peak memory of
both. scripts/bench.sh builds the programs and runs this.

Each row runs every tool once untimed (its output is checked), then in
rounds: ours, then each peer, RUNS times, so that load from elsewhere on the
machine falls on both sides of a pair alike. The corpora are deterministic:
generated text and data from fixed seeds, and the executables this machine
has in /usr/bin and /usr/lib, taken in name order up to a fixed size.

Usage: bench.py BUILD_DIR [--runs N] [--work DIR]   (RUNS at least 5)
"""
import argparse
import filecmp
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

MB = 1_000_000
TEXT_BYTES = 64 * MB
EXECUTABLE_BYTES = 48 * MB
COMPRESSED_BYTES = 28 * MB
SMALL_FILES = 11_000
TINY_ENTRIES = 100_000


# ------------------------------------------------------------------ corpora

def vocabulary(rng, count=6000):
    syllables = ("the an ing er on re al ta is de co pro ex ly ment st ur ol "
                 "page board sym bol speech but ton grid lab el voice sen tence").split()
    return ["".join(rng.choice(syllables) for _ in range(rng.randint(1, 4))) for _ in range(count)]


def words(rng, size, vocab=None):
    """Prose-like text: words with a Zipf-like skew, punctuation, lines."""
    vocab = vocab or vocabulary(rng)
    weights = [1.0 / (rank + 1) for rank in range(len(vocab))]
    cumulative = []
    total = 0.0
    for w in weights:
        total += w
        cumulative.append(total)
    out = []
    length = 0
    while length < size:
        chosen = rng.choices(vocab, cum_weights=cumulative, k=4096)
        line = []
        for i, w in enumerate(chosen):
            line.append(w)
            if i % 11 == 10:
                out.append(" ".join(line) + (".\n" if i % 3 else ",\n"))
                length += len(out[-1])
                line = []
    return "".join(out).encode()[:size]


def executable_like(rng, size):
    """Instruction-like bytes with varying operands (for bench_aes.py)."""
    ops = [b"\x55\x48\x89\xe5", b"\x48\x8b\x45", b"\xe8", b"\xc3", b"\x0f\x1f\x44\x00\x00"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(ops) + rng.getrandbits(16).to_bytes(2, "little")
    return bytes(out[:size])


def machine_executables(limit, largest=8 * MB):
    """ELF files of /usr/bin and /usr/lib, in name order, up to limit bytes."""
    found = []
    total = 0
    for top in ("/usr/bin", "/usr/lib/x86_64-linux-gnu", "/usr/lib"):
        for folder, dirs, files in os.walk(top):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(folder, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                size = os.path.getsize(path)
                if size < 4096 or size > largest or path in found:
                    continue
                with open(path, "rb") as f:
                    if f.read(4) != b"\x7fELF":
                        continue
                found.append(path)
                total += size
                if total >= limit:
                    return found
    return found


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_mixed(root):
    """~140 MB: text files, executables and already compressed data."""
    rng = random.Random(7)
    vocab = vocabulary(rng)
    left, i = TEXT_BYTES, 0
    while left > 0:
        size = min(left, rng.choice([256 << 10, 1 << 20, 3 << 20, 8 << 20]))
        write(os.path.join(root, "text", f"doc{i:03d}.txt"), words(rng, size, vocab))
        left -= size
        i += 1
    os.makedirs(os.path.join(root, "bin"))
    for i, path in enumerate(machine_executables(EXECUTABLE_BYTES)):
        shutil.copyfile(path, os.path.join(root, "bin", f"{i:04d}-{os.path.basename(path)}"))
    left, i = COMPRESSED_BYTES, 0
    while left > 0:
        size = min(left, 2 << 20)
        if i % 2:
            data = rng.randbytes(size)
        else:
            data = zlib.compress(words(rng, size * 3, vocab), 9)[:size]
        write(os.path.join(root, "packed", f"blob{i:03d}.gz"), data)
        left -= len(data)
        i += 1


def make_small(root):
    """SMALL_FILES files of 100 bytes to 16 KiB in 110 folders; one in ten binary."""
    rng = random.Random(8)
    vocab = vocabulary(rng)
    text = words(rng, 8 * MB, vocab)
    binaries = machine_executables(4 * MB)
    blob = b"".join(open(p, "rb").read() for p in binaries)
    for i in range(SMALL_FILES):
        size = int(rng.lognormvariate(7.5, 1.0)) % (16 << 10) + 100
        source = blob if i % 10 == 9 else text
        start = rng.randrange(0, len(source) - size)
        write(os.path.join(root, f"dir{i // 100:03d}", f"file{i:05d}.{'bin' if i % 10 == 9 else 'txt'}"),
              source[start:start + size])


def make_tiny(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for i in range(TINY_ENTRIES):
            z.writestr(f"folder{i // 1000:03d}/entry{i:06d}.txt", b"x")


def zip_tree(root, archive, level):
    subprocess.run(["zip", "-q", "-r", f"-{level}", archive, "."], cwd=root, check=True)


def make_corpora(work):
    archives = {}
    mixed = os.path.join(work, "mixed")
    small = os.path.join(work, "small")
    make_mixed(mixed)
    make_small(small)
    for name, root, level in (("deflated", mixed, 6), ("stored", mixed, 0), ("small", small, 6)):
        archives[name] = os.path.join(work, f"{name}.zip")
        zip_tree(root, archives[name], level)
    # The same data once more in both methods by one compressor (only 7-Zip
    # writes Deflate64), to set our two decoders side by side.
    for name, method in (("7zz-deflate64", "Deflate64"), ("7zz-deflate", "Deflate")):
        archives[name] = os.path.join(work, f"{name}.zip")
        subprocess.run(["7zz", "a", "-tzip", f"-mm={method}", "-bd", archives[name], "."], cwd=mixed,
                       stdout=subprocess.DEVNULL, check=True)
    archives["tiny"] = os.path.join(work, "tiny.zip")
    make_tiny(archives["tiny"])
    sizes = {"deflated": tree_bytes(mixed), "small": tree_bytes(small)}
    shutil.rmtree(mixed)
    shutil.rmtree(small)
    return archives, sizes


def tree_bytes(root):
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(root) for f in files)


# ------------------------------------------------------------------ timing

def run(cmd, expect=0):
    """Wall seconds, processor seconds and peak resident KiB of one run.

    The peak comes from GNU time: the usage wait4 reports would include the
    pages this (large) Python process had when it forked the child."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak.name] + cmd,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        err = proc.stderr.read()
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.stderr.close()
        code = os.waitstatus_to_exitcode(status)
        if expect is not None and code != expect:
            sys.exit(f"{' '.join(cmd)}: exit {code}\n{err.decode(errors='replace')}")
        lines = peak.read().split()
    return wall, usage.ru_utime + usage.ru_stime, int(lines[-1]) if lines else 0, code


def alternating_medians(tools, runs):
    """Runs the commands of tools (name -> command line) in turn, runs times
    each; per name the medians of wall-clock and processor seconds."""
    samples = {name: [] for name in tools}
    for _ in range(runs):
        for name, cmd in tools.items():
            samples[name].append(run(cmd)[:2])
    return {name: (statistics.median(s[0] for s in got), statistics.median(s[1] for s in got))
            for name, got in samples.items()}


def odzip_and_value(doc, convert, default):
    """The arguments ODZIP [VALUE] of the scripts beside this one: odzip's
    absolute path and the value (default when absent); else the usage and
    exit status 2."""
    if len(sys.argv) not in (2, 3):
        print(doc)
        sys.exit(2)
    return os.path.abspath(sys.argv[1]), convert(sys.argv[2]) if len(sys.argv) == 3 else default


class Tool:
    """A command, given the run number (for a fresh output folder)."""

    def __init__(self, name, cmd, output=None):
        self.name = name
        self.cmd = cmd        # the command line, given the run number
        self.output = output  # the folder it fills, given the run number


def same_tree(a, b):
    cmp = filecmp.dircmp(a, b)
    if cmp.left_only or cmp.right_only or cmp.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, cmp.common_files, shallow=False)
    return not mismatch and not errors and all(same_tree(os.path.join(a, d), os.path.join(b, d))
                                               for d in cmp.common_dirs)


def measure(ours, peers, runs):
    """Alternating runs; per tool the lists of (wall, cpu, peak KiB)."""
    tools = [ours] + peers
    samples = {t.name: [] for t in tools}
    # Untimed first round: warms the page cache and checks the outputs agree.
    for t in tools:
        run(t.cmd(0))
    if ours.output:
        for t in peers:
            if not same_tree(t.output(0), ours.output(0)):
                sys.exit(f"{ours.name} and {t.name} wrote different trees")
    for t in tools:
        if t.output:
            shutil.rmtree(t.output(0), ignore_errors=True)
    for n in range(1, runs + 1):
        for t in tools:
            wall, cpu, peak, _ = run(t.cmd(n))
            samples[t.name].append((wall, cpu, peak))
            if t.output:
                shutil.rmtree(t.output(n), ignore_errors=True)
    return samples


def paired_ratio(ours, peer, field):
    return statistics.median(o[field] / p[field] for o, p in zip(ours, peer))


# ------------------------------------------------------------------ table

class Table:
    def __init__(self):
        self.rows = []

    def add(self, work, ours, peer, peer_value, ratio, cpu_ratio, memory):
        self.rows.append((work, ours, peer, peer_value, ratio, cpu_ratio, memory))
        print("  " + " | ".join(str(c) for c in self.rows[-1]), file=sys.stderr, flush=True)

    def print(self):
        head = ("work", "ours", "peer", "peer median", "ours/peer", "cpu", "peak MiB ours/peer")
        widths = [max(len(str(r[i])) for r in self.rows + [head]) for i in range(len(head))]
        line = lambda r: "  ".join(str(c).ljust(w) if i < 3 else str(c).rjust(w)
                                   for i, (c, w) in enumerate(zip(r, widths)))
        print(line(head))
        print("  ".join("-" * w for w in widths))
        for r in self.rows:
            print(line(r))


def command_row(table, work, ours, peers, runs):
    samples = measure(ours, peers, runs)
    mine = samples[ours.name]
    our_wall = statistics.median(s[0] for s in mine)
    our_peak = max(s[2] for s in mine) / 1024
    for i, peer in enumerate(peers):
        theirs = samples[peer.name]
        table.add(work if i == 0 else "", f"{ours.name} {our_wall:.3f} s", peer.name,
                  f"{statistics.median(s[0] for s in theirs):.3f} s",
                  f"{paired_ratio(mine, theirs, 0):.2f}", f"{paired_ratio(mine, theirs, 1):.2f}",
                  f"{our_peak:.1f} / {max(s[2] for s in theirs) / 1024:.1f}")


def find_inflate_benchmark(build):
    for name in sorted(os.listdir(build)):
        path = os.path.join(build, name)
        if name.endswith("_benchmarks") and os.access(path, os.X_OK):
            listed = subprocess.run([path, "--benchmark_list_tests", "--benchmark_filter=^inflate/versus/mixed$"],
                                    capture_output=True, text=True).stdout
            if listed.strip():
                return path
    sys.exit(f"no benchmark program with inflate/versus/mixed in {build}")


def inflate_rows(table, build, runs):
    program = find_inflate_benchmark(build)
    out = subprocess.run([program, "--benchmark_filter=^inflate/versus/mixed$",
                          f"--benchmark_repetitions={runs}", "--benchmark_format=json"],
                         capture_output=True, text=True, check=True).stdout
    reps = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    if any(b.get("error_occurred") for b in reps):
        sys.exit("inflate benchmark: " + reps[0].get("error_message", "failed"))
    ours = statistics.median(b["ours_MB/s"] for b in reps)
    for i, peer in enumerate(("libdeflate", "zlib")):
        table.add("inflate, mixed corpus (speed)" if i == 0 else "", f"ours {ours:.0f} MB/s", peer,
                  f"{statistics.median(b[peer + '_MB/s'] for b in reps):.0f} MB/s",
                  f"{1 / statistics.median(b['ours/' + peer] for b in reps):.2f}", "", "")


def jobs_tool(odzip, verb, jobs, archive, dest):
    """odzip extract|test -j JOBS; extract writes into dest(n)."""
    name = f"odzip {verb} -j {jobs}"
    if verb == "test":
        return Tool(name, lambda n: [odzip, "test", "-j", str(jobs), archive])
    return Tool(name, lambda n: [odzip, "extract", "-j", str(jobs), archive, dest(n)], dest)


def supports_jobs(odzip, archive):
    return run([odzip, "test", "-j", "1", archive], expect=None)[3] == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", help="folder for the corpora (default: a temporary one)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    odzip = os.path.join(build, "tools", "odzip", "odzip")
    floor = os.path.join(build, "tools", "bench", "test_floor")
    runs = max(args.runs, 5)

    with tempfile.TemporaryDirectory(dir=args.work and os.path.abspath(args.work)) as work:
        print("making corpora ...", file=sys.stderr, flush=True)
        archives, sizes = make_corpora(work)
        out = lambda tool, n: os.path.join(work, "out", f"{tool}-{n}")
        table = Table()
        print(f"rows (pairs of {runs} runs):", file=sys.stderr, flush=True)
        inflate_rows(table, build, runs)

        # The single-threaded rows ask for one job where odzip decodes
        # several entries at once by default.
        parallel = supports_jobs(odzip, archives["small"])
        one = ["-j", "1"] if parallel else []
        deflated = archives["deflated"]
        command_row(table, f"test, deflated corpus ({sizes['deflated'] / MB:.0f} MB)",
                    Tool("odzip", lambda n: [odzip, "test", *one, deflated]),
                    [Tool("floor", lambda n: [floor, deflated]),
                     Tool("unzip -t", lambda n: ["unzip", "-tq", deflated]),
                     Tool("7zz t", lambda n: ["7zz", "t", "-bd", deflated])], runs)
        command_row(table, "test, Deflate64 corpus (7zz, same data)",
                    Tool("odzip", lambda n: [odzip, "test", *one, archives["7zz-deflate64"]]),
                    [Tool("odzip on Deflate", lambda n: [odzip, "test", *one, archives["7zz-deflate"]])], runs)
        listed = subprocess.run([odzip, "list", archives["tiny"]], capture_output=True, check=True).stdout
        lines = listed.count(b"\n")
        if lines != TINY_ENTRIES:
            sys.exit(f"odzip listed {lines} entries, expected {TINY_ENTRIES}")
        command_row(table, f"list, {TINY_ENTRIES:,} entries",
                    Tool("odzip", lambda n: [odzip, "list", archives["tiny"]]),
                    [Tool("unzip -l", lambda n: ["unzip", "-l", archives["tiny"]])], runs)
        for key, label in (("deflated", f"deflated corpus ({sizes['deflated'] / MB:.0f} MB)"),
                           ("small", f"{SMALL_FILES:,} small files ({sizes['small'] / MB:.0f} MB)"),
                           ("stored", "stored corpus")):
            archive = archives[key]
            command_row(table, f"extract, {label}",
                        Tool("odzip", lambda n, a=archive, k=key: [odzip, "extract", *one, a, out("odzip-" + k, n)],
                             lambda n, k=key: out("odzip-" + k, n)),
                        [Tool("unzip -qo", lambda n, a=archive, k=key: ["unzip", "-qo", a, "-d", out("unzip-" + k, n)],
                              lambda n, k=key: out("unzip-" + k, n)),
                         Tool("7zz x", lambda n, a=archive, k=key: ["7zz", "x", "-y", "-bd", f"-o{out('7zz-' + k, n)}", a],
                              lambda n, k=key: out("7zz-" + k, n))], runs)

        jobs = os.cpu_count() or 1
        for verb in ("extract", "test"):
            for key in ("deflated", "small"):
                label = f"{verb} -j {jobs}, {key}"
                if not parallel:
                    table.add(label, "n/a", f"odzip {verb} -j 1", "n/a", "n/a", "n/a", "n/a")
                    continue
                tools = [jobs_tool(odzip, verb, j, archives[key], lambda n, j=j, k=key: out(f"j{j}-{k}", n))
                         for j in (jobs, 1)]
                command_row(table, label, tools[0], tools[1:], runs)
        shutil.rmtree(os.path.join(work, "out"), ignore_errors=True)

    print()
    print(f"Medians of {runs} runs. ours/peer: median of the per-pair ratios of wall-clock time, cpu: of "
          f"processor time;\nbelow 1.00 we are faster. The inflate rows give the ratio of the times "
          f"(the peer's speed / ours),\ntimed by processor time inside one program.")
    table.print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
