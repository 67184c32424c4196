#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the zip for Windows users of a configured build folder, built
# already:
#   packaging/zip.sh BUILD_DIR OUT_DIR
# Everything lies in one folder, zyl_hi-VERSION-windows-x64: the program,
# README.txt, NEWS.txt, LICENSE.txt, the example club in example\ and
# THIRD-PARTY-NOTICES.txt, the notices of the runtime the program carries,
# taken from the toolchain's packages. The
# same sources give the same bytes: every member dated SOURCE_DATE_EPOCH
# (in UTC, as zip stores local times), in sorted order, with fixed modes
# and no extra fields of this machine's owners and times.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "$1")
out=$(realpath "$2")
source "$build/build-facts"
: "${SOURCE_DATE_EPOCH:?the time of the commit, in seconds since 1970}"
case $maintainer in
*' <'?*@?*'>') ;;
*)
    echo "zip.sh: no maintainer ('$maintainer'): set DEBFULLNAME and DEBEMAIL, then configure again" >&2
    exit 1
    ;;
esac
export SOURCE_DATE_EPOCH LC_ALL=C TZ=UTC

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
name=zyl_hi-$version-windows-x64
DESTDIR=$stage/$name cmake --install "$build" --prefix / >/dev/null
"$strip" "$stage/$name/zyl_hi.exe"
bash "$here/windows-notices.sh" "$build/zyl_hi.map" | sed 's/$/\r/' >"$stage/$name/THIRD-PARTY-NOTICES.txt"
find "$stage/$name" -type d -exec chmod 0755 {} +
find "$stage/$name" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/$name/zyl_hi.exe"
find "$stage/$name" -exec touch -d "@$SOURCE_DATE_EPOCH" {} +
zip=$out/$name.zip
rm -f "$zip"
(cd "$stage" && find "$name" | sort | zip -q -X -9 "$zip" -@)
echo "$zip"
