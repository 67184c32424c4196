#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The worst case the limits allow without a stop: 100 records, 99 attendees
# who are all known users, names of 255 bytes, and the table in the reverse
# of its ranked order, so that the sort makes every comparison and exchange
# it can. Times update runs against the fair floor (the work every run must
# do), the plain floor (the files and the console alone), the rules floor
# (the fair floor's work and the run's own: the signal handlers, the
# parsing, the raise pass, the sort and the passes with their dots, in
# plain C, making the program's bytes) and ten runs at once on one table
# against ten in a row, once on the file system of the
# build folder and once in memory (a tmpfs: /dev/shm where there is one),
# where a sync costs nothing and what is left is the program's own work.
# Then counts, for the program and the fair floor, the system calls by
# kind, the page faults and, with valgrind, the instructions of user time.
# BENCH_BASELINE, another build of the program, runs in the same rounds,
# for the ratio of this build to that one. bench/README.md tells how to
# read the figures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:-$here/../build/zyl_hi}")
rounds=${RUNS:-400}
batch_rounds=${BATCH_RUNS:-60}
# The disk is where the program was built, as a user's table lies on one.
disk=${BENCH_DISK:-$(dirname "$program")}
memory=${BENCH_MEMORY:-/dev/shm}
work=$(mktemp -d "$disk/bench.XXXXXX")
scratch=()
trap 'rm -rf "$work" "${scratch[@]}"' EXIT

# The floors are plain C, linked statically as the program is, so that only
# the work differs. Every program runs from a copy: how the linker happened
# to write a file decides how the system caches it, and with that how long
# starting it takes (up to a tenth of a millisecond here), which is no part
# of the work.
cc -O2 -std=c11 -static -o "$work/fair_floor.out" "$here/fair_floor.c"
cc -O2 -std=c11 -static -o "$work/floor.out" "$here/floor.c"
cc -O2 -std=c11 -static -o "$work/rules_floor.out" "$here/rules_floor.c"
c++ -O2 -std=c++20 -o "$work/driver" "$here/driver.cpp"
cp "$work/fair_floor.out" "$work/fair_floor"
cp "$work/floor.out" "$work/floor"
cp "$work/rules_floor.out" "$work/rules_floor"
cp "$program" "$work/zyl_hi"
program=$work/zyl_hi
baseline=()
if [ -n "${BENCH_BASELINE:-}" ]; then
    cp "$BENCH_BASELINE" "$work/baseline"
    baseline=("$work/baseline")
fi

mkdir "$work/fixture"
cd "$work/fixture"
for i in $(seq 100 199); do
    name=$(printf "%-252s%03d" "MEMBER" "$i" | tr ' ' 'x')
    printf '%s\r\n%d\r\n' "$name" "$i" >>zyl.hi
    [ "$i" -lt 199 ] && printf '%s\r\npresent\r\n' "$name" >>WIRKLICH.DA
done
fixture=$work/fixture

