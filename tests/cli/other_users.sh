#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Files of another user: only as root, which also runs the program as
# nobody. Run as anyone else, the script reports itself skipped. The second
# argument says what the build does with ACLs: keeps-acls, or portable (it
# sees none).
set -u
program=$(realpath "$1")
acls=${2:-keeps-acls}
source "$(dirname "$0")/report.sh"
scratch
source "$(dirname "$0")/directory.sh"

[ "$(id -u)" = 0 ] || skip_all "files of another user: not running as root"
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
# A build under root's home (mode 700) is out of nobody's reach; a copy in
# the scratch directory is not. A program run through an emulator still
# starts the build's own file, so the check is a real run.
cp "$program" "$work/zyl_hi" && program=$work/zyl_hi
as_nobody "$program" --version >/dev/null 2>&1 ||
    skip_all "files of another user: nobody cannot run $program"

# Run as root, the replacement keeps the table's owner, group and
# permission bits, never its set-id bits: a root table of another group
# keeps that group also when the owner needs no change.
while read -r label owner mode kept; do
    setup ALPHA
    table ALPHA 10
    chown "$owner" zyl.hi
    chmod "$mode" zyl.hi
    "$program" >/dev/null 2>&1; status=$?
    check "${label//-/ }: $(stat -c '%a %U %G' zyl.hi)" \
        [ $status = 0 ] [ "$(stat -c '%a %U %G' zyl.hi)" = "$kept" ] [ "$(scores)" = "ALPHA 11" ]
done <<'CASES'
root-table-of-another-group root:nogroup 0664 664 root nogroup
set-uid-table-of-another-user nobody:nogroup 4755 755 nobody nogroup
CASES

# In a setgid directory of another group, the new table keeps the old one's
# group where its owner is a member of that group, and so never has more
# readers than the old one; where the owner is not, the group loses its
# bits, and a warning says so.
while read -r label gid kept warned; do
    setup ALPHA
    table ALPHA 10
    chown nobody:users . && chmod 2777 .
    chown nobody:nogroup zyl.hi && chmod 0640 zyl.hi
    out=$(setpriv --reuid=nobody --regid="$gid" --clear-groups "$program" 2>"$work/err"); status=$?
    chown root:root . && chmod 0777 .
    check "${label//-/ }" \
        [ $status = 0 ] [ "$(stat -c '%a:%U:%G' zyl.hi)" = "$kept" ] [ "$(scores)" = "ALPHA 11" ] \
        [ "$(grep -c 'warning: this user may not give the new table the group of the old one' "$work/err")" = "$warned" ]
done <<'CASES'
a-member-of-the-table's-group-keeps-it nogroup 640:nobody:nogroup 0
one-who-is-not-takes-the-group's-bits-away users 600:nobody:users 1
CASES

# The new table has exactly the old one's access ACL, entries and mask
# alike, and none where the old had none: a default ACL of the club
# directory, which every new file there takes, gives nobody a reading of
# the table that the old one did not give. The portable build sees no ACL:
# it refuses a new table that took the directory's default, and cannot keep
# a table's own.
setup ALPHA
if ! setfacl -m u:nobody:r-- WIRKLICH.DA 2>/dev/null; then
    echo "skip the tables' access ACLs: setfacl cannot set one here"
