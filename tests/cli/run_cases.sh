#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the program once in a scratch copy of each case's "before" folder and
# compares the console output, the exit status and every file afterwards. A
# case without a "stderr" file expects nothing on standard error. A case
# with a "dated" file gives the copied files that date (touch -d) first.
set -u
program=$1
cases=$2
failed=0
for dir in "$cases"/*/; do
    name=$(basename "$dir")
    work=$(mktemp -d)
    cp -R "$dir/before/." "$work/"
    rm -f "$work/.keep"
    if [ -f "$dir/dated" ]; then
        find "$work" -mindepth 1 -exec touch -d "$(cat "$dir/dated")" {} +
    fi
    (cd "$work" && "$program" >"$work.out" 2>"$work.err")
    status=$?
    rm -f "$work/.keep"
    expected_status=$(cat "$dir/status")
    problem=""
    [ "$status" = "$expected_status" ] || problem="status $status, expected $expected_status"
    cmp -s "$work.out" "$dir/stdout" || problem="$problem; standard output differs"
    expected_err=/dev/null
    [ -f "$dir/stderr" ] && expected_err=$dir/stderr
    cmp -s "$work.err" "$expected_err" || problem="$problem; standard error differs"
    expected_after=$(mktemp -d)
    cp -R "$dir/after/." "$expected_after/"
    rm -f "$expected_after/.keep"
    diff -r "$work" "$expected_after" >/dev/null || problem="$problem; files afterwards differ"
    if [ -n "$problem" ]; then
        echo "FAIL $name: ${problem#; }"
        diff -r "$work" "$expected_after" | head -n 5
        failed=1
    else
        echo "ok   $name"
    fi
    rm -rf "$work" "$work.out" "$work.err" "$expected_after"
done
exit $failed
