#!/bin/bash
# The test command: sets up the machine, checks the layering of the
# folders, builds the native, sanitizer, Windows and fuzz trees and a plain
# Release tree (configured as a user would, without a preset) and runs all
# their tests (the Windows ones under Wine on a headless display). Exits
# non-zero when anything fails.
set -uo pipefail

root_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$root_dir"

scripts/setup.sh || exit 1

presets=(linux sanitize windows fuzz plain)
[ $# -gt 0 ] && presets=("$@")

status=0
passed=0
failed=0

echo "=== layering"
if python3 scripts/check_layers.py; then
    passed=$((passed + 1))
else
    status=1; failed=$((failed + 1))
fi

shared_dir=${OD_SHARED_FIXTURES:-$root_dir/../shared/fixtures}
if [ -z "${OD_SHARED_FIXTURES:-}" ] && [ ! -d "$shared_dir" ]; then
    echo "=== shared fixtures folder $shared_dir not found: the tests that read it are skipped"
fi

source scripts/wine-session.sh

for preset in "${presets[@]}"; do
    echo "=== $preset: configure and build"
    mkdir -p build
    # "plain" is the tree a user gets from a bare configure: default
    # generator and compiler, Release, warnings not treated as errors.
    if [ "$preset" = plain ]; then
        configure=(cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=Release)
        build=(cmake --build build/plain -j "$(nproc)" -- -k)
        test_args=(--test-dir build/plain --output-on-failure)
    else
        configure=(cmake --preset "$preset")
        build=(cmake --build --preset "$preset" -- -k 0)
        test_args=(--preset "$preset")
    fi
    if ! "${configure[@]}" >"build/$preset.configure.log" 2>&1; then
        cat "build/$preset.configure.log"
        echo "=== $preset: configure FAILED"
        status=1; failed=$((failed + 1)); continue
    fi
    rm -f "build/$preset.configure.log"
    if ! "${build[@]}"; then
        echo "=== $preset: build FAILED"
        status=1; failed=$((failed + 1)); continue
    fi
    if [ "$preset" = windows ]; then
        wine_session_start "$root_dir/build/windows/wineprefix" || { status=1; continue; }
    fi
    echo "=== $preset: tests"
    log=$(mktemp)
    ctest "${test_args[@]}" -j2 2>&1 | tee "$log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
    if [ -n "$line" ]; then
        total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
        bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
        passed=$((passed + total - bad)); failed=$((failed + bad))
    fi
    rm -f "$log"
done
wine_session_stop

echo
echo "${passed} passed, ${failed} failed"
exit $status
