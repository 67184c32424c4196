#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The worst case the limits allow without a stop: 100 records, 99 attendees
# who are all known users, names of 255 bytes. Times update runs against a
# floor program and /bin/true, and counts the program's write calls.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../build/zyl_hi}
runs=${RUNS:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The floor is plain C, linked statically as the program is, so that only
# the work differs.
cc -O2 -std=c11 -static -o "$work/floor" "$here/floor.c"
c++ -O2 -std=c++20 -o "$work/driver" "$here/driver.cpp"

mkdir "$work/d"
cd "$work/d"
for i in $(seq 100 199); do
    name=$(printf "%-252s%03d" "MEMBER" "$i" | tr ' ' 'x')
    printf '%s\r\n%d\r\n' "$name" $((1000 - i)) >>zyl.hi
    [ "$i" -lt 199 ] && printf '%s\r\npresent\r\n' "$name" >>WIRKLICH.DA
done
cp zyl.hi WIRKLICH.DA "$work"

console_bytes=$("$program" | wc -c)
cp "$work/zyl.hi" .

echo "worst case: $(wc -c <zyl.hi) bytes of table, $(wc -c <WIRKLICH.DA) of attendance, $console_bytes console bytes, $runs runs each"
"$work/driver" "$runs" "$program" "$work/floor" "$console_bytes"

if command -v strace >/dev/null; then
    strace -f -qq -e trace=openat,write -o "$work/trace" "$program" | cat >/dev/null
    cp "$work/zyl.hi" .
    temp_fd=$(grep -o 'zyl.hi.[0-9]*.tmp", [^)]*) = [0-9]*' "$work/trace" | grep -o '[0-9]*$')
    echo "write calls: console $(grep -c 'write(1,' "$work/trace"), table $(grep -c "write($temp_fd," "$work/trace")"
fi
