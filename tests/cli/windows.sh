#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What only the Windows program meets, run under wine: a table whose
# read-only attribute is set, a hidden or system table, a table another
# program holds open (for good or for a moment, sharing what it chooses),
# the lock held by another run, several runs at once, Ctrl+C in the lock
# wait, in a wait with output collected and with the output stuck, the
# options with Windows' line ends, and the console's mode given back.
# windows.sh PROGRAM HOLD_OPEN CONSOLE_MODE PROGRAM.EXE: the program and the
# helpers as this system runs them, and the program's own file for a
# helper to start.
set -u
program=$1
hold_open=$2
console_mode=$3
program_exe=$4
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
# How many lines of the files do not end in CR LF.
bare_line_ends() { grep -c -v $'\r$' "$@" | awk -F: '{ n += $NF } END { print n }'; }
# Starts the holder (FILE SECONDS [SHARE]) and waits until it has the file.
hold() {
    rm -f "$work/held"
    "$hold_open" "$@" >"$work/held" &
    holder=$!
    for _ in $(seq 1 200); do [ -s "$work/held" ] && break; sleep 0.05; done
}

# The read-only attribute (which wine keeps as a file without write
# permission): the table is not replaced.
setup
chmod a-w zyl.hi
out=$("$program" 2>"$work/err"); status=$?
check "read-only attribute: 5 at 0005:0008, table unchanged" \
    [ $status = 5 ] [ "${out##*$'\n'}" = $'Runtime error 005 at 0005:0008.\r' ] \
    [ "$(scores)" = "ALPHA 10" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]
# The reason is in Windows' own words, not those of a C library.
reason=$(tr -d '\r' <"$work/err")
check "read-only attribute: Windows' own words, in a line that ends in CR LF" \
    [ "${reason#zyl_hi: zyl.hi: cannot replace it: }" != "$reason" ] \
    [ "${reason%Permission denied}" = "$reason" ] [ "$(bare_line_ends "$work/err")" = 0 ]
chmod u+w zyl.hi

# A table that another program holds open, sharing nothing, is a sharing
# violation once the run has waited it out in vain.
setup
hold zyl.hi 8
out=$("$program" 2>"$work/err"); status=$?
kill $holder 2>/dev/null; wait $holder 2>/dev/null
check "table held open by another program: 32 at 0001:0004" \
    [ $status = 32 ] [ "$out" = $'Runtime error 032 at 0001:0004.\r' ] \
    [ "$(scores)" = "ALPHA 10" ] \
    [ "$(head -c 16 "$work/err")" = "zyl_hi: zyl.hi: " ] [ "$(bare_line_ends "$work/err")" = 0 ]

# One that lets others read and write it but not replace it lets the run
# print the whole ranking; the rename is refused (access denied) until the
# run gives up with 032, the old table kept and nothing left behind.
setup
hold zyl.hi 8 rw
out=$("$program" 2>"$work/err"); status=$?
kill $holder 2>/dev/null; wait $holder 2>/dev/null
check "table held open, shared for reading and writing: 32 at 0005:000E, old table kept" \
    [ $status = 32 ] [ "${out##*$'\n'}" = $'PASS 2 ....Runtime error 032 at 0005:000E.\r' ] \
    [ "$(head -c 47 "$work/err")" = "zyl_hi: zyl.hi: cannot put the new table in its" ] \
    [ "$(scores)" = "ALPHA 10" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]

# Held for a moment only (a scanner looking at a fresh file), whatever it
# shares, the table is waited for and updated.
for share in none rw r d; do
    setup
    hold zyl.hi 1.5 $share
    "$program" >/dev/null 2>"$work/err"; status=$?
    wait $holder
    check "table held open for a moment, sharing '$share': waited for, updated" \
        [ $status = 0 ] [ ! -s "$work/err" ] [ "$(scores)" = "ALPHA 11" ] \
        [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]
done

# The new table keeps the hidden and system marks of the old one.
# The marks as attrib shows them, in letters: "AHS" for an archived, hidden
# system file.
attributes() {
    wine cmd /c attrib zyl.hi </dev/null 2>/dev/null | cut -c 1-10 | tr -dc 'A-Z' | fold -w 1 |
        sort | tr -d '\n'
}
setup
# A loaded machine's wine now and then drops an attrib: it is given again.
for _ in 1 2 3; do
    for mark in +h +s; do wine cmd /c attrib $mark zyl.hi </dev/null >/dev/null 2>&1; done
    before=$(attributes)
    [ "$before" = AHS ] && break
done
"$program" >/dev/null 2>"$work/err"; status=$?
check "hidden, system table: updated, marks kept" \
    [ $status = 0 ] [ "$before" = "AHS" ] [ "$(attributes)" = "AHS" ] [ "$(scores)" = "ALPHA 11" ]

