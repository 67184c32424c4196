#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The run lock when its file changes under a waiter: a waiter that wins the
# lock of a file no longer under the lock file's name lets go and waits for
# the file that is, and a link planted at the lock file is not followed.
set -u
program=$(realpath "$1")
hold_lock=$(realpath "$2")
source "$(dirname "$0")/report.sh"
scratch
source "$(dirname "$0")/lock_files.sh"

# A waiter that wins the lock of a file no longer under the lock file's
# name lets go and waits for the lock of the file that is: the old file
# removed, or kept under a second link, and a new one made and held.
for change in removed linked; do
    setup
    hold "$hold_lock" zyl.hi.lock 30
    first_holder=$holder
    "$program" >/dev/null 2>"$work/err" &
    run=$!
    # The run says it waits after a second in the lock: only then is the
    # file changed under it, and the new holder keeps it long enough to
    # be seen waiting even on a loaded machine.
    for _ in $(seq 1 200); do grep -q waiting "$work/err" && break; sleep 0.05; done
    [ $change = linked ] && ln zyl.hi.lock "$work/second_link"
    rm zyl.hi.lock
    hold "$hold_lock" zyl.hi.lock 3
    kill $first_holder; wait $first_holder 2>/dev/null
    sleep 0.5
    kill -0 $run 2>/dev/null && waiting=yes || waiting=no
    before=$(scores)
    wait $run; status=$?
    wait $holder
    rm -f "$work/second_link"
    check "a waiter on a lock file $change and made anew waits for the new one" \
        [ $waiting = yes ] [ "$before" = "ALPHA 10" ] [ $status = 0 ] [ "$(scores)" = "ALPHA 11" ] \
        [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]
done

# With no table at the start, a link made at its name while the run waits
# for the lock leads to a table that lock does not guard: the run stops
# with 32, the table there as it was.
setup
rm zyl.hi && mkdir club && printf 'ALPHA\r\n10\r\n' >club/zyl.hi
hold "$hold_lock" zyl.hi.lock 30
"$program" >"$work/out" 2>"$work/err" &
run=$!
for _ in $(seq 1 200); do grep -q waiting "$work/err" && break; sleep 0.05; done
ln -s club/zyl.hi zyl.hi
kill $holder; wait $holder 2>/dev/null
wait $run; status=$?
check "a link made at the missing table's name during the lock wait: 032, its table kept" \
    [ $status = 32 ] [ "$(cat "$work/out")" = $'Runtime error 032 at 0001:0004.\r' ] \
    [ "$(cat "$work/err")" = "zyl_hi: zyl.hi: waiting for another run to finish
zyl_hi: zyl.hi: another program replaced the file during the run; nothing was changed; run zyl_hi again" ] \
    [ "$(scores)" = "ALPHA 10" ] [ "$(ls -A club)" = zyl.hi ] [ "$(readlink zyl.hi)" = club/zyl.hi ]

# A link planted at the lock file is not followed: the run stops at once,
# the link and what it leads to as they were.
setup
echo precious >"$work/elsewhere"
ln -s "$work/elsewhere" zyl.hi.lock
started=$SECONDS
out=$("$program" 2>"$work/err"); status=$?
took=$((SECONDS - started))
check "a link at the lock file: stops at once with $status, link and target kept" \
    [ $status = 3 ] [ "$out" = $'Runtime error 003 at 0001:0003.\r' ] [ $took -le 5 ] \
    [ "$(readlink zyl.hi.lock)" = "$work/elsewhere" ] [ "$(cat "$work/elsewhere")" = precious ] \
    [ "$(scores)" = "ALPHA 10" ]

exit $failed
