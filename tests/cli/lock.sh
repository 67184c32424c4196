#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The run lock on the real system: a waiter sleeps in the lock itself, not
# in polls; a lock that the system fails to take on a lock file left
# leaves it, says so, and the next run removes it; a signal as the lock is
# won leaves no lock file; and, as root, the members of a club group
# meet on one lock file in a set-group-ID directory, also on one that a
# killed run of another member left, while a lock file that a member may
# not open is waited for and then given up on with advice.
# A third argument runs one half alone, as its own test entry: "traced"
# (the calls under strace) or "members" (the club group, as root).
set -u
program=$(realpath "$1")
hold_lock=$(realpath "$2")
part=${3:-all}
source "$(dirname "$0")/report.sh"
scratch
# A build in a directory only root may enter (root's home, an unpacked
# release in a scratch directory of mode 700) is out of the members'
# reach; copies here are not.
cp "$program" "$work/zyl_hi" && program=$work/zyl_hi
cp "$hold_lock" "$work/hold_lock" && hold_lock=$work/hold_lock
source "$(dirname "$0")/members.sh"

source "$(dirname "$0")/lock_files.sh"

# Whether anything was checked: a script that could check nothing here
# shows as skipped.
traced=no
if [ "$part" = members ]; then
    :
elif command -v strace >/dev/null && strace -f -o /dev/null true 2>/dev/null; then
    traced=yes
    # The leak checker of the sanitizer build cannot work under ptrace.
    under_strace() { ASAN_OPTIONS=detect_leaks=0 strace "$@"; }
    # A waiter blocks in the lock, which wakes it when the holder lets go,
    # beside a timed wait for the notice: no sleep, no poll.
    setup
    hold "$hold_lock" zyl.hi.lock 1.5
    under_strace -f -qq -e trace=fcntl,nanosleep,clock_nanosleep -o "$work/trace" \
        "$program" >/dev/null 2>"$work/err"
    status=$?
    wait $holder
    check "a waiter sleeps in the lock, not in polls: status $status" \
        [ $status = 0 ] [ "$(grep -c F_SETLKW "$work/trace")" -ge 2 ] \
        [ "$(grep -c 'nanosleep' "$work/trace")" = 0 ] [ "$(scores)" = "ALPHA 11" ] \
        [ "$(cat "$work/err")" = "zyl_hi: zyl.hi: waiting for another run to finish" ]

    # The system fails to lock. The lock file the run made goes; one that a
    # killed run left stays, the stop says so, and the next run takes its
    # lock and removes it. The run's own lock is the first fcntl that sets
    # one, the left one's the second, counted on runs that are not cut
    # short.
    lock_calls() {
        setup
        [ "$1" = own ] || : >zyl.hi.lock
        under_strace -f -qq -e trace=fcntl -o "$work/trace" "$program" >/dev/null 2>&1
        grep -n F_SETLK "$work/trace" | sed -n "$([ "$1" = own ] && echo 1 || echo 2)p" | cut -d: -f1
    }
    own_lock=$(lock_calls own)
    left_lock=$(lock_calls left)
    for c in "ENOLCK own" "EIO own" "ENOLCK left" "EIO left"; do
        set -- $c
        error=$1
        setup
        [ $2 = own ] && lock_call=$own_lock || { lock_call=$left_lock && : >zyl.hi.lock; }
        under_strace -f -qq -o /dev/null -e trace=fcntl -e inject=fcntl:error=$error:when=$lock_call \
            "$program" >"$work/out" 2>"$work/err"
        status=$?
        words=$([ $error = ENOLCK ] && echo "No locks available" || echo "$io_error_words")
        if [ $2 = own ]; then
            check "a lock the system fails to take ($error) on the run's own lock file: 162, the file gone" \
                [ $status = 162 ] [ "$(tr -d '\r' <"$work/out")" = "Runtime error 162 at 0001:0003." ] \
                [ "$(cat "$work/err")" = "zyl_hi: zyl.hi.lock: cannot lock the table: $words" ] \
                [ "$(listing)" = "WIRKLICH.DA zyl.hi " ] [ "$(scores)" = "ALPHA 10" ]
            continue
        fi
        check "a lock the system fails to take ($error) on a lock file left: 162, the file left and named" \
            [ $status = 162 ] [ "$(tr -d '\r' <"$work/out")" = "Runtime error 162 at 0001:0003." ] \
            [ "$(cat "$work/err")" = "zyl_hi: zyl.hi.lock: cannot lock the table: $words; the lock file was left, and the next run removes it" ] \
            [ "$(listing)" = "WIRKLICH.DA zyl.hi zyl.hi.lock " ] [ "$(scores)" = "ALPHA 10" ]
        "$program" >/dev/null 2>"$work/err"; status=$?
        check "the next run removes the lock file left ($error)" \
            [ $status = 0 ] [ "$(scores)" = "ALPHA 11" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ] \
            [ ! -s "$work/err" ]
    done

    # SIGTERM as the lock is won, the lock call held for a while with the
    # signal pending, and as the lock file is put in place under its name
    # (a rename that replaces nothing, or a link): 255, and neither the lock
    # file nor the name it was made under stays.
    for c in "fcntl $own_lock" "renameat2,linkat 1"; do
        set -- $c
        setup
        under_strace -f -qq -o /dev/null -e trace="$1" \
            -e inject="$1":signal=SIGTERM:delay_exit=500000:when=$2 "$program" >/dev/null 2>"$work/err"
        status=$?
        check "SIGTERM at ${1%%,*} #$2 as the lock is won: 255, no lock file left" \
            [ $status = 255 ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ] [ "$(scores)" = "ALPHA 10" ] \
            [ ! -s "$work/err" ]
    done

    # The holder removes the lock file while it still holds the lock: a
    # waiter that wins the lock of the old file sees that it is gone. The
    # releasing run is held at that removal; the one after it is held in
    # its sync while the lock file must be its own, under the name.
    setup
    under_strace -f -qq -o /dev/null -e trace=fsync,unlink,unlinkat \
        -e inject=fsync:delay_enter=700000 -e inject=unlink,unlinkat:delay_enter=1000000 \
        "$program" >/dev/null 2>&1 &
    releaser=$!
    for _ in $(seq 1 100); do [ -e zyl.hi.lock ] && break; sleep 0.02; done
    under_strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=1500000 \
        "$program" >/dev/null 2>&1 &
    follower=$!
    wait $releaser; first=$?
    sleep 0.3
    [ -e zyl.hi.lock ] && named=yes || named=no
    wait $follower; second=$?
    check "the lock file goes before its lock: the next run's lock is under the name" \
        [ $first = 0 ] [ $second = 0 ] [ $named = yes ] [ "$(scores)" = "ALPHA 12" ] \
        [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]