# The lock of another run: wait, say so once, then update.
setup
hold zyl.hi.lock 2
"$program" >/dev/null 2>"$work/err"; status=$?
wait $holder
check "lock held by another run: waits, then updates" \
    [ $status = 0 ] [ "$(cat "$work/err")" = $'zyl_hi: zyl.hi: waiting for another run to finish\r' ] \
    [ "$(scores)" = "ALPHA 11" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]

# Several runs at once count every raise.
setup
pids=()
for _ in 1 2 3 4; do "$program" >/dev/null 2>&1 & pids+=($!); done
statuses=0
for pid in "${pids[@]}"; do wait "$pid" || statuses=1; done
check "four runs at once: every raise counted" \
    [ $statuses = 0 ] [ "$(scores)" = "ALPHA 14" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]

# interrupt PID: Ctrl+C to the run, which wine makes of SIGINT; $status and
# $in_time, how long the run took to end, killed after 5 seconds.
interrupt() {
    local begun=${EPOCHREALTIME/./} took
    kill -INT $1
    for _ in $(seq 1 500); do kill -0 $1 2>/dev/null || break; sleep 0.01; done
    took=$(((${EPOCHREALTIME/./} - begun) / 1000))
    if kill -0 $1 2>/dev/null; then
        kill -KILL $1
        in_time="still running after 5 s"
    elif [ $took -le 1500 ]; then
        in_time="within 1.5 s"
    else
        in_time="after $took ms"
    fi
    wait $1; status=$?
}

# Ctrl+C while the run waits for the lock: it ends at once.
setup
hold zyl.hi.lock 5
env --default-signal=INT "$program" >/dev/null 2>"$work/err" &
pid=$!
sleep 0.5
interrupt $pid
kill $holder 2>/dev/null; wait $holder 2>/dev/null
# The holder's lock file goes once wine has closed the killed holder's
# handles, which it does in its own time.
for _ in $(seq 1 100); do [ -e zyl.hi.lock ] || break; sleep 0.05; done
check "Ctrl+C while waiting for the lock: 255 $in_time, the table as it was" \
    [ $status = 255 ] [ "$in_time" = "within 1.5 s" ] [ "$(scores)" = "ALPHA 10" ] \
    [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]

# prefix_of GOT WHOLE: nothing when GOT holds the first bytes of WHOLE, none
# twice, else where they part.
prefix_of() {
    local size
    size=$(wc -c <"$1")
    head -c "$size" "$2" | cmp -s - "$1" && return
    echo "the $size bytes of $1 are not the first of $2: $(head -c "$size" "$2" | cmp - "$1" 2>&1)"
}

# Ctrl+C while the closing banner is stuck in a pipe that takes no more:
# the bytes before the rename fit in the pipe's last page, the banner does
# not. The run says that the table was updated; the pipe, read afterwards,
# holds the first bytes of the output, none twice.
setup
"$program" >"$work/clean" 2>/dev/null
setup
rm -f "$work/fifo" && mkfifo "$work/fifo"
exec 3<>"$work/fifo"
dd if=/dev/zero of="$work/fifo" bs=4096 count=64 oflag=nonblock 2>/dev/null
dd of=/dev/null bs=4096 count=1 <&3 2>/dev/null
head -c 3796 /dev/zero >"$work/fifo"
env --default-signal=INT "$program" >"$work/fifo" 2>"$work/err" &
pid=$!
for _ in $(seq 1 200); do [ "$(scores)" = "ALPHA 11" ] && break; sleep 0.05; done
sleep 0.5
kill -0 $pid 2>/dev/null && stuck="stuck after the rename" || stuck="not stuck: $(scores)"
interrupt $pid
dd bs=65536 iflag=nonblock <&3 2>/dev/null | tr -d '\0' >"$work/got"
exec 3<&-
check "Ctrl+C with the closing banner stuck: 255 $in_time, the table updated, and said" \
    [ "$stuck" = "stuck after the rename" ] [ $status = 255 ] [ "$in_time" = "within 1.5 s" ] \
    [ "$(cat "$work/err")" = $'zyl_hi: zyl.hi: interrupted (zyl.hi was updated)\r' ] \
    [ "$(scores)" = "ALPHA 11" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ] \
    [ -s "$work/got" ] [ -z "$(prefix_of "$work/got" "$work/clean")" ]

