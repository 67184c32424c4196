#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Failures on the real system that are cheap to bring about: a directory
# where the table should be, a file-size limit and a console that cannot be
# written. Signals and runs that meet are the business of shared.sh.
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
if [ $help_status = 0 ] && [ "${help%%$'\n'*}" = "Usage: zyl_hi [OPTION]..." ] &&
    [ $version_status = 0 ] && [ "${version%%$'\n'*}" = "zyl_hi (zyl-hi) $(cat "$work/version")" ] &&
    [ $full_status = 101 ] && grep -q 'standard output' "$work/err" &&
    [ $bogus_status = 64 ] && [ "$bogus" = "zyl_hi: unrecognized option '--bogus'
Try 'zyl_hi --help' for more information." ] &&
    [ "$(cat zyl.hi)" = $'ANNA\r\n5\r' ] && [ "$(ls -A)" = $'WIRKLICH.DA\nzyl.hi' ]; then
    ok "--help, --version and an unknown option"
else
    fail "--help, --version and an unknown option: $help_status $version_status $full_status $bogus_status"
fi

# A directory named like the table is not a missing table.
setup ANNA
mkdir zyl.hi
out=$("$program" 2>"$work/err"); status=$?
if [ $status = 5 ] && [ "$out" = $'Runtime error 005 at 0001:0004.\r' ] && [ -d zyl.hi ]; then
    ok "directory in place of the table"
else
    fail "directory in place of the table: status $status"
fi

# A file-size limit below the size of the new table.
setup $(for i in $(seq 1 60); do echo "NEWCOMER_WITH_A_LONG_NAME_$i"; done)
printf 'OLD\r\n5\r\n' >zyl.hi
cp zyl.hi "$work/old"
status=$( (ulimit -f 1; "$program" >/dev/null 2>"$work/err"; echo $?) )
if [ "$status" = 101 ] && cmp -s zyl.hi "$work/old" && [ "$(leftovers)" = 0 ] &&
    grep -q 'zyl.hi: File too large' "$work/err"; then
    ok "file-size limit"
else
    fail "file-size limit: status $status, $(cat "$work/err")"
fi

# Permission bits of the table are kept.
setup ANNA
printf 'ANNA\r\n5\r\n' >zyl.hi
chmod 640 zyl.hi
"$program" >/dev/null 2>&1
if [ "$(stat -c %a zyl.hi)" = 640 ] && [ "$(cat zyl.hi)" = $'ANNA\r\n6\r' ]; then
    ok "permission bits kept"
else
    fail "permission bits: $(stat -c %a zyl.hi)"
fi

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
if [ $status = 162 ] && cmp -s zyl.hi "$work/old" && [ "$(leftovers)" = 0 ] &&
    grep -q 'standard output' "$work/err"; then
    ok "closed standard output"
else
    fail "closed standard output: status $status"
fi

big_setup
mkfifo "$work/pipe"
exec 3<>"$work/pipe" 4>"$work/pipe" 3<&-
"$program" >&4 2>"$work/err"; status=$?
exec 4>&-
rm -f "$work/pipe"
if [ $status = 162 ] && cmp -s zyl.hi "$work/old" && [ "$(leftovers)" = 0 ] &&
    grep -q 'Broken pipe' "$work/err"; then
    ok "pipe whose reader has gone"
else
    fail "pipe whose reader has gone: status $status"
fi

# Every call the platform makes is repeated when a signal cuts it short:
# strace makes the first, second and third call of each kind fail with
# EINTR, and each run ends as an undisturbed one does.
interrupted_calls=write,fsync,rename,unlink,fcntl,getdents64,fchmod,fchown,faccessat,faccessat2
# The loader of a dynamic program (the sanitizer build) reads its libraries
# without repeating a call, so there only the calls it does not make are cut.
ldd "$program" >/dev/null 2>&1 || interrupted_calls=$interrupted_calls,openat,read,newfstatat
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
        if [ $status != 0 ] || ! cmp -s zyl.hi "$work/clean" || ! cmp -s "$work/out" "$work/clean-out" ||
            ! cmp -s "$work/err" "$work/clean-err" || [ "$(ls -A)" != $'WIRKLICH.DA\nzyl.hi' ]; then
            bad="$bad call $n: status $status $(cat "$work/err");"
        fi
    done
    if [ -z "$bad" ]; then ok "interrupted calls are repeated"; else fail "interrupted calls:$bad"; fi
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
        [ $status = 0 -a "$(cmp -s "$work/slow-out" "$work/clean-out" && echo same)" = same \
          -a "$(wc -c <"$work/clean-out")" -gt 8192 ]
else
    echo "skip the non-blocking standard output: no python3"
fi

exit $failed
