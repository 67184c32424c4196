# SPDX-License-Identifier: MIT
# Two members of one club group, for the real-system scripts that run as
# root: accounts made for the run under names of its own, a command run as
# a member, and the cleanup at the end that removes the scratch directory
# and only the accounts this run made. Sourced after report.sh and scratch.

# Another run's useradd or userdel may hold the account files for a moment.
retried() {
    for _ in 1 2 3 4 5; do "$@" && return 0; sleep 1; done
    return 1
}
# Only the accounts this run made are removed, users before their group.
made_users=()
made_group=
cleanup() {
    cd /
    rm -rf "$work"
    for user in "${made_users[@]}"; do retried userdel "$user"; done
    [ -z "$made_group" ] || retried groupdel "$made_group"
}
trap cleanup EXIT

# Two members of one group, made for this run under names of its own, so
# that a suite running beside this one (another checkout on the machine)
# neither uses them nor loses its own when this one cleans up. groupadd
# fails on a name taken, and then another suffix is drawn.
made_accounts() {
    local user
    for _ in 1 2 3 4 5 6 7 8; do
        local suffix=$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')
        group=zylg$suffix member_a=zyla$suffix member_b=zylb$suffix
        groupadd $group || { sleep 1; continue; }
        made_group=$group
        for user in $member_a $member_b; do
            retried useradd -M -N -g $group -s /usr/sbin/nologin $user || return 1
            made_users+=("$user")
        done
        return 0
    done
    return 1
}
# The words that run a command as the user given (or as root), with the
# usual umask, in $running_as: a tracer put before them sees the command.
member_command() {
    if [ "$1" = root ]; then
        running_as=(sh -c 'umask 022 && exec "$@"' sh)
    else
        running_as=(setpriv --reuid="$1" --regid=$group --clear-groups sh -c 'umask 022 && exec "$@"' sh)
    fi
}
# Runs a command as a member (or as root) in place of the shell that calls
# it: "member USER COMMAND... &" leaves the command's own process in $!.
# "as" runs it beside the script.
member() {
    member_command "$1"
    shift
    exec "${running_as[@]}" "$@"
}
as() { (member "$@"); }
