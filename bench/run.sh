#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The worst case the limits allow without a stop: 100 records, 99 attendees
# who are all known users, names of 255 bytes, and the table in the reverse
# of its ranked order, so that the sort makes every comparison and exchange
# it can. Times update runs against the fair floor (the work every run must
# do), the plain floor (the files and the console alone) and ten runs at
# once on one table against ten in a row, and counts the program's write
# calls.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:-$here/../build/zyl_hi}")
rounds=${RUNS:-400}
batch_rounds=${BATCH_RUNS:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The floors are plain C, linked statically as the program is, so that only
# the work differs. Every program runs from a copy: how the linker happened
# to write a file decides how the system caches it, and with that how long
# starting it takes (up to a tenth of a millisecond here), which is no part
# of the work.
cc -O2 -std=c11 -static -o "$work/fair_floor.out" "$here/fair_floor.c"
cc -O2 -std=c11 -static -o "$work/floor.out" "$here/floor.c"
c++ -O2 -std=c++20 -o "$work/driver" "$here/driver.cpp"
cp "$work/fair_floor.out" "$work/fair_floor"
cp "$work/floor.out" "$work/floor"
cp "$program" "$work/zyl_hi"
program=$work/zyl_hi

mkdir "$work/d"
cd "$work/d"
for i in $(seq 100 199); do
    name=$(printf "%-252s%03d" "MEMBER" "$i" | tr ' ' 'x')
    printf '%s\r\n%d\r\n' "$name" "$i" >>zyl.hi
    [ "$i" -lt 199 ] && printf '%s\r\npresent\r\n' "$name" >>WIRKLICH.DA
done
cp zyl.hi WIRKLICH.DA "$work"

# The console bytes after the rename: the last dot of pass 2, its line end
# and the closing banner, which begins at the last "FiNiSHED!".
"$program" >"$work/console"
cp "$work/zyl.hi" .
total=$(wc -c <"$work/console")
banner_at=$(grep -a -b -o 'FiNiSHED!' "$work/console" | tail -n 1 | cut -d: -f1)
after=$((total - banner_at + 3))
before=$((total - after))

echo "worst case: $(wc -c <zyl.hi) bytes of table, $(wc -c <WIRKLICH.DA) of attendance," \
    "$before + $after console bytes; $rounds rounds, $batch_rounds of ten runs"
"$work/driver" "$rounds" "$batch_rounds" "$program" "$work/fair_floor" "$work/floor" "$before" "$after"

if command -v strace >/dev/null; then
    strace -f -qq -e trace=openat,write -o "$work/trace" "$program" | cat >/dev/null
    cp "$work/zyl.hi" .
    temp_fd=$(grep -o 'zyl.hi.[0-9]*.tmp", [^)]*) = [0-9]*' "$work/trace" | grep -o '[0-9]*$')
    echo "write calls: console $(grep -c 'write(1,' "$work/trace"), table $(grep -c "write($temp_fd," "$work/trace")"
fi
