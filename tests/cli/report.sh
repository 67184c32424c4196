# SPDX-License-Identifier: MIT
# What the whole-program test scripts share: their scratch directory,
# reporting a check, and reporting a script skipped as a whole (ctest shows
# status 77 as skipped).
# scratch: a fresh $work that other users may enter (the programs run as
# them must reach its files), removed when the script ends.
scratch() {
    work=$(mktemp -d) && chmod 755 "$work" || exit 1
    trap 'rm -rf "$work"' EXIT
}
failed=0
fail() { echo "FAIL $*"; failed=1; }
ok() { echo "ok   $*"; }
# check LABEL CONDITION...: runs the condition and reports it under the label.
check() {
    local label=$1
    shift
    if "$@"; then ok "$label"; else fail "$label"; fi
}
# skip_all REASON: nothing of the script can be checked here.
skip_all() {
    echo "skip $*"
    exit 77
}
