# SPDX-License-Identifier: MIT
# What the run lock's scripts share: a scratch table of one member, its
# scores and listing, and a holder of the lock. Sourced after report.sh.
setup() {
    rm -rf "$work/d" && mkdir "$work/d" && cd "$work/d" || exit 1
    printf 'ALPHA\r\nx\r\n' >WIRKLICH.DA
    printf 'ALPHA\r\n10\r\n' >zyl.hi
}
scores() { tr -d '\r' <zyl.hi | paste -d ' ' - -; }
listing() { ls -A | tr '\n' ' '; }
# Starts a holder of the lock (its command as arguments) and waits until it
# has the lock.
hold() {
    "$@" >"$work/held" &
    holder=$!
    for _ in $(seq 1 100); do [ -s "$work/held" ] && break; sleep 0.05; done
}
