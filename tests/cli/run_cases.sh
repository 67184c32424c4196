#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the program once in a scratch copy of each case's "before" folder and
# compares the console output, the exit status and every file afterwards. A
# case without a "stderr" file expects nothing on standard error. A case
# with a "dated" file gives the copied files that date (touch -d) first.
set -u
program=$1
cases=$2
source "$(dirname "$0")/report.sh"
# The Windows build runs through wine, and its diagnostics end in Windows'
# own words for an error, as wine gives them, or Windows' own tools in their
# advice: a case whose diagnostic holds such words keeps them in
# stderr.windows. There every line of a diagnostic
# ends in CR LF; the files hold the lines as on other systems.
expected_stderr=stderr
line_ends() { cat; }
if head -n 2 "$program" 2>/dev/null | grep -q wine; then
    expected_stderr=stderr.windows
    line_ends() { sed 's/$/\r/'; }
fi
# Each case runs in got/ of a scratch directory, beside its expected files
# afterwards in expected/, so that a diff names each file by its own name.
for dir in "$cases"/*/; do
    name=$(basename "$dir")
    scratch=$(mktemp -d)
    work=$scratch/got
    mkdir "$work" "$scratch/expected"
    cp -R "$dir/before/." "$work/"
    rm -f "$work/.keep"
    if [ -f "$dir/dated" ]; then
        find "$work" -mindepth 1 -exec touch -d "$(cat "$dir/dated")" {} +
    fi
    (cd "$work" && "$program" >"$scratch/stdout" 2>"$scratch/stderr")
    status=$?
    rm -f "$work/.keep"
    stderr_file=$dir/$expected_stderr
    [ -f "$stderr_file" ] || stderr_file=$dir/stderr
    [ -f "$stderr_file" ] || stderr_file=/dev/null
    line_ends <"$stderr_file" >"$scratch/expected.stderr"
    cp -R "$dir/after/." "$scratch/expected/"
    rm -f "$scratch/expected/.keep"
    files=$(cd "$scratch" && diff -r -u -a expected got 2>&1 | head -n 40 | cat -v)
    check "$name" [ "$status" = "$(cat "$dir/status")" ] \
        [ -z "$(differences "$scratch/stdout" "$dir/stdout")" ] \
        [ -z "$(differences "$scratch/stderr" "$scratch/expected.stderr")" ] \
        [ -z "$files" ]
    rm -rf "$scratch"
done
exit $failed
