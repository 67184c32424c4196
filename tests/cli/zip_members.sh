#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The zip for Windows users, made by packaging/zip.sh from this build: its
# members are the ones its README.txt lists, in one folder; NEWS.txt is
# NEWS and the example club is examples/club, both with the lines as the
# source has them, NEWS's ended in CR LF.
#   zip_members.sh ZIP_SH BUILD_DIR SOURCE_DIR
set -u
zip_sh=$1
build=$2
source_dir=$3
source "$(dirname "$0")/report.sh"
command -v zip >/dev/null && command -v unzip >/dev/null || skip_all "the zip: zip or unzip is not installed"
maintainer=$(source "$build/build-facts" && echo "$maintainer")
[ -n "$maintainer" ] || skip_all "the zip: this build names no maintainer (DEBFULLNAME, DEBEMAIL), and zip.sh makes none without"
scratch
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(date +%s)}
zip=$(bash "$zip_sh" "$build" "$work") || exit 1
folder=$(basename "$zip" .zip)
unzip -q "$zip" -d "$work/unpacked"

# README.txt's list: the indented lines after the one that says what the
# folder holds, each beginning with a member's name; a folder in a name is
# a member too.
listed=$(tr -d '\r' <"$work/unpacked/$folder/README.txt" |
    sed -n "/^The folder $folder holds\$/,/^[^ ]/p" | sed -n 's/^    \([^ ]\+\).*/\1/p' | tr '\\' /)
expected=$( {
    echo "$folder/"
    for name in $listed; do
        [ "${name%/*}" = "$name" ] || echo "$folder/${name%/*}/"
        echo "$folder/$name"
    done
} | sort -u)
check "the zip holds what README.txt lists" [ "$(unzip -Z1 "$zip" | sort)" = "$expected" ]
sed 's/$/\r/' "$source_dir/NEWS" >"$work/NEWS.txt"
check "NEWS.txt is NEWS in CR LF" [ -z "$(differences "$work/unpacked/$folder/NEWS.txt" "$work/NEWS.txt")" ]
for file in WIRKLICH.DA zyl.hi; do
    check "example/$file is examples/club/$file" \
        [ -z "$(differences "$work/unpacked/$folder/example/$file" "$source_dir/examples/club/$file")" ]
done
exit $failed
