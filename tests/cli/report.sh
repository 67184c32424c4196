# SPDX-License-Identifier: MIT
# What the whole-program test scripts share: their scratch directory,
# reporting a check and the values it compared, whether strace can trace
# the program, and reporting a script skipped as a whole (ctest shows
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
# A value as a failed check shows it: in quotes, or escaped as bash reads
# it back when it holds a line end or another control character.
shown() {
    if [[ $1 == *[^[:print:]]* ]]; then printf '%q' "$1"; else printf "'%s'" "$1"; fi
}
# check_values LABEL WHAT EXPECTED GOT [WHAT EXPECTED GOT]...: reports the
# label, and when a value is not the one expected, says which, what was
# expected and what came.
check_values() {
    local label=$1 wrong=()
    shift
    while [ $# -ge 3 ]; do
        [ "$3" = "$2" ] || wrong+=("  $1: expected $(shown "$2"), got $(shown "$3")")
        shift 3
    done
    [ $# = 0 ] || wrong+=("  check_values needs WHAT EXPECTED GOT, left over: $*")
    if [ ${#wrong[@]} = 0 ]; then
        ok "$label"
    else
        fail "$label"
        printf '%s\n' "${wrong[@]}"
    fi
}
# tracing_for WHAT PROGRAM [untraced]: $tracing is yes where strace can
# trace the program's own calls, else no, and a line says why WHAT is
# skipped; with "untraced" a test entry of its own says it.
tracing_for() {
    tracing=no
    if [ "${3:-}" = untraced ]; then
        :
    elif [ "$(head -c 2 "$2")" = "#!" ]; then
        # A program for another system runs through its emulator, whose
        # calls strace would see in place of the program's.
        echo "skip $1: the program runs under an emulator"
    elif command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
        tracing=yes
    else
        echo "skip $1: strace cannot trace here"
    fi
}
# skip_all REASON: nothing of the script can be checked here.
skip_all() {
    echo "skip $*"
    exit 77
}
