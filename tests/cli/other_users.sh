#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Files of another user: only as root, which also runs the program as
# nobody. Run as anyone else, the script reports itself skipped.
set -u
program=$(realpath "$1")
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/report.sh"
source "$(dirname "$0")/directory.sh"

[ "$(id -u)" = 0 ] || skip_all "files of another user: not running as root"
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
# A build under root's home (mode 700) is out of nobody's reach; a copy in
# the scratch directory is not. A program run through an emulator still
# starts the build's own file, so the check is a real run.
cp "$program" "$work/zyl_hi" && program=$work/zyl_hi
as_nobody "$program" --version >/dev/null 2>&1 ||
    skip_all "files of another user: nobody cannot run $program"

# A root table of another group: the replacement keeps the group, also
# when the owner needs no change.
setup ALPHA
table ALPHA 10
chown root:nogroup zyl.hi
chmod 0664 zyl.hi
"$program" >/dev/null 2>&1; status=$?
check "a root table of another group keeps that group: $(stat -c '%a %U %G' zyl.hi)" \
    [ $status = 0 -a "$(stat -c '%a %U %G' zyl.hi)" = "664 root nogroup" -a "$(scores)" = "ALPHA 11" ]

# A set-uid table of another user: the replacement keeps the permission
# bits and the owner, never the set-id bits.
setup ALPHA
table ALPHA 10
chown nobody:nogroup zyl.hi
chmod 4755 zyl.hi
"$program" >/dev/null 2>&1; status=$?
check "set-uid table of another user, run as root" \
    [ $status = 0 -a "$(stat -c '%a %U %G' zyl.hi)" = "755 nobody nogroup" -a "$(scores)" = "ALPHA 11" ]

# A table its keeper made read-only is not replaced.
setup ALPHA
table ALPHA 10
chown nobody zyl.hi && chmod 444 zyl.hi
out=$(as_nobody "$program" 2>"$work/err"); status=$?
check "read-only table: 5 at 0005:0008, unchanged" \
    [ $status = 5 -a "${out##*$'\n'}" = $'Runtime error 005 at 0005:0008.\r' \
      -a "$(scores)" = "ALPHA 10" -a "$(listing)" = "WIRKLICH.DA zyl.hi " ]

# An attendance file that is there but cannot be read is no normal end.
setup ALPHA
table ALPHA 10
chmod 600 WIRKLICH.DA
out=$(as_nobody "$program" 2>"$work/err"); status=$?
check "unreadable attendance file: notice, then 5 at 0001:0002" \
    [ $status = 5 -a "$out" = $'ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\nRuntime error 005 at 0001:0002.\r' \
      -a "$(cat "$work/err")" = "zyl_hi: WIRKLICH.DA: Permission denied" -a "$(scores)" = "ALPHA 10" ]

# In a directory nobody may write, the stop names what failed: the lock file
# that would have to be made beside the table.
setup ALPHA
table ALPHA 10
chmod 666 zyl.hi && chmod 555 .
out=$(as_nobody "$program" 2>"$work/err"); status=$?
check "read-only directory: the lock file that cannot be made is named" \
    [ $status = 5 -a "$(grep -c '^zyl_hi: zyl.hi.lock: cannot lock the table: Permission denied$' "$work/err")" = 1 \
      -a "$(scores)" = "ALPHA 10" ]
chmod 777 .

# A directory its owner may write and search but not read (mode 0333): the
# rename is done, the directory sync left out and said, status 0, once per
# run, so that a wrapper that retries on failure counts no day twice.
setup ALPHA
table ALPHA 10
chown nobody:nogroup . zyl.hi WIRKLICH.DA && chmod 0333 .
out=$(as_nobody "$program" 2>"$work/err"); status=$?
chmod 0755 .
check "a -wx directory of its owner: updated, status $status, the missing sync said" \
    [ $status = 0 -a "$(scores)" = "ALPHA 11" -a "${out//Runtime error/}" = "$out" \
      -a "$(grep -cxF "zyl_hi: zyl.hi: warning: its directory may not be read, so the new name was not made durable on the disk" "$work/err")" = 1 ]

exit $failed
