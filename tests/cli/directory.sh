# SPDX-License-Identifier: MIT
# Scratch directories for the real-system scripts, in $work.

# A fresh directory, writable by all, with an attendance file of the names.
setup() {
    rm -rf "$work/d" && mkdir "$work/d" && chmod 777 "$work/d" && cd "$work/d" || exit 1
    : >WIRKLICH.DA
    for name in "$@"; do printf '%s\r\nx\r\n' "$name" >>WIRKLICH.DA; done
}
table() { : >zyl.hi; while [ $# -gt 0 ]; do printf '%s\r\n%s\r\n' "$1" "$2" >>zyl.hi; shift 2; done; }
# The table as NAME SCORE lines.
scores() { tr -d '\r' <zyl.hi | paste -d ' ' - -; }
# Every file of the directory, on one line.
listing() { ls -A | tr '\n' ' '; }
