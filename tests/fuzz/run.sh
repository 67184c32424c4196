#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every fuzz target for the given number of seconds on a scratch copy
# of its seed corpus; fails on any crash, leak or sanitizer report.
set -euo pipefail
dir=$1
seconds=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in number_reader loaders update_run; do
    mkdir -p "$scratch/$target"
    "$dir/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$scratch/" "$scratch/$target" "$here/corpus/$target" \
        2>"$scratch/$target.log" || { tail -n 40 "$scratch/$target.log"; exit 1; }
    echo "$target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$target.log" |
        grep -o '[0-9]*$') runs"
done
