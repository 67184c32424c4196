#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Failures on the real system that are cheap to bring about: a directory
# where the table should be, a file-size limit, a small stack and a console
# that cannot be written. Signals and runs that meet are the business of
# shared.sh.
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "$2" >"$work/version"

source "$(dirname "$0")/report.sh"

# A fresh directory with an attendance file of the given names.
setup() {
    rm -rf "$work/d" && mkdir "$work/d" && cd "$work/d" || exit 1
    : >WIRKLICH.DA
    for name in "$@"; do printf '%s\r\nx\r\n' "$name" >>WIRKLICH.DA; done
}

leftovers() { ls -A | grep -c '\.tmp$'; }

# --help and --version read and write no file; a failed write is reported.
setup ANNA
printf 'ANNA\r\n5\r\n' >zyl.hi
help=$("$program" --help); help_status=$?
version=$("$program" ignored --version); version_status=$?
"$program" --help >/dev/full 2>"$work/err"; full_status=$?
bogus=$("$program" ignored --bogus 2>&1); bogus_status=$?
check "--help, --version and an unknown option" \
    [ $help_status = 0 ] [ "${help%%$'\n'*}" = "Usage: zyl_hi [OPTION]..." ] \
    [ $version_status = 0 ] [ "${version%%$'\n'*}" = "zyl_hi (zyl-hi) $(cat "$work/version")" ] \
    [ $full_status = 101 ] [ "$(mentions "$work/err" 'standard output')" = yes ] \
    [ $bogus_status = 64 ] [ "$bogus" = "zyl_hi: unrecognized option '--bogus'
Try 'zyl_hi --help' for more information." ] \
    [ "$(cat zyl.hi)" = $'ANNA\r\n5\r' ] [ "$(ls -A)" = $'WIRKLICH.DA\nzyl.hi' ]

# A directory named like the table is not a missing table.
setup ANNA
mkdir zyl.hi
out=$("$program" 2>"$work/err"); status=$?
check "directory in place of the table" \
    [ $status = 5 ] [ "$out" = $'Runtime error 005 at 0001:0004.\r' ] [ -d zyl.hi ]

# A file-size limit below the size of the new table.
setup $(for i in $(seq 1 60); do echo "NEWCOMER_WITH_A_LONG_NAME_$i"; done)
printf 'OLD\r\n5\r\n' >zyl.hi
cp zyl.hi "$work/old"
status=$( (ulimit -f 1; "$program" >/dev/null 2>"$work/err"; echo $?) )
check "file-size limit" \
    [ "$status" = 101 ] [ -z "$(differences zyl.hi "$work/old")" ] [ "$(leftovers)" = 0 ] \
    [ "$(mentions "$work/err" 'zyl.hi: File too large')" = yes ]

# Permission bits of the table are kept.
setup ANNA
printf 'ANNA\r\n5\r\n' >zyl.hi
chmod 640 zyl.hi
"$program" >/dev/null 2>&1
check "permission bits kept" [ "$(stat -c %a zyl.hi)" = 640 ] [ "$(cat zyl.hi)" = $'ANNA\r\n6\r' ]

# A large run writes its console output while it works; when that output
# cannot be written the run stops before the table is touched.
big_setup() {
    setup $(for i in $(seq 1 99); do echo "U$i"; done)
    : >zyl.hi
    for i in $(seq 1 100); do printf 'U%s\r\n3\r\n' "$i" >>zyl.hi; done
    cp zyl.hi "$work/old"
}
big_setup
"$program" >&- 2>"$work/err"; status=$?
check "closed standard output" \
    [ $status = 162 ] [ -z "$(differences zyl.hi "$work/old")" ] [ "$(leftovers)" = 0 ] \
    [ "$(mentions "$work/err" 'standard output')" = yes ]

big_setup
mkfifo "$work/pipe"
exec 3<>"$work/pipe" 4>"$work/pipe" 3<&-
"$program" >&4 2>"$work/err"; status=$?
exec 4>&-
rm -f "$work/pipe"
check "pipe whose reader has gone" \
    [ $status = 162 ] [ -z "$(differences zyl.hi "$work/old")" ] [ "$(leftovers)" = 0 ] \
    [ "$(mentions "$work/err" 'Broken pipe')" = yes ]

# Every call the platform makes is repeated when a signal cuts it short:
# strace makes the first, second and third call of each kind fail with
# EINTR, and each run ends as an undisturbed one does.
interrupted_calls=write,fsync,renameat,renameat2,unlinkat,fcntl,getdents64,fchmod,fchown,faccessat,faccessat2
# The loader of a dynamic program (the sanitizer build) reads its libraries
# without repeating a call, so there only the calls it does not make are cut.
ldd "$program" >/dev/null 2>&1 || interrupted_calls=$interrupted_calls,openat,read,newfstatat
# musl's fdopendir takes an F_GETFL that failed for a descriptor opened for
# search alone (EBADF); no signal cuts that call short, but strace would. So
# with musl fcntl is left whole.
[ $c_library = musl ] && interrupted_calls=${interrupted_calls/,fcntl/}
if [ "${3:-}" = untraced ]; then
    : # where strace cannot trace, a test entry of its own shows these skipped
elif ! command -v strace >/dev/null || ! strace -o /dev/null true 2>/dev/null; then
    echo "skip interrupted calls: strace cannot trace here"
elif [ "$(head -c 2 "$program")" = "#!" ]; then
    # A program for another system runs through its emulator, whose own
    # calls strace would cut short, not the program's.
    echo "skip interrupted calls: the program runs under an emulator"
else
    big_setup
    "$program" >"$work/clean-out" 2>"$work/clean-err"
    cp zyl.hi "$work/clean"
    bad=""
    for n in 1 2 3; do
        big_setup
        # The leak checker of the sanitizer build cannot work under ptrace.
        ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null \
            -e inject=$interrupted_calls:error=EINTR:when=$n "$program" >"$work/out" 2>"$work/err"
        status=$?
        seen=$(failing_tests [ $status = 0 ] [ -z "$(differences zyl.hi "$work/clean")" ] \
            [ -z "$(differences "$work/out" "$work/clean-out")" ] \
            [ -z "$(differences "$work/err" "$work/clean-err")" ] \
            [ "$(ls -A)" = $'WIRKLICH.DA\nzyl.hi' ]) || bad+="${bad:+$'\n'}call $n cut short:"$'\n'"$seen"
    done
    check "interrupted calls are repeated" [ -z "$bad" ]
fi

# A standard output that is a non-blocking pipe, small and read slowly:
# the run waits until it can take more, and every byte arrives.
if command -v python3 >/dev/null; then
    big_setup
    "$program" >"$work/clean-out" 2>/dev/null
    big_setup
    python3 - "$program" "$work/slow-out" <<'PY'
import fcntl, os, subprocess, sys, time
read_end, write_end = os.pipe()
fcntl.fcntl(write_end, 1031, 4096)  # F_SETPIPE_SZ: the smallest pipe
fcntl.fcntl(write_end, fcntl.F_SETFL, fcntl.fcntl(write_end, fcntl.F_GETFL) | os.O_NONBLOCK)
run = subprocess.Popen([sys.argv[1]], stdout=write_end, stderr=subprocess.DEVNULL)
os.close(write_end)
got = b""
while True:
    time.sleep(0.002)
    chunk = os.read(read_end, 512)
    if not chunk:
        break
    got += chunk
open(sys.argv[2], "wb").write(got)
sys.exit(run.wait())
PY
    status=$?
    check "a non-blocking pipe read slowly: status $status, every byte, the table updated" \
        [ $status = 0 ] [ -z "$(differences "$work/slow-out" "$work/clean-out")" ] \
        [ "$(wc -c <"$work/clean-out")" -gt 8192 ]
else
    echo "skip the non-blocking standard output: no python3"
fi

# A 64 KiB stack is enough for the largest run: the same table and console
# output as without the limit.
big_setup() {
    setup $(for i in $(seq 1 99); do echo "USER$i"; done)
    : >zyl.hi
    for i in $(seq 40 100); do printf 'USER%s\r\n%s\r\n' "$i" "$i" >>zyl.hi; done
}
big_setup
"$program" >"$work/free-out" 2>&1
cp zyl.hi "$work/free"
big_setup
(ulimit -s 64 && exec "$program" >"$work/out" 2>&1); status=$?
check "64 KiB stack: same table and output as without a limit" \
    [ $status = 0 ] [ -z "$(differences zyl.hi "$work/free")" ] \
    [ -z "$(differences "$work/out" "$work/free-out")" ] [ "$(ls -A | tr '\n' ' ')" = "WIRKLICH.DA zyl.hi " ]

exit $failed
