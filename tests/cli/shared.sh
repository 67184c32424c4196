#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs that meet in one directory, and what a real directory may hold:
# several runs at once, a run that waits for the lock and one that gives
# up, leftover copies, closed standard streams, a link to nothing, a
# read-only table, a full console and every signal that ends a process
# (files of another user are other_users.sh). With "timeout" as the third argument only the run that
# gives up after 30 seconds, so that it can go on beside the others.
set -u
program=$(realpath "$1")
hold_lock=$(realpath "$2")
mode=${3:-all}
source "$(dirname "$0")/report.sh"
scratch

# A job that a script starts with & has SIGINT and SIGQUIT ignored, which
# the program keeps as it finds them; the runs that get those signals here
# are given the defaults a terminal's job has.
with_defaults=(env --default-signal=INT,QUIT)

source "$(dirname "$0")/directory.sh"

if [ "$mode" = timeout ]; then
    # Another run keeps the lock: after a second a word, after 30 seconds
    # the run gives up with 32 and has changed nothing.
    setup ALPHA
    table ALPHA 10
    cp zyl.hi "$work/old"
    "$hold_lock" zyl.hi.lock 60 >"$work/held" &
    holder=$!
    for _ in $(seq 1 100); do [ -s "$work/held" ] && break; sleep 0.05; done
    started=$SECONDS
    out=$("$program" 2>"$work/err"); status=$?
    took=$((SECONDS - started))
    kill $holder; wait $holder 2>/dev/null
    check "a run gives up after 30 seconds: status $status after ${took}s" \
        [ $status = 32 ] [ "$out" = $'Runtime error 032 at 0001:0003.\r' ] \
        [ $took -ge 29 ] [ $took -le 33 ]
    expected="zyl_hi: zyl.hi: waiting for another run to finish
zyl_hi: zyl.hi: another run has kept the table locked for 30 seconds; nothing was changed"
    check "giving up is explained and leaves the table" \
        [ "$(cat "$work/err")" = "$expected" ] [ -z "$(differences zyl.hi "$work/old")" ] \
        [ "$(listing)" = "WIRKLICH.DA zyl.hi zyl.hi.lock " ]
    exit $failed
fi

# k runs at once on ALPHA 10 with ALPHA listed once: every raise counts.
for k in 2 5 10; do
    lost=0
    for trial in $(seq 1 12); do
        setup ALPHA
        table ALPHA 10
        pids=()
        for _ in $(seq 1 $k); do "$program" >/dev/null 2>>"$work/err.$k" & pids+=($!); done
        statuses=0
        for pid in "${pids[@]}"; do wait "$pid" || statuses=1; done
        if [ "$(scores)" != "ALPHA $((10 + k))" ] || [ $statuses != 0 ] ||
            [ "$(listing)" != "WIRKLICH.DA zyl.hi " ]; then
            lost=$((lost + 1))
            echo "  trial $trial: $(scores | tr '\n' ' ')/ $(listing)"
        fi
    done
    check "$k runs at once, 12 times: every raise counted" [ $lost = 0 ]
done

# Five first runs at once: one creates the table, four update it.
setup ALPHA
pids=()
for i in 1 2 3 4 5; do "$program" >"$work/out.$i" 2>/dev/null & pids+=($!); done
for pid in "${pids[@]}"; do wait "$pid"; done
check "five first runs at once: one first run and four updates" \
    [ "$(scores)" = "ALPHA 5" ] [ "$(cat "$work"/out.* | grep -c 'NOT FOUND ... CREATING')" = 1 ] \
    [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]

# A run that finds the lock held waits, says so once, and then goes on; the
# holder removes its lock file, so the waiter must lock the file that is
# there now, not the one it opened.
setup ALPHA
table ALPHA 10
"$hold_lock" zyl.hi.lock 1.5 >"$work/held" &
holder=$!
for _ in $(seq 1 100); do [ -s "$work/held" ] && break; sleep 0.05; done
"$program" >/dev/null 2>"$work/err"; status=$?
wait $holder
check "a run waits for the lock, says so once, then updates" \
    [ $status = 0 ] [ "$(cat "$work/err")" = "zyl_hi: zyl.hi: waiting for another run to finish" ] \
    [ "$(scores)" = "ALPHA 11" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]

