#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What only the Windows program meets, run under wine: a table whose
# read-only attribute is set, a table another program holds open, the lock
# held by another run, several runs at once, and the options.
set -u
program=$1
hold_open=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/report.sh"

setup() {
    rm -rf "$work/d" && mkdir "$work/d" && cd "$work/d" || exit 1
    printf 'ALPHA\r\nx\r\n' >WIRKLICH.DA
    printf 'ALPHA\r\n10\r\n' >zyl.hi
    cp zyl.hi "$work/old"
}
scores() { tr -d '\r' <zyl.hi | paste -d ' ' - -; }
listing() { ls -A | tr '\n' ' '; }
# Starts the holder and waits until it has the file.
hold() {
    "$hold_open" "$1" "$2" >"$work/held" &
    holder=$!
    for _ in $(seq 1 200); do [ -s "$work/held" ] && break; sleep 0.05; done
}

# The read-only attribute (which wine keeps as a file without write
# permission): the table is not replaced.
setup
chmod a-w zyl.hi
out=$("$program" 2>"$work/err"); status=$?
check "read-only attribute: 5 at 0005:0008, table unchanged" \
    [ $status = 5 -a "${out##*$'\n'}" = $'Runtime error 005 at 0005:0008.\r' \
      -a "$(scores)" = "ALPHA 10" -a "$(listing)" = "WIRKLICH.DA zyl.hi " ]
# The reason is in Windows' own words, not those of a C library.
reason=$(tr -d '\r' <"$work/err")
check "read-only attribute: Windows' own words" \
    [ "${reason#zyl_hi: zyl.hi: cannot replace it: }" != "$reason" \
      -a "${reason%Permission denied}" = "$reason" ]
chmod u+w zyl.hi

# A table that another program holds open is a sharing violation.
setup
hold zyl.hi 3
out=$("$program" 2>"$work/err"); status=$?
kill $holder 2>/dev/null; wait $holder 2>/dev/null
check "table held open by another program: 32 at 0001:0004" \
    [ $status = 32 -a "$out" = $'Runtime error 032 at 0001:0004.\r' -a "$(scores)" = "ALPHA 10" ]

# The lock of another run: wait, say so once, then update.
setup
hold zyl.hi.lock 2
"$program" >/dev/null 2>"$work/err"; status=$?
wait $holder
check "lock held by another run: waits, then updates" \
    [ $status = 0 -a "$(cat "$work/err")" = "zyl_hi: zyl.hi: waiting for another run to finish" \
      -a "$(scores)" = "ALPHA 11" -a "$(listing)" = "WIRKLICH.DA zyl.hi " ]

# Several runs at once count every raise.
setup
pids=()
for _ in 1 2 3 4; do "$program" >/dev/null 2>&1 & pids+=($!); done
statuses=0
for pid in "${pids[@]}"; do wait "$pid" || statuses=1; done
check "four runs at once: every raise counted" \
    [ $statuses = 0 -a "$(scores)" = "ALPHA 14" -a "$(listing)" = "WIRKLICH.DA zyl.hi " ]

# The options answer without touching a file; a wrong one stops with 64.
setup
version=$("$program" --version | head -n 1)
"$program" --bogus >/dev/null 2>"$work/err"; status=$?
check "options" \
    [ "${version%% [0-9]*}" = "zyl_hi (zyl-hi)" -a $status = 64 \
      -a "$(head -n 1 "$work/err")" = "zyl_hi: unrecognized option '--bogus'" -a "$(scores)" = "ALPHA 10" ]

exit $failed