else
    echo "skip the waiter's calls and the failed lock: strace cannot trace here"
    [ "$part" = traced ] && exit 77
fi
[ "$part" = traced ] && exit $failed

# What keeps the members' half from running here: skipped, when nothing
# else was checked.
skip_members() {
    echo "skip members of a club group: $1"
    [ $traced = no ] && exit 77
    exit $failed
}
[ "$(id -u)" = 0 ] || skip_members "not running as root"

made_accounts || skip_members "cannot add a group and users"
as $member_a "$program" --version >/dev/null 2>&1 || skip_members "a member cannot run $program"

# The club's directory: set-group-ID, writable by the group, a table the
# group may write; every member's umask is the usual 022.
club() {
    setup
    chown $member_a:$group . zyl.hi WIRKLICH.DA && chmod 2775 . && chmod 0664 zyl.hi WIRKLICH.DA
}

# A run of the user given holds the lock while it waits for its attendance
# file (a FIFO) in the update's second load, and is killed there: its lock
# file stays.
killed_run() {
    rm WIRKLICH.DA && mkfifo -m 0664 WIRKLICH.DA && chown $member_a:$group WIRKLICH.DA
    # A run that never opens the pipe must not hold the feeder for ever.
    timeout 20 sh -c "printf 'ALPHA\r\nx\r\n' >WIRKLICH.DA" &
    local feeder=$!
    member "$1" "$program" >/dev/null 2>&1 &
    local run=$!
    for _ in $(seq 1 100); do [ -e zyl.hi.lock ] && break; sleep 0.02; done
    wait $feeder
    sleep 0.1
    lock_file=$(stat -c '%a %U %G' zyl.hi.lock 2>/dev/null)
    kill -KILL $run; wait $run 2>/dev/null
    rm -f WIRKLICH.DA && printf 'ALPHA\r\nx\r\n' >WIRKLICH.DA && chmod 664 WIRKLICH.DA
}

club
killed_run $member_a
check "a member's run makes the lock file with the table's bits: $lock_file" \
    [ "$lock_file" = "664 $member_a $group" ]
check "a killed run of one member leaves its lock file" [ -e zyl.hi.lock ]
as $member_b "$program" >/dev/null 2>"$work/err"; status=$?
check "another member's run takes that lock file and removes it: status $status" \
    [ $status = 0 ] [ "$(scores)" = "ALPHA 11" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ] \
    [ ! -s "$work/err" ]

# As root, in a directory without set-group-ID, the lock file gets the
# table's owner and group as well, so that the members' runs can take it.
club
chmod g-s .
killed_run root
check "a root run makes the lock file with the table's bits, owner and group: $lock_file" \
    [ "$lock_file" = "664 $member_a $group" ]
as $member_b "$program" >/dev/null 2>"$work/err"; status=$?
check "a member's run takes the lock file a killed root run left: status $status" \
    [ $status = 0 ] [ "$(scores)" = "ALPHA 11" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ] \
    [ ! -s "$work/err" ]

