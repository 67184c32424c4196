# SPDX-License-Identifier: MIT
# What the whole-program test scripts share: reporting a check.
failed=0
fail() { echo "FAIL $*"; failed=1; }
ok() { echo "ok   $*"; }
# check LABEL CONDITION...: runs the condition and reports it under the label.
check() {
    local label=$1
    shift
    if "$@"; then ok "$label"; else fail "$label"; fi
}
