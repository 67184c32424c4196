#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A signal that ends a run whose console output is stuck: a pipe whose
# buffer is full and that is never read (blocking and non-blocking), a
# terminal whose output is stopped (Ctrl-S), the closing banner stuck in a
# full pipe. Each run ends within 1.5 seconds with 255, its new table and
# its lock file removed, the table as it should be. A pipe read after the
# signal gets the first bytes the run had written to its console, none
# twice.
# stuck_output.sh PROGRAM STUCK_OUTPUT: the program and the helper that
# makes the output stuck.
set -u
program=$(realpath "$1")
stuck_output=$(realpath "$2")
source "$(dirname "$0")/report.sh"
scratch
source "$(dirname "$0")/directory.sh"

# The shell gives its jobs some signals ignored, which the program keeps.
with_defaults=(env --default-signal=INT,QUIT,TERM,HUP)
fifo=$work/fifo

# prefix_of GOT WHOLE: nothing when GOT holds the first bytes of WHOLE, none
# twice, else where they part.
prefix_of() {
    local size
    size=$(wc -c <"$1")
    head -c "$size" "$2" | cmp -s - "$1" && return
    echo "the $size bytes of $1 are not the first of $2: $(head -c "$size" "$2" | cmp - "$1" 2>&1)"
}

now_ms() { local t=${EPOCHREALTIME/./}; echo $((10#$t / 1000)); }

# held ROOM: a holder keeps $fifo filled, with room for ROOM bytes only,
# and reads nothing until let go; $holder.
held() {
    rm -f "$fifo" "$work/said" "$work/got" && mkfifo "$fifo"
    "$stuck_output" hold "$fifo" "$1" "$work/got" >"$work/said" &
    holder=$!
    for _ in $(seq 1 250); do grep -qs '^held$' "$work/said" && return; sleep 0.02; done
}
# let_go: the holder reads the pipe to its end into $work/got, once the run
# is gone; $pending, what the run had put in the pipe before.
let_go() { kill -TERM $holder; }
pending_of() { wait $holder; pending=$(sed -n 's/^pending //p' "$work/said"); }

# stuck_with_copy PID: waits until the run has begun its new table, and a
# little longer, so that it is stuck in its console write; $stuck says so.
stuck_with_copy() {
    for _ in $(seq 1 250); do ls zyl.hi.*.tmp >/dev/null 2>&1 && break; sleep 0.02; done
    sleep 0.3
    if kill -0 "$1" 2>/dev/null && ls zyl.hi.*.tmp >/dev/null 2>&1; then
        stuck="stuck, its new table begun"
    else
        stuck="not stuck: $(listing)"
    fi
}

# ended JOB [RUN]: waits for the job, at most 5 seconds, then kills it and
# the run it started; $status and $in_time, which says how long it took
# from the call.
ended() {
    local begun
    begun=$(now_ms)
    for _ in $(seq 1 500); do kill -0 "$1" 2>/dev/null || break; sleep 0.01; done
    if kill -0 "$1" 2>/dev/null; then
        kill -KILL "$@" 2>/dev/null
        wait "$1"
        status=killed in_time="still running after 5 s"
        return
    fi
    wait "$1"; status=$?
    local took=$(($(now_ms) - begun))
    [ $took -le 1500 ] && in_time="within 1.5 s" || in_time="after $took ms"
}

# A full pipe that is never read, blocking and non-blocking: the run is
# stuck in the console write before the rename.
for way in blocking nonblocking; do
    for signal in TERM HUP; do
        setup ALPHA
        table ALPHA 10
        cp zyl.hi "$work/old"
        held 0
        made=("$program")
        [ $way = nonblocking ] && made=("$stuck_output" nonblocking "$program")
        "${with_defaults[@]}" "${made[@]}" >"$fifo" 2>"$work/err" &
        pid=$!
        stuck_with_copy $pid
        kill -s $signal $pid
        ended $pid
        let_go
        pending_of
        check "a full $way pipe never read, SIG$signal: 255 $in_time, nothing left, the old table" \
            [ "$stuck" = "stuck, its new table begun" ] [ "$status" = 255 ] \
            [ "$in_time" = "within 1.5 s" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ] \
            [ -z "$(differences zyl.hi "$work/old")" ] [ "$pending" = 0 ] [ ! -s "$work/err" ]
    done
done

# A terminal whose output is stopped: the run waits for its attendance
# pipe in the last load, its new table begun, while the terminal is
# stopped; then the list comes, and the run is stuck in its next dot.
for signal in TERM HUP; do
    setup
    rm WIRKLICH.DA && mkfifo WIRKLICH.DA
    table ANNA 1
    cp zyl.hi "$work/old"
    rm -f "$work/said"
    (
        for load in 1 2; do
            printf 'BERT\r\nx\r\n' >WIRKLICH.DA
            sleep 0.2
        done
        exec 5>WIRKLICH.DA
        for _ in $(seq 1 250); do grep -qs '^stopped' "$work/said" && break; sleep 0.02; done
        printf 'BERT\r\nx\r\n' >&5
    ) >/dev/null 2>&1 &
    feeder=$!
    "${with_defaults[@]}" "$stuck_output" stopped "PASS 2 " "$program" >"$work/said" &
    helper=$!
    wait $feeder
    pid=$(sed -n 's/^stopped //p' "$work/said")
    stuck_with_copy "${pid:-0}"
    [ -n "$pid" ] && kill -s $signal "$pid"
    ended $helper $pid
    check "a stopped terminal, SIG$signal: 255 $in_time, nothing left, the old table" \
        [ "$stuck" = "stuck, its new table begun" ] [ "$status" = 255 ] \
        [ "$in_time" = "within 1.5 s" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ] \
        [ -z "$(differences zyl.hi "$work/old")" ]
done

# The closing banner stuck in a full pipe: the bytes before the rename fit
# in the pipe, the banner does not. The interrupt says that the table was
# updated, although standard output takes nothing more. Both builds write
# the console to the shared description as it is, which takes what fits.
banner_room=300
setup ALPHA
table ALPHA 10
held $banner_room
"${with_defaults[@]}" "$program" >"$fifo" 2>"$work/err" &
pid=$!
for _ in $(seq 1 250); do [ "$(scores)" = "ALPHA 11" ] && break; sleep 0.02; done
sleep 0.3
kill -0 $pid 2>/dev/null && stuck="stuck after the rename" || stuck="not stuck: $(scores)"
kill -TERM $pid
ended $pid
let_go
pending_of
check "the closing banner stuck in a full pipe, SIGTERM: 255 $in_time, the table updated, and said" \
    [ "$stuck" = "stuck after the rename" ] [ "$status" = 255 ] [ "$in_time" = "within 1.5 s" ] \
    [ "$(cat "$work/err")" = "zyl_hi: zyl.hi: interrupted (zyl.hi was updated)" ] \
    [ "$(scores)" = "ALPHA 11" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]

# A pipe with room for one page, read only after SIGTERM: the run has
# written a part of its console output before the signal, and the reader
# gets the output's first bytes, none twice; what the stuck write carried
# is not offered again.
names() { for i in $(seq 1 99); do printf 'NAME%02d\r\nx\r\n' $i; done; }
scored() { for i in $(seq 1 99); do printf 'NAME%02d\r\n%d\r\n' $i $i; done; }
setup
names >WIRKLICH.DA
scored >zyl.hi
cp zyl.hi "$work/old"
"$program" >"$work/clean" 2>/dev/null
cp "$work/old" zyl.hi
# What the console had when the run went to put its new table in place:
# the whole output but for the last dot and the closing banner.
clean=$(cat "$work/clean")
printf '%s' "${clean%.$'\r\n'FiNiSHED!*}" >"$work/expected"
held 4096
"${with_defaults[@]}" "$program" >"$fifo" 2>"$work/err" &
pid=$!
stuck_with_copy $pid
kill -TERM $pid
let_go
ended $pid
pending_of
size=$(wc -c <"$work/expected")
[ "${pending:-0}" -gt 0 ] && [ "${pending:-0}" -lt "$size" ] &&
    before="a part written before the signal" || before="$pending of $size bytes before the signal"
check "a pipe read after SIGTERM gets the first bytes, none twice: 255 $in_time, the old table" \
    [ "$stuck" = "stuck, its new table begun" ] [ "$before" = "a part written before the signal" ] \
    [ "$status" = 255 ] [ "$in_time" = "within 1.5 s" ] \
    [ -z "$(prefix_of "$work/got" "$work/expected")" ] \
    [ "$(listing)" = "WIRKLICH.DA zyl.hi " ] [ -z "$(differences zyl.hi "$work/old")" ]

# No signal is held back across a call that may wait on another process:
# what the run does while they are deferred (from a block of them to the
# mask given back) is no open, no lock and no wait that keeps them out; a
# look whether a stream has room (a poll that does not wait) may be.
tracing_for "the calls made while signals are deferred" "$program"
if [ $tracing = yes ]; then
    setup ALPHA
    table ALPHA 10
    ASAN_OPTIONS=detect_leaks=0 strace -qq -o "$work/trace" \
        -e trace=rt_sigprocmask,open,openat,fcntl,pselect6,ppoll,poll "$program" 2>&1 | cat >/dev/null
    deferred=$(awk '/^rt_sigprocmask\(SIG_BLOCK, ~\[/ { blocked = 1; next }
        /^rt_sigprocmask\(SIG_SETMASK, \[\]/ { blocked = 0; next }
        blocked && !/sigmask=\[\]/ && !/^poll\(.*, 0\)/ { print }' "$work/trace")
    check "no open, lock or wait while signals are deferred" \
        [ -z "$deferred" ] [ "$(scores)" = "ALPHA 11" ]
fi

exit $failed