# What the program writes: the console bytes and the new table.
mkdir "$work/d"
cd "$work/d"
cp "$fixture"/* .
"$program" >"$work/console"
cp zyl.hi "$work/table"
cp "$fixture/zyl.hi" .
# The rules floor must make the same bytes, or it is no yardstick.
"$work/rules_floor" >"$work/rules_console"
cp zyl.hi "$work/rules_table"
for made in console table; do
    if ! cmp "$work/$made" "$work/rules_$made"; then
        echo "the rules floor's $made ($(wc -c <"$work/rules_$made") bytes) is not the" \
            "program's ($(wc -c <"$work/$made") bytes)" >&2
        exit 1
    fi
done
# The console bytes after the rename: the last dot of pass 2, its line end
# and the closing banner, which begins at the last "FiNiSHED!".
total=$(wc -c <"$work/console")
banner_at=$(grep -a -b -o 'FiNiSHED!' "$work/console" | tail -n 1 | cut -d: -f1)
after=$((total - banner_at + 3))
before=$((total - after))
cp "$fixture/zyl.hi" .

echo "worst case: $(wc -c <"$fixture/zyl.hi") bytes of table, $(wc -c <"$fixture/WIRKLICH.DA")" \
    "of attendance, $before + $after console bytes; $rounds rounds, $batch_rounds of ten runs"

# A fresh directory on the given file system with the fixture in it.
directory_on() {
    local made
    made=$(mktemp -d "$1/zyl_bench.XXXXXX")
    cp "$fixture"/* "$made"
    echo "$made"
}

summary=()
# The median ratio of one line of the driver's output.
ratio_of() {
    sed -n "s/^zyl_hi \/ $1: *\([0-9.]*\).*/\1/p" <<<"$2"
}
# Runs the pairing in the directory and notes its ratios to the floors.
pair_in() {
    local where=$1 label=$2 output
    echo "--- $label: $where ($(df --output=fstype "$where" | tail -n 1))"
    output=$(cd "$where" && "$work/driver" "$rounds" "$batch_rounds" "$program" \
        "$work/fair_floor" "$work/floor" "$work/rules_floor" "$before" "$after" "${baseline[@]}")
    echo "$output"
    local line
    line="$label $(df --output=fstype "$where" | tail -n 1): fair $(ratio_of "fair floor" "$output")"
    line+=", rules $(ratio_of "rules floor" "$output"), plain $(ratio_of "plain floor" "$output")"
    [ ${#baseline[@]} -eq 0 ] || line+=", baseline $(ratio_of baseline "$output")"
    summary+=("$line")
}

pair_in "$work/d" disk
counted=$work/d
if [ -d "$memory" ] && [ -w "$memory" ] && [ "$(stat -f -c %T "$memory")" = tmpfs ]; then
    in_memory=$(directory_on "$memory")
    scratch+=("$in_memory")
    pair_in "$in_memory" memory
    counted=$in_memory
fi

cd "$counted"
if command -v strace >/dev/null; then
    strace -f -qq -e trace=openat,write -o "$work/trace" "$program" | cat >/dev/null
    cp "$fixture/zyl.hi" .
    temp_fd=$(grep -o 'zyl.hi.[0-9]*.tmp", [^)]*) = [0-9]*' "$work/trace" | grep -o '[0-9]*$')
    echo "write calls: console $(grep -c 'write(1,' "$work/trace"), table $(grep -c "write($temp_fd," "$work/trace")"

    # One run of each under strace -c, the start-up of the process included.
    strace -c -f -o "$work/calls.zyl_hi" "$program" >/dev/null
    cp "$fixture/zyl.hi" .
    strace -c -f -o "$work/calls.floor" "$work/fair_floor" "$before" "$after" >/dev/null
    cp "$fixture/zyl.hi" .
    echo "system calls, one run each on $(df --output=fstype . | tail -n 1): zyl_hi, fair floor"
    awk '
        FNR == 1 { side++ }
        $NF == "total" || NF < 5 || $1 ~ /^(%|-)/ { next }
        { calls[$NF, side] = $4; names[$NF] = 1 }
        END {
            for (n in names) {
                a = calls[n, 1] + 0; b = calls[n, 2] + 0
                printf "  %-18s %4d %4d%s\n", n, a, b, a != b ? sprintf("  %+d", a - b) : ""
            }
        }' "$work/calls.zyl_hi" "$work/calls.floor" | sort
    awk '$NF == "total" { print $4 }' "$work/calls.zyl_hi" "$work/calls.floor" | paste -sd' ' |
        awk '{ printf "  %-18s %4d %4d  %+d\n", "total", $1, $2, $1 - $2 }'
fi

# Instructions in user space, the C library's start-up included: one run
# of each under callgrind, and where the program's own go.
if command -v valgrind >/dev/null && command -v callgrind_annotate >/dev/null; then
    instructions_of() {
        valgrind -q --tool=callgrind --callgrind-out-file="$work/callgrind.$1" "${@:2}" >/dev/null
        cp "$fixture/zyl.hi" .
        callgrind_annotate "$work/callgrind.$1" | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p'
    }
    echo "user instructions: zyl_hi $(instructions_of zyl_hi "$program")," \
        "fair floor $(instructions_of floor "$work/fair_floor" "$before" "$after")"
    echo "zyl_hi's instructions by function of its own (inclusive):"
    callgrind_annotate --inclusive=yes "$work/callgrind.zyl_hi" 2>/dev/null |
        grep '/src/' | grep -v -E ':(main|zyl::run\(zyl::Platform&\)) ' |
        sed 's/(anonymous namespace):://; s/^ *\([0-9,]*\) ([ 0-9.%]*) *[^:]*:\(zyl::\)\{0,1\}\([^(]*\)(.*/\1 \3/' |
        head -n 16 | awk '{ printf "  %9s  %s\n", $1, $2 }'
fi

echo "zyl_hi / floor, median:"
printf '  %s\n' "${summary[@]}"
