#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What other people and other programs may leave in a shared directory, on
# the real system: files that are no files, an attendance file that goes
# away, a signal after the commit, leftovers by the hundred, a small stack;
# and, as root, links that another user planted and a table that another
# user owns. strace slows, fails and interrupts single calls where it can
# trace; where it cannot, those checks are skipped.
set -u
program=$(realpath "$1")
source "$(dirname "$0")/report.sh"
scratch

notice=$'ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\n'
# A fresh directory of the given mode, with ANNA attending and the table
# ANNA 5.
setup() {
    rm -rf "$work/d" && mkdir -m "${1:-755}" "$work/d" && cd "$work/d" || exit 1
    printf 'ANNA\r\nx\r\n' >WIRKLICH.DA
    printf 'ANNA\r\n5\r\n' >zyl.hi
}
scores() { tr -d '\r' <zyl.hi | paste -d ' ' - - | tr '\n' ' '; }
listing() { ls -A | tr '\n' ' '; }
# Kind, size, time, owner and mode of each entry, read without opening it.
state() { stat -c '%n %F %s %y %U %a' -- * "$@" | tr '\n' ' '; }

tracing_for "slowed, failed and interrupted calls" "$program" "${2:-}"
# The leak checker of the sanitizer build cannot work under ptrace.
traced=(env ASAN_OPTIONS=detect_leaks=0 strace -f)

# Files that are no files in the place of the table or the attendance file:
# a pipe, a link to /dev/zero, a socket. Each is refused unread and none
# holds the run (timeout ends one that hangs with 124).
no_file() {
    rm -f "$1"
    case $2 in
    pipe) mkfifo "$1" ;;
    device) ln -s /dev/zero "$1" ;;
    socket) perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Local => $ARGV[0], Listen => 1) or die' "$1" ;;
    esac
}
for c in "zyl.hi pipe 0001:0004" "zyl.hi device 0001:0004" "zyl.hi socket 0001:0004" \
    "WIRKLICH.DA device 0001:0002" "WIRKLICH.DA socket 0001:0002"; do
    set -- $c
    setup
    no_file "$1" "$2"
    before=$(state)
    out=$(timeout 10 "$program" 2>"$work/err"); status=$?
    shown=
    [ "$1" = WIRKLICH.DA ] && shown=$notice
    check "$2 as $1: 005 at $3, nothing read or changed" \
        [ $status = 5 ] [ "$out" = "$shown"$'Runtime error 005 at '"$3."$'\r' ] \
        [ "$(cat "$work/err")" = "zyl_hi: $1: not a regular file; it is not read" ] \
        [ "$(state)" = "$before" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]
done

# A pipe is an attendance file: another program writes the list once for
# each load. Slowed, the run must still meet a writer that comes, writes and
# goes at once; opening the pipe twice would miss it and wait for ever.
for how in plain slowed; do
    [ $how = slowed ] && [ $tracing = no ] && continue
    setup
    rm WIRKLICH.DA && mkfifo WIRKLICH.DA
    (for _ in 1 2 3; do printf 'ANNA\r\nx\r\n' >WIRKLICH.DA; sleep 1; done) &
    feeder=$!
    sleep 0.1
    if [ $how = plain ]; then
        timeout 20 "$program" >/dev/null 2>"$work/err"
    else
        timeout 20 "${traced[@]}" -o /dev/null -e inject=newfstatat,fstat:delay_exit=100000 \
            "$program" >/dev/null 2>"$work/err"
    fi
    status=$?
    kill $feeder 2>/dev/null; wait $feeder 2>/dev/null
    check "attendance pipe fed by another program, $how" \
        [ $status = 0 ] [ "$(scores)" = "ANNA 6 " ] [ ! -s "$work/err" ]
done

