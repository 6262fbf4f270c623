#!/bin/sh
# Runs one libFuzzer program for a short, fixed time on its corpus and seeds.
# Usage: run_fuzzer.sh PROGRAM SECONDS CORPUS_DIR SEEDS_DIR
set -e
program=$1 seconds=$2 corpus=$3 seeds=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dirs="$work"
[ -d "$corpus" ] && dirs="$dirs $corpus"
[ -d "$seeds" ] && dirs="$dirs $seeds"
# New inputs go to the scratch folder (the first one), never into the tree.
exec "$program" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 $dirs