# Ctrl+C while waiting: 255, and the other run's lock file is left alone.
setup ALPHA
table ALPHA 10
"$hold_lock" zyl.hi.lock 5 >"$work/held" &
holder=$!
for _ in $(seq 1 100); do [ -s "$work/held" ] && break; sleep 0.05; done
"${with_defaults[@]}" "$program" >/dev/null 2>&1 &
pid=$!
sleep 0.3
kill -INT $pid
wait $pid; status=$?
check "Ctrl+C while waiting for the lock" \
    [ $status = 255 ] [ "$(scores)" = "ALPHA 10" ] [ -e zyl.hi.lock ]
kill $holder; wait $holder 2>/dev/null

# Copies left by runs that were killed go; nothing else is touched.
setup ALPHA
table ALPHA 10
for f in zyl.hi.99999.tmp zyl.hi.12-3.tmp zyl.hi.bak zyl.hi.notes.tmp; do echo x >"$f"; done
"$program" >/dev/null 2>"$work/err"; status=$?
check "leftover copies removed, other files kept" \
    [ $status = 0 ] [ "$(listing)" = "WIRKLICH.DA zyl.hi zyl.hi.bak zyl.hi.notes.tmp " ] \
    [ "$(grep -c 'removed this copy left by a run that was cut off' "$work/err")" = 2 ] \
    [ "$(scores)" = "ALPHA 11" ]

# A directory of many files is read to its end: the table under another
# case and a leftover copy of it are found among them.
setup ALPHA
printf 'ALPHA\r\n10\r\n' >ZYL.HI
for i in $(seq 1 600); do : >"some file with a long name number $i"; done
: >ZYL.HI.4711.tmp
"$program" >/dev/null 2>"$work/err"; status=$?
check "a directory of 600 files: table and leftover found" \
    [ $status = 0 ] [ "$(tr -d '\r' <ZYL.HI | paste -d ' ' - -)" = "ALPHA 11" ] \
    [ ! -e ZYL.HI.4711.tmp ] [ ! -e zyl.hi ] [ "$(ls -A | wc -l)" = 602 ]

# Closed standard streams: no file of the run takes their descriptors.
setup ALPHA
table ALPHA 10
"$program" <&- >/dev/null 2>&1; status=$?
check "closed standard input" [ $status = 0 ] [ "$(scores)" = "ALPHA 11" ]
for streams in '<&- >&-' '<&- >&- 2>&-'; do
    for kind in update first; do
        setup ALPHA
        [ $kind = update ] && table ALPHA 10
        [ -e zyl.hi ] && cp zyl.hi "$work/old" || rm -f "$work/old"
        eval "\"\$program\" $streams 2>\"$work/err\"" 2>/dev/null
        status=$?
        [ "$streams" = '<&- >&-' ] && want_err=$(grep -c 'standard output' "$work/err") || want_err=1
        if [ $kind = update ]; then changed=$(differences zyl.hi "$work/old"); else
            changed=$([ ! -e zyl.hi ] || echo "a table was made"); fi
        check "$kind run with $streams closed: stops, table as before" \
            [ $status = 162 ] [ -z "$changed" ] [ "$want_err" = 1 ] \
            [ "$(listing)" = "WIRKLICH.DA $([ $kind = update ] && echo 'zyl.hi ')" ]
    done
done

# A console that cannot take the output stops the run before the commit.
setup ALPHA
table ALPHA 10
"$program" >/dev/full 2>"$work/err"; status=$?
check "console on /dev/full: 101, table unchanged" \
    [ $status = 101 ] [ "$(scores)" = "ALPHA 10" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]