# An attendance file that its writer removes before it ends the first load:
# the notice, then 002 at the next load, the table kept.
setup
rm WIRKLICH.DA && mkfifo WIRKLICH.DA
(exec 3>WIRKLICH.DA && printf 'ANNA\r\nx\r\n' >&3 && rm WIRKLICH.DA) &
out=$(timeout 10 "$program" 2>"$work/err"); status=$?
wait
check "attendance file gone at the second load: notice, 002 at 0005:0002" \
    [ $status = 2 ] [ "${out: -${#notice}-32}" = "$notice"$'Runtime error 002 at 0005:0002.\r' ] \
    [ "$(cat "$work/err")" = "zyl_hi: WIRKLICH.DA: gone since the run began: No such file or directory" ] \
    [ "$(scores)" = "ANNA 5 " ] [ "$(listing)" = "zyl.hi " ]

# A link to nothing is no missing attendance file.
setup
ln -sf "$work/unmounted/WIRKLICH.DA" WIRKLICH.DA
out=$("$program" 2>"$work/err"); status=$?
check "dangling attendance link: notice, 002 at 0001:0002" \
    [ $status = 2 ] [ "$out" = "$notice"$'Runtime error 002 at 0001:0002.\r' ] \
    [ "$(cat "$work/err")" = "zyl_hi: WIRKLICH.DA: the name is there but leads to no file: No such file or directory" ] \
    [ "$(scores)" = "ANNA 5 " ] [ -L WIRKLICH.DA ]

# SIGTERM as the new table is made durable, and as it is renamed into place:
# 255 both times, and only after the rename does stderr say the table was
# updated. Neither the copy nor the lock file is left.
if [ $tracing = yes ]; then
    # The table's rename comes after the one that puts the lock file in
    # place, where that is a rename; strace counts each call apart.
    setup
    "${traced[@]}" -o "$work/calls" -e trace=rename,renameat,renameat2 "$program" >/dev/null 2>&1
    rename=$(sed -n 's/^[0-9]* *\([a-z0-9]*\)(.*"zyl\.hi\.[0-9]*\.tmp".*/\1/p' "$work/calls")
    nth=$(grep "^[0-9]* *$rename(" "$work/calls" | grep -n '"zyl\.hi\.[0-9]*\.tmp"' | cut -d: -f1)
    for c in "fsync 1 ANNA_5 " "$rename $nth ANNA_6 zyl_hi: zyl.hi: interrupted (zyl.hi was updated)"; do
        set -- $c
        call=$1 nth=$2 table=${3/_/ }
        shift 3
        setup
        "${traced[@]}" -o /dev/null -e trace=$call -e inject=$call:signal=SIGTERM:when=$nth "$program" >/dev/null 2>"$work/err"
        status=$?
        check "SIGTERM at the $call: 255, the table and stderr as they should be" \
            [ $status = 255 ] [ "$(scores)" = "$table " ] [ "$(cat "$work/err")" = "$*" ] \
            [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]
    done
fi

