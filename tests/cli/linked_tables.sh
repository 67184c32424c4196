#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A club's table reached through symbolic links, as root with two members
# of one group: every run that reaches the one table, under any case and
# through any link, takes turns with the others on one lock, replaces the
# table where it is, removes the copies that killed runs left beside it,
# and follows a link only as it was checked. strace holds a run at a
# chosen call; where it cannot trace, those cases are skipped and said so.
set -u
program=$(realpath "$1")
source "$(dirname "$0")/report.sh"
scratch
[ "$(id -u)" = 0 ] || skip_all "links to a club's table: not running as root"
# A build in a directory only root may enter is out of the members' reach;
# a copy here is not.
cp "$program" "$work/zyl_hi" && program=$work/zyl_hi
source "$(dirname "$0")/members.sh"
made_accounts || skip_all "links to a club's table: cannot add a group and users"
as $member_a "$program" --version >/dev/null 2>&1 ||
    skip_all "links to a club's table: a member cannot run $program"

tracing_for "runs held at a call" "$program" "${2:-}"
# The leak checker of the sanitizer build cannot work under ptrace.
traced=(env ASAN_OPTIONS=detect_leaks=0 strace -qq)

# Everything a case works on is in $tree: the club's directory, root's,
# set-group-ID and writable by the group, with ALPHA listed and the table
# ALPHA 10 under the name given, both A's and the group's to write.
tree=$work/tree
club() {
    cd / && rm -rf "$tree" && mkdir "$tree" "$tree/club" || exit 1
    chown root:$group "$tree/club" && chmod 2775 "$tree/club"
    printf 'ALPHA\r\nx\r\n' >"$tree/club/WIRKLICH.DA"
    printf 'ALPHA\r\n10\r\n' >"$tree/club/$1"
    chown $member_a:$group "$tree/club/WIRKLICH.DA" "$tree/club/$1"
    chmod 0664 "$tree/club/WIRKLICH.DA" "$tree/club/$1"
}
# own DIR USER LINK TARGET: USER's own directory, with ALPHA listed and
# the link LINK to TARGET.
own() {
    local dir=$tree/$1
    mkdir "$dir" && printf 'ALPHA\r\nx\r\n' >"$dir/WIRKLICH.DA" && ln -s "$4" "$dir/$3" &&
        chown -h "$2:$group" "$dir" "$dir/WIRKLICH.DA" "$dir/$3"
}
# B's private file, which the table must never take in.
private() {
    mkdir -m 700 "$tree/private" && printf 'SECRET\r\n7\r\n' >"$tree/private/list" &&
        chmod 600 "$tree/private/list" && chown -R $member_b:$group "$tree/private"
}
# A's link to B's private file put in the place of the name, in one rename.
swapped_in() {
    as $member_a sh -c 'ln -s "$1" "$2.new" && mv -T "$2.new" "$2"' sh "$tree/private/list" "$1"
}
# The table's records as NAME SCORE, separated by ';'.
scores_of() {
    if [ -e "$1" ]; then tr -d '\r' <"$1" | paste -d ' ' - - | paste -sd ';'; else echo "(none)"; fi
}
# The entries of a directory of $tree as NAME KIND [TARGET], separated by ';'.
entries() {
    find "$tree/$1" -mindepth 1 -printf '%P %y %l\n' | sed 's/ $//' | LC_ALL=C sort | paste -sd ';'
}
# What a file's owner sees of it: inode, mode, owner and its lines.
state_of() { echo "$(stat -c '%i %a %U' "$1") $(tr -d '\r' <"$1" | paste -sd ' ')"; }
# Standard error without the notice that a run waits for another.
beyond_waiting() { cat "$@" | grep -v ': waiting for another run to finish$'; }

# run_in DIR USER: a run of USER in DIR, in place of the shell that calls it.
run_in() { cd "$tree/$1" && member "$2" "$program"; }
# traced_in DIR USER STRACE-OPTION...: the same run under strace.
traced_in() {
    local dir=$1
    member_command "$2"
    shift 2
    cd "$tree/$dir" && exec "${traced[@]}" "$@" "${running_as[@]}" "$program"
}
# held DIR USER SECONDS: starts a run of USER in DIR that is held for
# SECONDS in its first sync, the new table's, and returns once it is held
# there: under the lock, its new table begun. The job is $tracer, the run
# $held_run.
held() {
    rm -f "$work/held.trace"
    traced_in "$1" "$2" -o "$work/held.trace" -e trace=fsync,fdatasync \
        -e inject=fsync,fdatasync:delay_enter=$(($3 * 1000000)):when=1 \
        </dev/null >/dev/null 2>"$work/held.err" &
    tracer=$!
    held_run=
    # strace writes a call's name when the call begins, before its delay.
    for _ in $(seq 1 500); do
        grep -Eqs '^f(data)?sync\(' "$work/held.trace" && held_run=$(pgrep -P $tracer) && return 0
        sleep 0.02
    done
    return 1
}

