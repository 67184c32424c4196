#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every fuzz target for the given number of seconds on a scratch copy
# of its seed corpus; fails on any crash, leak or sanitizer report. The
# input that set it off is kept in DIR/../../artifacts (build-fuzz/artifacts)
# and named, so that the target can be run on it again.
set -euo pipefail
dir=$1
seconds=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
artifacts=$(cd "$dir/../.." && pwd)/artifacts
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

keep_artifacts() {
    local target=$1
    mkdir -p "$artifacts"
    for found in "$scratch"/artifacts/*; do
        [ -e "$found" ] || continue
        cp "$found" "$artifacts/"
        echo "$target: reproducer kept in $artifacts/$(basename "$found")"
        echo "  run again with: $dir/${target}_fuzz $artifacts/$(basename "$found")"
    done
}

mkdir -p "$scratch/artifacts"
for target in number_reader loaders update_run; do
    mkdir -p "$scratch/$target"
    if ! "$dir/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$scratch/artifacts/" "$scratch/$target" "$here/corpus/$target" \
        2>"$scratch/$target.log" || grep -q 'runtime error:' "$scratch/$target.log"; then
        tail -n 40 "$scratch/$target.log"
        keep_artifacts "$target"
        exit 1
    fi
    echo "$target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$target.log" |
        grep -o '[0-9]*$') runs"
done