# 300 leftover copies, and a directory, a pipe and a link under such names:
# every copy goes in one run, the others stay; standard error names ten
# and counts the rest.
setup
for i in $(seq 4 303); do : >"zyl.hi.$i.tmp"; done
mkdir zyl.hi.1.tmp && mkfifo zyl.hi.2.tmp && ln -s zyl.hi zyl.hi.3.tmp
"$program" >/dev/null 2>"$work/err"; status=$?
shown_removed=$(grep -c ': removed this copy left by a run that was cut off$' "$work/err")
shown_kept=$(grep -c ': not a regular file, so no copy left by a run that was cut off; it stays$' "$work/err")
summary=$(sed -n 's/^zyl_hi: zyl.hi: 293 more names of copies left by runs that were cut off: \([0-9]*\) removed, \([0-9]*\) left$/\1 \2/p' "$work/err")
[ -n "$summary" ] || summary="-1000 -1000"
check "300 leftovers and three other kinds: the copies removed in one run, ten named, a count" \
    [ $status = 0 ] [ "$(listing)" = "WIRKLICH.DA zyl.hi zyl.hi.1.tmp zyl.hi.2.tmp zyl.hi.3.tmp " ] \
    [ "$(scores)" = "ANNA 6 " ] [ "$(wc -l <"$work/err")" = 11 ] \
    [ $((shown_removed + ${summary% *})) = 300 ] [ $((shown_kept + ${summary#* })) = 3 ]

# A link planted at the very name of the run's temporary file is neither
# followed nor written through: the run makes its copy under another name.
setup
echo precious >"$work/victim"
sh -c 'ln -s "$1" "zyl.hi.$$.tmp" && exec "$2"' sh "$work/victim" "$program" >/dev/null 2>"$work/err"
status=$?
check "a link planted at the run's own temporary name: not written through" \
    [ $status = 0 ] [ "$(cat "$work/victim")" = precious ] [ "$(scores)" = "ANNA 6 " ] \
    [ ! -L zyl.hi ] [ "$(find . -maxdepth 1 -name 'zyl.hi.*.tmp' -type l | wc -l)" = 1 ]

# The attendance list saved while the run is held at a chosen call: by an
# editor (a new file renamed over the old one) before the second or third
# opening, or written where it stands during the second reading. Each would
# mix two lists; the run stops with 32 at that load, the table as it was.
if [ $tracing = yes ]; then
    changed="zyl_hi: WIRKLICH.DA: another program replaced or wrote the file during the run; nothing was changed; run zyl_hi again"
    for c in "openat 2 saved 0005:0002 enter" "openat 3 saved 0005:000C enter" \
        "read 3 appended 0005:0002 exit"; do
        set -- $c
        setup
        printf 'BERT\r\n5\r\n' >zyl.hi
        cp zyl.hi "$work/old"
        if [ "$3" = saved ]; then
            (sleep 0.5 && printf 'CARL\r\nx\r\n' >new && mv new WIRKLICH.DA) &
        else
            (sleep 0.5 && printf 'CARL\r\nx\r\n' >>WIRKLICH.DA) &
        fi
        saver=$!
        out=$("${traced[@]}" -o /dev/null -P WIRKLICH.DA -e trace="$1" \
            -e inject="$1":delay_$5=1500000:when="$2" "$program" 2>"$work/err")
        status=$?
        wait $saver
        check "attendance $3 at $1 #$2: 032 at $4, the table as it was" \
            [ $status = 32 ] [ "${out##*Runtime error }" = "032 at $4."$'\r' ] \
            [ "$(grep -vF 'resolved into' "$work/err")" = "$changed" ] \
            [ -z "$(differences zyl.hi "$work/old")" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]
    done
fi

# A table that is a link, as several nodes share one: it is locked, read
# and replaced where the link points, and the link stays a link.
rm -rf "$work/nodes" && mkdir -p "$work/nodes/data" "$work/nodes/node" && cd "$work/nodes/node"
printf 'ANNA\r\nx\r\n' >WIRKLICH.DA
printf 'ANNA\r\n5\r\n' >../data/zyl.hi
ln -s ../data/zyl.hi zyl.hi
if [ $tracing = yes ]; then
    "${traced[@]}" -o "$work/calls" -e trace=openat,rename,renameat,renameat2,linkat "$program" >/dev/null 2>"$work/err"
else
    "$program" >/dev/null 2>"$work/err"
fi
status=$?
check "a linked table: updated where it points, the link kept, status $status" \
    [ $status = 0 ] [ "$(readlink zyl.hi)" = ../data/zyl.hi ] \
    [ "$(tr -d '\r' <../data/zyl.hi | paste -d ' ' - -)" = "ANNA 6" ] [ "$(ls -A ../data)" = zyl.hi ] \
    [ "$(listing)" = "WIRKLICH.DA zyl.hi " ] [ ! -s "$work/err" ]
if [ $tracing = yes ]; then
    # The directory the link leads to, opened once: the calls beside the
    # table work relative to it.
    data=$(sed -n 's/.*openat(AT_FDCWD, "\.\.\/data", O_RDONLY.*O_DIRECTORY) = \([0-9]*\)$/\1/p' "$work/calls")
    check "a linked table: the lock and the rename beside the file it points to" \
        [ -n "$data" ] \
        [ "$(mentions "$work/calls" "openat($data, \"zyl.hi.lock.[0-9]*.tmp\", O_RDWR")" = yes ] \
        [ "$(mentions "$work/calls" "\(renameat2\|linkat\)($data, \"zyl.hi.lock.[0-9]*.tmp\", $data, \"zyl.hi.lock\"")" = yes ] \
        [ "$(mentions "$work/calls" "renameat2*($data, \"zyl.hi.[0-9][0-9]*.tmp\", $data, \"zyl.hi\"")" = yes ]
fi

# A table at the end of a chain of links, each to the next: as many as the
# system itself follows (40) lead to it, one more stops the run with 3, in
# the words the system has for a loop.
[ $c_library = musl ] && loop_words="Symbolic link loop" ||
    loop_words="Too many levels of symbolic links"
for links in 40 41; do
    setup
    mv zyl.hi table
    target=table
    for hop in $(seq $((links - 1)) -1 1); do ln -s $target hop$hop && target=hop$hop; done
    ln -s $target zyl.hi
    out=$(timeout 10 "$program" 2>"$work/err"); status=$?
    if [ $links = 40 ]; then
        check "a table through 40 links: updated, status $status" \
            [ $status = 0 ] [ "$(tr -d '\r' <table | paste -d ' ' - -)" = "ANNA 6" ] [ -L zyl.hi ] \
            [ ! -s "$work/err" ]
    else
        check "a table through 41 links: 003 at 0001:0004, the table as it was" \
            [ $status = 3 ] [ "$out" = $'Runtime error 003 at 0001:0004.\r' ] \
            [ "$(tr -d '\r' <table | paste -d ' ' - -)" = "ANNA 5" ] [ -L zyl.hi ] \
            [ "$(cat "$work/err")" = "zyl_hi: zyl.hi: $loop_words" ]
    fi
done
# A loop of links is refused at once, not after going round it for minutes
# (timeout ends a run that goes round, with 124).
setup
rm zyl.hi && ln -s zyl.hi zyl.hi
out=$(timeout 10 "$program" 2>"$work/err"); status=$?
check "a link to itself as the table: 003 at 0001:0004" \
    [ $status = 3 ] [ "$out" = $'Runtime error 003 at 0001:0004.\r' ] \
    [ "$(readlink zyl.hi)" = zyl.hi ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ] \
    [ "$(cat "$work/err")" = "zyl_hi: zyl.hi: $loop_words" ]

# A run started in a directory that was removed says so, not that the
# attendance file is missing: 003 at 0001:0002. (The shell that starts an
# emulated program says on its own line that it has no directory.)
rm -rf "$work/gone" && mkdir "$work/gone"
out=$(cd "$work/gone" && rmdir "$PWD" && exec "$program" 2>"$work/err"); status=$?
check "a run in a removed directory: 003 at 0001:0002, said so" \
    [ $status = 3 ] [ "$out" = $'Runtime error 003 at 0001:0002.\r' ] \
    [ "$(tail -n 1 "$work/err")" = "zyl_hi: WIRKLICH.DA: the directory the run was started in has been removed; change to the club's directory and run zyl_hi again" ]

# Links another user planted, and a table another user owns: only as root.
if [ "$(id -u)" != 0 ] || ! id nobody >/dev/null 2>&1; then
    echo "skip links and a table of another user: not running as root, or no user nobody"
    exit $failed
fi

# In a directory others may write (everyone or the group, sticky or not),
# a link made by nobody to a file only root may read is not followed by
# root's run: 005, and the file is not even opened. Links of root or of the
# directory's owner are followed, and so are links in a directory only its
# owner may write.
printf 'SECRET\r\nx\r\n' >"$work/secret.WIRKLICH.DA"
printf 'SECRET\r\n7\r\n' >"$work/secret.zyl.hi"
chmod 600 "$work"/secret.*
# Whether the run opened the name (with strace; without, it cannot tell).
# The open comes relative to the directory of the link's target.
opened() { [ $tracing = no ] || grep -q "\"secret.$1\", O_RDONLY.* = [0-9]" "$work/opens"; }
for c in "WIRKLICH.DA 1777 root nobody table refused" "WIRKLICH.DA 1777 root nobody none refused" \
    "zyl.hi 1777 root nobody table refused" "WIRKLICH.DA 1777 root root table followed" \
    "WIRKLICH.DA 1777 nobody nobody table followed" "zyl.hi 1777 nobody nobody table followed" \
    "WIRKLICH.DA 0777 root nobody table refused" "zyl.hi 0777 root nobody table refused" \
    "WIRKLICH.DA 0775 root nobody table refused" "zyl.hi 0770 root nobody table refused" \
    "WIRKLICH.DA 0755 nobody nobody table followed" "WIRKLICH.DA 0755 root nobody table followed"; do
    set -- $c
    setup "$2"
    chown "$3" . && chown nobody:nogroup WIRKLICH.DA zyl.hi
    [ "$5" = none ] && rm zyl.hi
    ln -sf "$work/secret.$1" "$1" && chown -h "$4:" "$1"
    before=$(state "$work"/secret.*)
    if [ $tracing = yes ]; then
        out=$("${traced[@]}" -o "$work/opens" -e trace=open,openat "$program" 2>"$work/err")
    else
        out=$("$program" 2>"$work/err")
    fi
    status=$?
    what="$4's link $1 in a $2 directory of $3"
    [ "$5" = none ] && what="$what, no table"
    if [ "$6" = refused ]; then
        [ "$1" = zyl.hi ] && stop='Runtime error 005 at 0001:0004.' ||
            stop="${notice}Runtime error 005 at 0001:0002."
        check "$what: 005, nothing read or changed" \
            [ $status = 5 ] [ "$out" = "$stop"$'\r' ] [ "$(state "$work"/secret.*)" = "$before" ] \
            [ "$(cat "$work/err")" = "zyl_hi: $1: a link made by another user in a directory that others may write; it is not followed" ]
        opened "$1" && [ $tracing = yes ] && fail "$what: the link was opened" &&
            grep -F "secret.$1" "$work/opens" | indented
    else
        check "$what: followed" [ $status = 0 ] [ "$(grep -c SECRET zyl.hi)" = 1 ]
        opened "$1" || fail "$what: the link was not opened"
    fi
done

# A table nobody owns, in nobody's directory, replaced by root's run: the
# owner and the mode are kept. When the look at the open table fails (EIO
# injected into that fstat), the run stops before the commit.
nobody_setup() {
    setup
    chown nobody:nogroup . zyl.hi && chmod 640 zyl.hi
}
nobody_setup
"$program" >/dev/null 2>&1; status=$?
check "root's run on nobody's 0640 table: owner and mode kept" \
    [ $status = 0 ] [ "$(stat -c '%U %G %a' zyl.hi)" = "nobody nogroup 640" ] [ "$(scores)" = "ANNA 6 " ]
if [ $tracing = yes ]; then
    # Which fstat looks at the open table, the one look that tells both what
    # was opened and the bits its replacement keeps: counted in an
    # undisturbed run.
    nobody_setup
    # Its output a pipe, as in the run below: the console looks at it.
    "${traced[@]}" -o "$work/stats" -e trace=openat,newfstatat,fstat "$program" 2>"$work/err" | cat >/dev/null
    # strace counts each call apart: the look's own call, and its number.
    read -r call n < <(awk '/^[0-9]+ +openat\(AT_FDCWD, "zyl.hi", O_RDONLY/ { fd = $NF }
             match($0, / (newfstatat|fstat)\(/) { name = substr($0, RSTART + 1, RLENGTH - 2); seen[name]++
                 if (fd != "" && (index($0, "(" fd ", \"\"") || index($0, "fstat(" fd ","))) { print name, seen[name]; exit } }' \
        "$work/stats")
    nobody_setup
    before=$(state)
    out=$("${traced[@]}" -o /dev/null -e inject="${call:-fstat}":error=EIO:when="${n:-1}" "$program" 2>"$work/err")
    status=$?
    check "EIO in the look at nobody's open table: 162 before the commit, table unchanged" \
        [ -n "$n" ] [ $status = 162 ] [ "$out" = $'Runtime error 162 at 0001:0004.\r' ] \
        [ "$(cat "$work/err")" = "zyl_hi: zyl.hi: cannot learn its permission bits and owner: $io_error_words" ] \
        [ "$(state)" = "$before" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]
fi

exit $failed