# Ctrl+C while a first run waits for the attendance file, which another
# program holds for a moment: the box the run had collected for a pipe or
# a file, and handed to no write yet, comes out once, first; a pipe that
# is full takes none of it and cannot hold the run. The lock file goes.
# The run reads the list once before it waits for the lock, so the list is
# held only once the run waits.
setup
rm zyl.hi
"$program" >"$work/clean" 2>/dev/null
for out in pipe file "full pipe"; do
    setup
    rm zyl.hi
    rm -f "$work/out" "$work/got"
    case $out in
    pipe) mkfifo "$work/out" && cat "$work/out" >"$work/got" & ;;
    "full pipe")
        mkfifo "$work/out"
        exec 3<>"$work/out"
        dd if=/dev/zero of="$work/out" bs=4096 count=64 oflag=nonblock 2>/dev/null
        ;;
    esac
    hold zyl.hi.lock 3
    lock_holder=$holder
    env --default-signal=INT "$program" >"$work/out" 2>"$work/err" &
    pid=$!
    for _ in $(seq 1 100); do grep -qs waiting "$work/err" && break; sleep 0.05; done
    hold WIRKLICH.DA 6
    wait $lock_holder
    sleep 0.5
    kill -0 $pid 2>/dev/null && [ ! -e zyl.hi ] && stuck="waiting for the list" ||
        stuck="not waiting: $(listing)"
    interrupt $pid
    kill $holder 2>/dev/null
    wait
    case $out in
    file) mv "$work/out" "$work/got" ;;
    "full pipe")
        dd bs=65536 iflag=nonblock <&3 2>/dev/null | tr -d '\0' >"$work/got"
        exec 3<&-
        ;;
    esac
    came=(-s "$work/got") box="the box once"
    [ "$out" = "full pipe" ] && came=(! -s "$work/got") box="none of the box"
    check "Ctrl+C in a first run's wait for the list, output to a $out: 255 $in_time, $box" \
        [ "$stuck" = "waiting for the list" ] [ $status = 255 ] [ "$in_time" = "within 1.5 s" ] \
        [ "${came[@]}" ] [ -z "$(prefix_of "$work/got" "$work/clean")" ] \
        [ "$(cat "$work/err")" = $'zyl_hi: zyl.hi: waiting for another run to finish\r' ] \
        [ "$(listing)" = "WIRKLICH.DA " ]
    rm -f "$work/out"
done

# The options answer without touching a file; a wrong one stops with 64.
# Every line of the help, the version and the complaints ends in CR LF.
setup
version=$("$program" --version | head -n 1)
"$program" --bogus >/dev/null 2>"$work/err"; status=$?
check "options" \
    [ "${version%% [0-9]*}" = $'zyl_hi (zyl-hi)' ] [ $status = 64 ] \
    [ "$(head -n 1 "$work/err")" = $'zyl_hi: unrecognized option \'--bogus\'\r' ] \
    [ "$(scores)" = "ALPHA 10" ]
"$program" --help >"$work/help"; "$program" --version >"$work/version"
check "help, version and complaints end their lines in CR LF" \
    [ "$(bare_line_ends "$work/help" "$work/version" "$work/err")" = 0 ] \
    [ "$(wc -l <"$work/help")" -gt 10 ] \
    [ "$(tail -c 2 "$work/help" | od -An -c | tr -d ' ')" = '\r\n' ]

# On Windows '/' starts an option: "/?" is the help, any other is wrong.
"$program" '/?' >"$work/out" 2>"$work/err"; status=$?
check "/? answers with the help" \
    [ $status = 0 ] [ -z "$(differences "$work/out" "$work/help")" ] [ ! -s "$work/err" ]
# Windows has no manual page: the help points to the README of the zip.
check "the help points to README.txt" \
    [ "$(grep -o 'See [^ ]*\.'$'\r''$' "$work/help" | tr -d '\r')" = "See README.txt." ]
for option in /x /help /; do
    "$program" "$option" >"$work/out" 2>"$work/err"; status=$?
    check "$option is a wrong option: 64, nothing touched" \
        [ $status = 64 ] [ ! -s "$work/out" ] \
        [ "$(head -n 1 "$work/err")" = "zyl_hi: unrecognized option '$option'"$'\r' ] \
        [ "$(scores)" = "ALPHA 10" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]
done

# On a console the run asks for the terminal's clearing sequence and gives
# the console the mode it found back at its end, whether it updated the
# table, stopped or only showed the help. A pseudo-terminal (script, of
# util-linux) gives wine its console.
on_console() {
    local command
    command=$(printf '%q ' "$console_mode" "$work/report" "$program_exe" "$@")
    script -qec "$command" /dev/null </dev/null >/dev/null 2>&1
    read -r before after status <"$work/report"
}
# A console whose output mode already takes the sequences would show
# nothing; wine's does not start so.
takes_sequences() { (( 0x$1 & 0x4 )); }
setup
on_console
check "console: run updates, mode given back" \
    [ "$status" = 0 ] [ "$(scores)" = "ALPHA 11" ] [ -n "$after" ] [ "$after" = "$before" ]
takes_sequences "$before" && fail "console: the mode at the start takes the sequences already: $before"
chmod a-w zyl.hi
on_console
check "console: run stops, mode given back" \
    [ "$status" = 5 ] [ -n "$after" ] [ "$after" = "$before" ]
chmod u+w zyl.hi
on_console --help
check "console: help, mode given back" \
    [ "$status" = 0 ] [ -n "$after" ] [ "$after" = "$before" ]

exit $failed