# A link to nothing is not a missing table.
setup ALPHA
ln -s "$work/unmounted/zyl.hi" zyl.hi
out=$("$program" 2>"$work/err"); status=$?
check "dangling symbolic link: 2 at 0001:0004, link kept" \
    [ $status = 2 ] [ "$out" = $'Runtime error 002 at 0001:0004.\r' ] [ -L zyl.hi ] \
    [ "$(readlink zyl.hi)" = "$work/unmounted/zyl.hi" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]

# A run whose attendance file is a pipe, fed twice; the last load then
# waits for a writer that sends nothing. The console goes to a pipe too,
# whose reader keeps all it gets in $work/console.
start_fed_run() {
    setup
    rm WIRKLICH.DA && mkfifo WIRKLICH.DA
    table ANNA 1
    cp zyl.hi "$work/old"
    (
        for load in 1 2; do
            printf 'BERT\r\nx\r\n' >WIRKLICH.DA
            sleep 0.2
        done
        exec 5>WIRKLICH.DA
        exec sleep 10
    ) >/dev/null 2>&1 &
    feeder=$!
    rm -f "$work/out" && mkfifo "$work/out"
    cat "$work/out" >"$work/console" &
    reader=$!
    "$@" "$program" >"$work/out" 2>/dev/null &
    pid=$!
    begun=0
    for _ in $(seq 1 500); do
        ls zyl.hi.*.tmp >/dev/null 2>&1 && begun=1 && break
        sleep 0.02
    done
    sleep 0.05
}

# What the console shows up to the wait of the last load.
console_before_last_load=$({ printf '%s\r\n' "INCREASING USERS' SCORE ...." \
    "BuBbLeSoRTiNg ." "SORTiNG FiNiSHED!" "" "o------------------------------o" \
    "| UPDATING ZYL.HI, PLEASE WAIT |" "o------------------------------o" "PASS 1 .."
    printf 'PASS 2 '; } | od -An -tx1)

# Signals whose default ends the process, the real-time ones among them,
# while the run waits for its attendance file in the last load, after its
# new table was begun: status 255, the old table whole, neither the copy
# nor the lock file left, and every byte the run had written to its
# console on the pipe.
# Under qemu-user the emulator keeps the system's lowest two real-time
# signals for itself: sent to it, they end the emulator, not the program.
# musl keeps one more for itself than glibc, the one that glibc and the
# shell call SIGRTMIN: musl's SIGRTMIN is the shell's SIGRTMIN+1.
lowest_real_time="RTMIN RTMIN+1"
if [ "$(head -c 2 "$program")" = "#!" ]; then
    echo "skip SIGRTMIN and SIGRTMIN+1: the emulator keeps them"
    lowest_real_time=
elif [ $c_library = musl ]; then
    echo "skip SIGRTMIN: musl keeps it"
    lowest_real_time=RTMIN+1
fi
for signal in INT TERM HUP QUIT USR1 USR2 ALRM VTALRM PROF XCPU IO PWR STKFLT \
              $lowest_real_time RTMIN+15 RTMAX-1 RTMAX; do
    start_fed_run "${with_defaults[@]}"
    kill -s "$signal" $pid
    wait $pid; status=$?
    kill $feeder 2>/dev/null; wait $feeder 2>/dev/null
    wait $reader
    check "SIG$signal after the new table was begun" \
        [ $begun = 1 ] [ $status = 255 ] [ -z "$(differences zyl.hi "$work/old")" ] \
        [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]
    check "SIG$signal: the console's bytes reach the pipe" \
        [ "$(od -An -tx1 <"$work/console")" = "$console_before_last_load" ]
done

# A signal that was ignored when the run began (nohup, a background job)
# stays ignored: the run goes on and ends as it would.
for signal in HUP INT QUIT RTMIN+2; do
    start_fed_run env --ignore-signal="$signal"
    kill -s "$signal" $pid
    sleep 0.2
    kill -0 $pid 2>/dev/null && alive=yes || alive=no
    kill $feeder 2>/dev/null; wait $feeder 2>/dev/null
    wait $pid; status=$?
    wait $reader
    check "SIG$signal ignored at the start stays ignored" \
        [ $begun = 1 ] [ $alive = yes ] [ $status != 255 ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]
done

exit $failed
