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
# The Windows build runs through wine, and its diagnostics end in Windows'
# own words for an error, as wine gives them: a case whose diagnostic holds
# such words keeps them in stderr.windows. There every line of a diagnostic
# ends in CR LF; the files hold the lines as on other systems.
expected_stderr=stderr
line_ends() { cat; }
if head -n 2 "$program" 2>/dev/null | grep -q wine; then
    expected_stderr=stderr.windows
    line_ends() { sed 's/$/\r/'; }
fi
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
    stderr_file=$dir/$expected_stderr
    [ -f "$stderr_file" ] || stderr_file=$dir/stderr
    [ -f "$stderr_file" ] || stderr_file=/dev/null
    line_ends <"$stderr_file" | cmp -s "$work.err" - || problem="$problem; standard error differs"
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
