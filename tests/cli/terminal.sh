#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a terminal gets, on a pseudo-terminal: a name's C1 controls (UTF-8
# encoded or stray bytes, 0x9B is an 8-bit CSI) are shown, never sent, on
# standard output and in a warning that quotes the name; letters pass;
# with TERM unset or dumb no clearing sequence goes out.
set -u
program=$(realpath "$1")
source "$(dirname "$0")/report.sh"
scratch

source "$(dirname "$0")/directory.sh"

script -qec true /dev/null >/dev/null 2>&1 || skip_all "no pseudo-terminal: script(1) cannot run here"

# The run on a terminal, with TERM as given ("-" for none); what the
# terminal got, both streams, is in $work/screen.
on_terminal() {
    local term=$1
    if [ "$term" = - ]; then
        env -u TERM script -qec "$program" /dev/null >"$work/screen" 2>&1
    else
        TERM=$term script -qec "$program" /dev/null >"$work/screen" 2>&1
    fi
}
# Whether the screen shows the bytes; if not, what it shows instead.
has() {
    LC_ALL=C grep -qaF -- "$1" "$work/screen" && return 0
    echo "expected $(quoted "$1") on the screen, which shows:"
    nested <"$work/screen"
    return 1
}
has_not() {
    LC_ALL=C grep -qaF -- "$1" "$work/screen" || return 0
    echo "expected no $(quoted "$1") on the screen, which shows it in:"
    LC_ALL=C grep -aF -- "$1" "$work/screen" | nested
    return 1
}

# A first run shows every name; an update warns of a score held at 32767,
# quoting the name.
name=$'T\xc2\x9b2J\x9bP\xc3\x84'
setup "$name"
on_terminal xterm
check "a name's C1 controls are shown on the terminal, letters pass" has $'TM-^[2JM-^[P\xc3\x84'
table "$name" 32767
on_terminal xterm
check "the warning quotes them escaped" has 'the score of "T\xc2\x9b2J\x9bP'$'\xc3\x84"'
check "TERM=xterm: the screen is cleared" has $'\e[H\e[2J'
check "no C1 control reached the terminal" has_not $'\x9b'

for term in dumb -; do
    setup ALPHA
    table ALPHA 1
    on_terminal $term
    check "TERM=$term: no clearing sequence" has_not $'\e['
    check "TERM=$term: the run went on" [ "$(scores)" = "ALPHA 2" ]
done

# A pipe and a file get every byte as they are.
setup "$name"
TERM=xterm "$program" >"$work/screen" 2>&1
check "a pipe gets the name's bytes" has "$name"
table "$name" 32767
TERM=xterm "$program" >"$work/screen" 2>&1
check "so does a warning to a pipe" has "\"$name\""
exit $failed
