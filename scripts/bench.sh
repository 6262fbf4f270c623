#!/bin/bash
# The benchmark command: checks the machine is set up, builds the optimized
# tree (build/release) with odzip, the benchmark programs and the reference
# programs, makes the corpora in a temporary folder below build/ and prints
# the table of odzip against its peers (tools/bench/bench.py; its options,
# e.g. --runs 9, are passed on).
set -euo pipefail

root_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$root_dir"

scripts/setup.sh >/dev/null
mkdir -p build
if ! { cmake --preset release && cmake --build --preset release --target od_bench_programs; } \
        >build/release.build.log 2>&1; then
    cat build/release.build.log
    echo "bench: build FAILED" >&2
    exit 1
fi
mkdir -p build/bench-work
exec python3 tools/bench/bench.py build/release --work build/bench-work "$@"
