#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian package of a configured build folder, built already:
#   packaging/deb.sh BUILD_DIR OUT_DIR
# with dpkg-deb, the way Debian's own tools do, so that the same sources
# give the same bytes: every file dated SOURCE_DATE_EPOCH, owned by root,
# with the standard modes whatever the builder's umask, in sorted order.
set -euo pipefail
build=$(realpath "$1")
out=$(realpath "$2")
source "$build/build-facts"
: "${SOURCE_DATE_EPOCH:?the time of the commit, in seconds since 1970}"
case $maintainer in
*' <'?*@?*'>') ;;
*)
    echo "deb.sh: no maintainer ('$maintainer'): set DEBFULLNAME and DEBEMAIL, then configure again" >&2
    exit 1
    ;;
esac
export SOURCE_DATE_EPOCH LC_ALL=C

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
umask 022
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
"$strip" --remove-section=.comment "$stage/usr/bin/zyl_hi"
# The program is static on purpose: a whole run takes about two
# milliseconds, and loading the shared libraries would be much of it. A
# static-pie program looks to lintian like a library with no dependencies.
case $linked in
static) tag=statically-linked-binary ;;
static-pie) tag=shared-library-lacks-prerequisites ;;
*) tag= ;;
esac
if [ -n "$tag" ]; then
    mkdir -p "$stage/usr/share/lintian/overrides"
    printf '%s\n' "# The program is $linked on purpose: it starts without the dynamic loader." \
        "zyl-hi: $tag [usr/bin/zyl_hi]" >"$stage/usr/share/lintian/overrides/zyl-hi"
fi

# The source packages whose code the static program carries: the C library
# and the compiler's runtime, as the packages that hold those archives name
# their sources.
source_of() {
    local file package
    file=$(realpath "$("$compiler" -print-file-name="$1")")
    package=$(dpkg-query -S "$file" | head -n 1 | cut -d: -f1)
    dpkg-query -W -f='${source:Package} (= ${source:Version})' "$package"
}
# A program linked to the shared libraries needs at least the versions of
# the symbols it takes from them.
needs() {
    local prefix=$1
    "$objdump" -T "$stage/usr/bin/zyl_hi" | grep -o "${prefix}_[0-9.]*" | sed "s/^${prefix}_//" |
        sort -V | tail -n 1
}
mkdir "$stage/DEBIAN"
{
    echo "Package: zyl-hi"
    echo "Version: $version"
    echo "Architecture: $architecture"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $(find "$stage/usr" -type f -printf '%s\n' |
        awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')"
    if [ "$linked" = dynamic ]; then
        libraries=$("$objdump" -p "$stage/usr/bin/zyl_hi" | awk '$1 == "NEEDED" { print $2 }')
        echo "Depends: $(for library in $libraries; do
            case $library in
            libc.so.* | libm.so.* | ld-linux*) echo "libc6 (>= $(needs GLIBC))" ;;
            libstdc++.so.6) echo "libstdc++6 (>= $("$compiler" -dumpversion | cut -d. -f1))" ;;
            libgcc_s.so.1) echo "libgcc-s1" ;;
            *) echo "deb.sh: no package known for $library" >&2; exit 1 ;;
            esac
        done | sort -u | paste -sd, | sed 's/,/, /g')"
    else
        echo "Built-Using: $(for archive in libc.a libgcc.a libstdc++.a; do source_of $archive; echo; done |
            sort -u | paste -sd, | sed 's/,/, /g')"
    fi
    echo "Section: utils"
    echo "Priority: optional"
    echo "Description: club's score table kept from an attendance list"
    sed 's/^/ /' <<'TEXT'
zyl_hi is for a club that counts its members' attendance in points: it
keeps the club's score table from the list of who attended. Run in the
club's directory with each new attendance list, it reads WIRKLICH.DA,
gives every listed member one point for each listing, ranks the table
zyl.hi highest score first and rewrites it, appending newcomers with
score 1; without a table it creates one. The table is replaced in one
step, never left half-written, and runs from several terminals take turns.
TEXT
} >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f | sort | xargs md5sum) >"$stage/DEBIAN/md5sums"

find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/bin/zyl_hi"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
dpkg-deb --root-owner-group -Zxz --build "$stage" "$out/zyl-hi_${version}_$architecture.deb" >/dev/null
echo "$out/zyl-hi_${version}_$architecture.deb"
