#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the zip for Windows users of a configured build folder, built
# already:
#   packaging/zip.sh BUILD_DIR OUT_DIR
# The same sources give the same bytes: every member dated
# SOURCE_DATE_EPOCH (in UTC, as zip stores local times), in sorted order,
# with fixed modes and no extra fields of this machine's owners and times.
set -euo pipefail
build=$(realpath "$1")
out=$(realpath "$2")
source "$build/build-facts"
: "${SOURCE_DATE_EPOCH:?the time of the commit, in seconds since 1970}"
export SOURCE_DATE_EPOCH LC_ALL=C TZ=UTC

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix / >/dev/null
"$strip" "$stage/zyl_hi.exe"
find "$stage" -type f -exec chmod 0644 {} +
find "$stage" -exec touch -d "@$SOURCE_DATE_EPOCH" {} +
zip=$out/zyl_hi-$version-windows-x64.zip
rm -f "$zip"
(cd "$stage" && find . -type f | sed 's|^\./||' | sort | zip -q -X -D -9 "$zip" -@)
echo "$zip"