# The table under another case (ZYL.HI) is the one the lock file follows:
# its bits, and as root its owner and group, not those of a missing zyl.hi.
for runner in $member_a root; do
    club
    chmod g-s .
    mv zyl.hi ZYL.HI
    killed_run $runner
    check "the lock file of a $runner run follows ZYL.HI: $lock_file" \
        [ "$lock_file" = "664 $member_a $group" ]
    as $member_b "$program" >/dev/null 2>"$work/err"; status=$?
    check "a member's run then takes that lock file: status $status" \
        [ $status = 0 ] [ "$(listing)" = "WIRKLICH.DA ZYL.HI " ] [ ! -s "$work/err" ] \
        [ "$(tr -d '\r' <ZYL.HI | paste -sd' ')" = "ALPHA 11" ]
done

# b_waits_then_updates LABEL PID: B's run says once that it waits, then
# updates the table once the job PID has ended what kept it waiting.
b_waits_then_updates() {
    as $member_b "$program" >/dev/null 2>"$work/err"; status=$?
    wait "$2"
    check "$1" \
        [ $status = 0 ] [ "$(scores)" = "ALPHA 11" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ] \
        [ "$(cat "$work/err")" = "zyl_hi: zyl.hi: waiting for another run to finish" ]
}

# While A holds the lock on the lock file A's killed run left, B's run
# waits and then goes on.
club
killed_run $member_a
hold as $member_a "$hold_lock" zyl.hi.lock 1.5
b_waits_then_updates "B waits while A holds the lock, then updates" $holder

# Ten runs of both members at once: every raise counts.
club
pids=()
for i in 1 2 3 4 5 6 7 8 9 10; do
    as $([ $((i % 2)) = 0 ] && echo $member_a || echo $member_b) "$program" >/dev/null 2>&1 &
    pids+=($!)
done
statuses=0
for pid in "${pids[@]}"; do wait "$pid" || statuses=1; done
check "ten runs of two members at once: every raise counted" \
    [ $statuses = 0 ] [ "$(scores)" = "ALPHA 20" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]

# A lock file B may not open (left by an older run with A's umask bits)
# counts as held: B waits; once an administrator removes it, B goes on.
club
as $member_a sh -c ': >zyl.hi.lock && chmod 644 zyl.hi.lock'
(sleep 2 && rm -f zyl.hi.lock) &
b_waits_then_updates "a lock file B may not open is waited for until it goes" $!

# One that stays: after 30 seconds 32, the file named with what to do.
club
as $member_a sh -c ': >zyl.hi.lock && chmod 644 zyl.hi.lock'
started=$SECONDS
out=$(as $member_b "$program" 2>"$work/err"); status=$?
took=$((SECONDS - started))
expected="zyl_hi: zyl.hi: waiting for another run to finish
zyl_hi: zyl.hi.lock: this user may not open the lock file, and it has stayed for 30 seconds; nothing was changed; ask its owner or an administrator to remove it, or to let everyone who may write zyl.hi read and write it"
check "a lock file B may not open, for 30 seconds: 32 at 0001:0003 after ${took}s, with advice" \
    [ $status = 32 ] [ "$out" = $'Runtime error 032 at 0001:0003.\r' ] [ $took -ge 29 ] \
    [ "$(cat "$work/err")" = "$expected" ] [ "$(scores)" = "ALPHA 10" ] \
    [ "$(stat -c %U zyl.hi.lock 2>&1)" = $member_a ]

# In the club's directory, which the group may write, a link that B made
# as A's attendance file (or table), leading to A's own file in A's 0700
# folder, is not followed by A's run: 005 before anything is read, so
# nothing of A's private file reaches the table the group may read. A's
# own link is followed.
mkdir -p "$work/private" && printf 'SECRET\r\nx\r\n' >"$work/private/list"
chown $member_a "$work/private" "$work/private/list"
chmod 700 "$work/private" && chmod 600 "$work/private/list"
for c in "WIRKLICH.DA $member_b refused" "zyl.hi $member_b refused" \
    "WIRKLICH.DA $member_a followed"; do
    set -- $c
    club
    rm "$1"
    as "$2" ln -s "$work/private/list" "$1"
    before=$(cat zyl.hi 2>/dev/null)
    out=$(as $member_a "$program" 2>"$work/err"); status=$?
    if [ "$3" = refused ]; then
        check "A's run on B's link $1: 005, nothing read or changed" \
            [ $status = 5 ] [ "$(cat zyl.hi 2>/dev/null)" = "$before" ] \
            [ "$(cat "$work/err")" = "zyl_hi: $1: a link made by another user in a directory that others may write; it is not followed" ]
        check "A's run on B's link $1: the private file stays as it was, out of the table" \
            [ "$(cat "$work/private/list")" = $'SECRET\r\nx\r' ] \
            [ "$([ -L zyl.hi ] || grep -c SECRET zyl.hi)" != 1 ]
    else
        check "A's run on A's own link $1: followed" [ $status = 0 ] [ "$(grep -c SECRET zyl.hi)" = 1 ]
    fi
done

exit $failed
