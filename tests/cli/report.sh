# SPDX-License-Identifier: MIT
# What the whole-program test scripts share: their scratch directory,
# reporting a check with the values it compared, the program's C library,
# whether strace can trace the program, and reporting a script skipped as
# a whole (ctest shows status 77 as skipped).
# scratch: a fresh $work that other users may enter (the programs run as
# them must reach its files), removed when the script ends.
scratch() {
    work=$(mktemp -d) && chmod 755 "$work" || exit 1
    trap 'rm -rf "$work"' EXIT
}
failed=0
fail() { echo "FAIL $*"; failed=1; }
ok() { echo "ok   $*"; }
# Lines of text under a FAIL line, indented, control characters shown as
# cat -v shows them (a carriage return as ^M); nested, a block within them.
indented() { cat -v | sed 's/^/     /'; }
nested() { head -n 40 | cat -v | sed 's/^/  /'; }
# A one-line value in quotes, control characters shown.
quoted() { printf '"%s"' "$(printf '%s' "$1" | cat -v)"; }
# differences GOT EXPECTED: nothing when the two files hold the same bytes,
# else their differences (- expected, + got) or why they cannot be read.
differences() {
    cmp -s -- "$1" "$2" && return 0
    diff -a -u --label "expected: $2" --label "got: $1" -- "$2" "$1" 2>&1 | head -n 40 | cat -v
    [ -e "$1" ] && [ -e "$2" ] || echo "$1 and $2 are not both there"
}
# mentions FILE PATTERN: "yes" when a line of the file matches the pattern
# (grep), else says what the file holds.
mentions() {
    grep -q -- "$2" "$1" && echo yes && return
    echo "no line of $1 matches '$2'; it holds: $(cat -- "$1" 2>&1)"
}
# The program's C library: glibc unless the build names another
# (ZYL_C_LIBRARY), for the few checks that allow for what musl does its own
# way, such as its words for EIO.
c_library=${ZYL_C_LIBRARY:-glibc}
[ $c_library = musl ] && io_error_words="I/O error" || io_error_words="Input/output error"
# What is at a path, read without following a link.
found_at() {
    if [ -e "$1" ] || [ -L "$1" ]; then stat -c '%F of %s bytes' -- "$1"; else echo "nothing"; fi
}

# check LABEL CONDITION: reports the condition under the label. The
# condition is one or more tests in brackets, all of which must hold
# ([ "$status" = 0 ] [ -e zyl.hi.lock ]: test(1) runs each), or a command.
# A failure shows what was compared: for each test that fails its values,
# and for a command what it printed. The tests put the value got on the
# left and the one expected on the right.
check() {
    local label=$1 seen=""
    shift
    if [ "${1-}" = "[" ] && seen=$(failing_tests "$@"); then
        ok "$label"
        return
    elif [ "${1-}" != "[" ] && seen=$("$@" 2>&1); then
        ok "$label"
        return
    fi
    fail "$label"
    [ -n "$seen" ] || seen="failed: $*"
    printf '%s\n' "$seen" | sed 's/^/     /'
}

binary_tests=" = == != -eq -ne -lt -le -gt -ge -nt -ot -ef "
unary_tests=" -b -c -d -e -f -g -h -k -n -p -r -s -t -u -w -x -z -G -L -N -O -S "
# failing_tests [ TEST ] [ TEST ]...: says what each test that fails saw,
# and fails if any did (a script that makes one check of several runs
# gathers what it says). Words that are not such a list of tests run as
# one command, and are shown as they are when it fails.
failing_tests() {
    local all=("$@") status=0 negated words
    while [ $# -gt 0 ]; do
        negated=()
        words=()
        [ "$1" = "[" ] && shift || break
        [ "${1-}" = "!" ] && [ "${2-}" != "]" ] && negated=("!") && shift
        if [[ $binary_tests == *" ${2-} "* ]] && [ "${4-}" = "]" ]; then
            words=("$1" "$2" "$3")
        elif [[ $unary_tests == *" ${1-} "* ]] && [ "${3-}" = "]" ]; then
            words=("$1" "$2")
        elif [ $# -ge 2 ] && [ "$2" = "]" ]; then
            words=("$1")
        else
            break
        fi
        shift $((${#words[@]} + 1))
        test "${negated[@]}" "${words[@]}" 2>/dev/null && continue
        status=1
        said_by_test "${negated[*]}" "${words[@]}"
    done
    [ $# = 0 ] && return $status
    # Not a list of tests: the words as one command.
    "${all[@]}" && return 0
    echo "failed: ${all[*]}" | cat -v
    return 1
}

# said_by_test NEGATED WORDS...: what a test that failed saw.
said_by_test() {
    local not=${1:+not }
    shift
    if [ $# = 1 ]; then
        echo "got $(quoted "$1"), expected ${not}a text"
        return
    fi
    if [ $# = 2 ]; then
        case $1 in
        -z | -n)
            local want
            [ "$not$1" = -z ] || [ "$not$1" = "not -n" ] && want="nothing" || want="a text"
            if [[ $2 == *$'\n'* ]]; then
                echo "expected $want, got:"
                printf '%s\n' "$2" | nested
            else
                echo "got $(quoted "$2"), expected $want"
            fi
            ;;
        *)
            local what
            case $1 in
            -e) what="there" ;;
            -L | -h) what="a symbolic link" ;;
            -d) what="a directory" ;;
            -f) what="a regular file" ;;
            -p) what="a named pipe" ;;
            -s) [ -n "$not" ] && not="" && what="empty or not there" || what="there and not empty" ;;
            *) what="to pass test $1" ;;
            esac
            echo "$2: expected ${not}$what, found $(found_at "$2")"
            if [ -s "$2" ] && [ -f "$2" ] && [ "$what" = "empty or not there" ]; then
                nested <"$2"
            fi
            ;;
        esac
        return
    fi
    local got=$1 op=$2 want=$3 but="anything but "
    [ -n "$not" ] && but=""
    case $op in
    = | ==)
        if [ -z "$not" ] && { [[ $got == *$'\n'* ]] || [[ $want == *$'\n'* ]]; }; then
            echo "got and expected differ:"
            diff -a -u --label expected --label got <(printf '%s\n' "$want") \
                <(printf '%s\n' "$got") | head -n 40 | cat -v
        else
            echo "got      $(quoted "$got")"
            echo "expected ${not:+anything but }$(quoted "$want")"
        fi
        return
        ;;
    !=) echo "got $(quoted "$got"), expected $but$(quoted "$want")" ;;
    -eq) echo "got $got, expected ${not}$want" ;;
    -ne) echo "got $got, expected $but$want" ;;
    -lt) echo "got $got, expected ${not}less than $want" ;;
    -le) echo "got $got, expected ${not}at most $want" ;;
    -gt) echo "got $got, expected ${not}more than $want" ;;
    -ge) echo "got $got, expected ${not}at least $want" ;;
    *) echo "expected ${not}$got $op $want: $got is $(found_at "$got"); $want, $(found_at "$want")" ;;
    esac
    # A comparison of numbers that are none says so.
    test "$got" "$op" "$want" 2>&1 | sed 's/^.*test: /(/; s/$/)/'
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
