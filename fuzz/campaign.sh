#!/bin/bash
# The fuzzing campaign: builds the fuzz tree (clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer), runs every fuzz target in turn for SECONDS
# seconds, merges the inputs that reached new code into the target's corpus
# (fuzz/corpus/<target>/, replayed by ctest in every other build), keeps each
# crashing input under build/fuzz-campaign/<target>/artifacts/, and prints one
# table: target, executions, coverage, crashes, corpus size.
#
# Usage: fuzz/campaign.sh SECONDS [TARGET...]     (TARGET: inflate, extract, ...)
#
# libFuzzer runs in fork mode with one worker, so a crash, a timeout or an
# out-of-memory stop does not end the run: each is saved and fuzzing goes on.
# A crashing input becomes a regression case once fixed: copy it into the
# target's corpus folder. Inputs over 64 KiB are not merged (the corpus is
# committed); commit the merged files when they stay small.
set -uo pipefail

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
    sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
seconds=$1
shift

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
max_merged_bytes=65536

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for src in fuzz/*_fuzzer.cpp; do
        name=$(basename "$src" .cpp)
        targets+=("${name%_fuzzer}")
    done
fi

echo "=== building the fuzz tree"
if ! cmake --preset fuzz >/dev/null; then
    echo "configure failed" >&2
    exit 1
fi
build_targets=()
for t in "${targets[@]}"; do build_targets+=("${t}_fuzzer"); done
if ! cmake --build --preset fuzz --target "${build_targets[@]}" -- -j2 >/dev/null; then
    echo "build failed" >&2
    exit 1
fi
# The archives the tests make with real tools seed the archive targets.
if cmake --build --preset fuzz --target od_testdata >/dev/null 2>&1; then
    cmake -DSRC="$root/build/fuzz/testdata" -DDST="$root/build/fuzz-campaign/seeds/archives" -DMAX=1048576 \
        -P fuzz/copy_seeds.cmake
fi

count_files() { find "$1" -maxdepth 1 -type f 2>/dev/null | wc -l; }

rows=()
status=0
for t in "${targets[@]}"; do
    program=build/fuzz/fuzz/${t}_fuzzer
    corpus=fuzz/corpus/$t
    work=build/fuzz-campaign/$t
    rm -rf "$work/new"
    mkdir -p "$work/new" "$work/artifacts" "$corpus"
    before=$(count_files "$corpus")
    seeds=()
    case $t in
        zip_open | extract) [ -d build/fuzz-campaign/seeds/archives ] && seeds+=(build/fuzz-campaign/seeds/archives) ;;
    esac

    echo "=== $t: ${seconds}s"
    # New inputs go to the first folder; the corpus itself is only read.
    "$program" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="$work/artifacts/" \
        "$work/new" "$corpus" "${seeds[@]}" >"$work/run.log" 2>&1

    # The last progress line of fork mode:
    #   #N: cov: C ft: F corp: K exec/s: E oom/timeout/crash: O/T/X time: S ...
    last=$(grep -E '^#[0-9]+: cov: ' "$work/run.log" | tail -1)
    execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
    cov=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$last")
    crashes=$(find "$work/artifacts" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)

    # Only inputs that reach what the corpus does not yet reach, and as few
    # as cover it (greedy set cover rather than every new feature).
    find "$work/new" -type f -size +"${max_merged_bytes}"c -delete
    "$program" -set_cover_merge=1 -rss_limit_mb=2048 -timeout=10 "$corpus" "$work/new" >"$work/merge.log" 2>&1
    after=$(count_files "$corpus")

    [ "$crashes" -gt 0 ] && status=1
    rows+=("$(printf '%-14s %12s %9s %8s %8s' "$t" "${execs:-?}" "${cov:-?}" "$crashes" "$before->$after")")
done

echo
printf '%-14s %12s %9s %8s %8s\n' target executions coverage crashes corpus
for row in "${rows[@]}"; do echo "$row"; done
[ $status -ne 0 ] && echo "crashing inputs: build/fuzz-campaign/<target>/artifacts/"
exit $status