if [ $tracing = yes ]; then
    # A run in the club's directory and one through a link of the other
    # case in B's own directory reach one table: the second waits while the
    # first is held with its new table begun, neither removes the other's
    # new table, and both raises are in the table, which stays where it is,
    # the link a link.
    for c in "zyl.hi ZYL.HI A" "zyl.hi ZYL.HI B" "ZYL.HI zyl.hi A" "ZYL.HI zyl.hi B"; do
        set -- $c
        table=$1 link=$2 holder=$3
        club $table
        own b $member_b $link ../club/$table
        if [ $holder = A ]; then
            first="club $member_a" second="b $member_b"
        else
            first="b $member_b" second="club $member_a"
        fi
        held $first 4 && at_sync="the first run held in its sync" ||
            at_sync="the first run not held in its sync"
        run_in $second </dev/null >/dev/null 2>"$work/err" &
        waiter=$!
        sleep 1
        kill -0 $waiter 2>/dev/null && meanwhile=waiting || meanwhile=ended
        meanwhile="the second run $meanwhile, the table $(scores_of "$tree/club/$table")"
        wait $tracer; first_status=$?
        wait $waiter; second_status=$?
        check "the table $table, B's link $link to it, $holder's run held: they take turns" \
            [ "$at_sync" = "the first run held in its sync" ] \
            [ "$meanwhile" = "the second run waiting, the table ALPHA 10" ] \
            [ "first $first_status, second $second_status" = "first 0, second 0" ] \
            [ "$(scores_of "$tree/club/$table")" = "ALPHA 12" ] \
            [ "$(entries club)" = "WIRKLICH.DA f;$table f" ] \
            [ "$(entries b)" = "WIRKLICH.DA f;$link l ../club/$table" ] \
            [ ! -s "$work/held.err" ] [ -z "$(beyond_waiting "$work/err")" ]
    done

    # A run through a link, killed with its new table begun, leaves that
    # copy beside the table. The next run through the link removes it and
    # says so, and leaves a file under such a name in the link's own
    # directory, which no run there made.
    club zyl.hi
    own b $member_b zyl.hi ../club/zyl.hi
    held b $member_b 20 && at_sync="the killed run held in its sync" ||
        at_sync="the killed run not held in its sync"
    copy=$(find "$tree/club" -maxdepth 1 -name '*.tmp' -printf '%P\n')
    [ -n "$held_run" ] && kill -KILL $held_run
    wait $tracer 2>/dev/null
    as $member_b sh -c 'echo notes >"$1"' sh "$tree/b/zyl.hi.1.tmp"
    (run_in b $member_b) </dev/null >/dev/null 2>"$work/err"; status=$?
    # The next run's stderr is shown with the folders left out.
    check "a run through a link killed: its copy beside the table removed by the next one" \
        [ "$at_sync" = "the killed run held in its sync" ] [ "$copy" = "zyl.hi.$held_run.tmp" ] \
        [ $status = 0 ] \
        [ "$(sed -E 's#^zyl_hi: [^:]*/#zyl_hi: #' "$work/err")" = \
            "zyl_hi: zyl.hi.$held_run.tmp: removed this copy left by a run that was cut off" ] \
        [ "$(scores_of "$tree/club/zyl.hi")" = "ALPHA 11" ] \
        [ "$(entries club)" = "WIRKLICH.DA f;zyl.hi f" ] \
        [ "$(entries b)" = "WIRKLICH.DA f;zyl.hi l ../club/zyl.hi;zyl.hi.1.tmp f" ]

    # A swaps a link that B's run has checked for A's own link to B's
    # private file, with B's run held at the call found by a probe run of
    # the same case: between B's link's owner check and the reading of its
    # target, and after the last link's check at the open of the table.
    # B's run must not take the private file in, nor write it. The call is
    # the first of the probe's trace that matches the pattern, given by its
    # kind and its number among the calls of that kind; an open by O_PATH
    # reads nothing.
    call_at() {
        PATTERN=$1 awk '{ kind = $0; sub(/\(.*/, "", kind); seen[kind]++ }
            $0 ~ ENVIRON["PATTERN"] && $0 !~ /O_PATH/ { print kind, seen[kind]; exit }' "$work/probe"
    }
    # B's link in the club's directory, which the group may write, leads
    # to the table in a directory of its own.
    linked_from_club() {
        club zyl.hi
        mkdir "$tree/store" && chown root:$group "$tree/store" && chmod 2775 "$tree/store"
        mv "$tree/club/zyl.hi" "$tree/store/zyl.hi"
        ln -s ../store/zyl.hi "$tree/club/zyl.hi" && chown -h $member_b:$group "$tree/club/zyl.hi"
        private
    }
    # B's link in B's own directory leads to the table in the club's.
    linked_from_own() {
        club zyl.hi
        own b $member_b zyl.hi ../club/zyl.hi
        private
    }
    not_followed="a link made by another user in a directory that others may write; it is not followed"
    for c in "between-check-and-read linked_from_club club club/zyl.hi readlink,readlinkat" \
        "at-the-final-open linked_from_own b club/zyl.hi open,openat"; do
        set -- $c
        gap=${1//-/ } layout=$2 dir=$3 swapped=$tree/$4 calls=$5
        if [ $layout = linked_from_club ]; then
            pattern='^readlink(at)?\(.*, "\.\./store/zyl\.hi", [0-9]+\) = [0-9]+$'
        else
            pattern='^open(at)?\(.*"([^"]*/)?zyl\.hi", O_RDONLY.* = [0-9]+$'
        fi
        $layout
        (traced_in $dir $member_b -o "$work/probe" -e trace=$calls) </dev/null >/dev/null 2>&1
        call=$(call_at "$pattern")
        $layout
        before=$(state_of "$tree/private/list")
        reached=no held_at="no run held" status="(no run)"
        : >"$work/err"
        if [ -n "$call" ]; then
            set -- $call
            traced_in $dir $member_b -o "$work/trace" -e trace=$1 \
                -e inject=$1:delay_enter=3000000:when=$2 </dev/null >/dev/null 2>"$work/err" &
            run=$!
            for _ in $(seq 1 500); do
                seen=$(grep -c "^$1(" "$work/trace" 2>/dev/null)
                [ "${seen:-0}" -ge $2 ] && reached=yes && break
                sleep 0.02
            done
            [ $reached = yes ] && held_at="the run held at $call" && swapped_in "$swapped"
            wait $run; status=$?
        fi
        reason=$(sed -E 's/^zyl_hi: [^:]+: //' "$work/err")
        check "A's link swapped in $gap: B's private file is not taken in" \
            [ "${call:+a call found by the probe}" = "a call found by the probe" ] \
            [ "$held_at" = "the run held at $call" ] \
            [ "$(state_of "$tree/private/list")" = "$before" ] [ "$(entries private)" = "list f" ] \
            [ -z "$(grep -rl SECRET "$tree" --exclude-dir=private 2>/dev/null)" ]
        if [ $layout = linked_from_own ]; then
            # The table's name now leads to the private file: no table.
            check "A's link swapped in $gap: 005, the link not followed" \
                [ "$status" = 5 ] [ "$reason" = "$not_followed" ]
        elif [ "$status" = 5 ]; then
            check "A's link swapped in $gap: 005, the link not followed, the table as it was" \
                [ "$reason" = "$not_followed" ] [ "$(scores_of "$tree/store/zyl.hi")" = "ALPHA 10" ]
        else
            # The link that was checked, followed: the raise where it led.
            check "A's link swapped in $gap: the link followed as it was checked, the raise there" \
                [ "$status" = 0 ] [ ! -s "$work/err" ] [ "$(scores_of "$tree/store/zyl.hi")" = "ALPHA 11" ]
        fi
    done
fi

# 30 runs at once of both members, in the club's directory and through
# links of both cases in each member's own directories, with the table
# under either case: every raise is in the table, which stays where it is,
# and every link stays a link.
for table in zyl.hi ZYL.HI; do
    club $table
    for m in a b; do
        user=member_$m
        own $m-lower ${!user} zyl.hi ../club/$table
        own $m-upper ${!user} ZYL.HI ../club/$table
    done
    rm -f "$work"/err.*
    pids=()
    for i in $(seq 1 30); do
        m=$([ $((i % 2)) = 0 ] && echo a || echo b)
        user=member_$m
        case $((i % 3)) in 0) dir=club ;; 1) dir=$m-lower ;; *) dir=$m-upper ;; esac
        run_in $dir ${!user} </dev/null >/dev/null 2>"$work/err.$i" &
        pids+=($!)
    done
    statuses=()
    for pid in "${pids[@]}"; do wait "$pid"; statuses+=($?); done
    # The statuses as "status STATUS xCOUNT", the lowest first.
    counted=$(printf '%s\n' "${statuses[@]}" | sort -n | uniq -c |
        awk '{ print "status " $2 " x" $1 }' | paste -sd ' ')
    check "30 runs of two members at once on $table, through links of both cases: every raise" \
        [ "$counted" = "status 0 x30" ] \
        [ "$(scores_of "$tree/club/$table")" = "ALPHA 40" ] \
        [ "$(entries club)" = "WIRKLICH.DA f;$table f" ] \
        [ "$(entries a-lower)" = "WIRKLICH.DA f;zyl.hi l ../club/$table" ] \
        [ "$(entries a-upper)" = "WIRKLICH.DA f;ZYL.HI l ../club/$table" ] \
        [ "$(entries b-lower)" = "WIRKLICH.DA f;zyl.hi l ../club/$table" ] \
        [ "$(entries b-upper)" = "WIRKLICH.DA f;ZYL.HI l ../club/$table" ] \
        [ -z "$(beyond_waiting "$work"/err.*)" ]
done

exit $failed