else
    # Whether the user of that number may read the table.
    reads_it() {
        setpriv --reuid="$1" --regid="$1" --clear-groups \
            sh -c 'cat zyl.hi >/dev/null 2>&1 && echo yes || echo no' 2>/dev/null ||
            echo "cannot run as $1"
    }
    # LABEL OWNER:GROUP TABLE'S-ACL DIRECTORY'S-DEFAULT RUN-AS READER READS
    while read -r label owner list inherited user reader reads; do
        setup ALPHA
        table ALPHA 10
        chown "$owner" zyl.hi && chmod 0640 zyl.hi
        [ "$list" = - ] || setfacl -m "$list" zyl.hi
        [ "$inherited" = - ] || setfacl -d -m "$inherited" .
        listed=$(getfacl -c -n zyl.hi)
        read_before=$(reads_it $reader)
        if [ "$user" = root ]; then
            "$program" >/dev/null 2>"$work/err"; status=$?
        else
            as_nobody "$program" >/dev/null 2>"$work/err"; status=$?
        fi
        read_after=$(reads_it $reader)
        what="${label//-/ }, run as $user"
        if [ $acls = keeps-acls ]; then
            check "$what: the old ACL; user $reader reads it before and after: $reads" \
                [ $status = 0 ] [ "$(scores)" = "ALPHA 11" ] [ "$(getfacl -c -n zyl.hi)" = "$listed" ] \
                [ "$read_before" = $reads ] [ "$read_after" = $reads ] [ "$(cat "$work/err")" = "" ]
        elif [ "$inherited" = - ]; then
            echo "skip $what: the portable build keeps no table's own ACL"
        else
            check "$what: the portable build refuses the directory's default ACL, nothing changed" \
                [ $status = 162 ] [ "$(scores)" = "ALPHA 10" ] [ "$(getfacl -c -n zyl.hi)" = "$listed" ] \
                [ "$read_before" = $reads ] [ "$read_after" = $reads ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ] \
                [ "$(mentions "$work/err" '^zyl_hi: zyl.hi.[0-9]*.tmp: cannot create the new table: ')" = yes ]
        fi
    done <<'CASES'
a-0640-table-without-ACL-in-a-directory-whose-default-lets-nobody-read root:root - u:nobody:r-- root 65534 no
a-table-whose-own-ACL-lets-nobody-read root:root u:nobody:r-- - root 65534 yes
a-member's-table-of-entries-and-a-narrower-mask-over-a-default nobody:nogroup u:12345:rw-,g::r--,m::r-- u:12346:rwx nobody 12346 no
CASES
fi

# A table its keeper made read-only is not replaced.
setup ALPHA
table ALPHA 10
chown nobody zyl.hi && chmod 444 zyl.hi
out=$(as_nobody "$program" 2>"$work/err"); status=$?
check "read-only table: 5 at 0005:0008, unchanged" \
    [ $status = 5 ] [ "${out##*$'\n'}" = $'Runtime error 005 at 0005:0008.\r' ] \
    [ "$(scores)" = "ALPHA 10" ] [ "$(listing)" = "WIRKLICH.DA zyl.hi " ]

# An attendance file that is there but cannot be read is no normal end.
setup ALPHA
table ALPHA 10
chmod 600 WIRKLICH.DA
out=$(as_nobody "$program" 2>"$work/err"); status=$?
check "unreadable attendance file: notice, then 5 at 0001:0002" \
    [ $status = 5 ] [ "$out" = $'ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\nRuntime error 005 at 0001:0002.\r' ] \
    [ "$(cat "$work/err")" = "zyl_hi: WIRKLICH.DA: Permission denied" ] [ "$(scores)" = "ALPHA 10" ]

# In a directory nobody may write, the stop names what failed: the lock file
# that would have to be made beside the table.
setup ALPHA
table ALPHA 10
chmod 666 zyl.hi && chmod 555 .
out=$(as_nobody "$program" 2>"$work/err"); status=$?
check "read-only directory: the lock file that cannot be made is named" \
    [ $status = 5 ] [ "$(grep -c '^zyl_hi: zyl.hi.lock: cannot lock the table: Permission denied$' "$work/err")" = 1 ] \
    [ "$(scores)" = "ALPHA 10" ]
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
    [ $status = 0 ] [ "$(scores)" = "ALPHA 11" ] [ "${out//Runtime error/}" = "$out" ] \
    [ "$(grep -cxF "zyl_hi: zyl.hi: warning: its directory may not be read, so the new name was not made durable on the disk" "$work/err")" = 1 ]

exit $failed
