#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The version resource of zyl_hi.exe, which Explorer shows on the file's
# Details tab: present, and holding the project's version both as numbers
# and as text; the manifest beside it; and no compiler version strings.
#   version_resource.sh OBJDUMP PROGRAM.exe VERSION
set -u
objdump=$1
program=$2
version=$3
source "$(dirname "$0")/report.sh"

# The resource directory names type 16, a version resource.
check "resource directory: a version resource (type 16)" \
    grep -q 'Entry: ID: 0x0*10,' <<<"$("$objdump" -p "$program")"

# The fixed part: its signature, then the structure's version, then the
# file and product versions as MAJOR.MINOR and PATCH.0, little-endian.
IFS=. read -r major minor patch <<<"$version"
word() { printf '%02x%02x%02x%02x' $(($2 & 255)) $(($2 >> 8)) $(($1 & 255)) $(($1 >> 8)); }
numbers=$(word "$major" "$minor")$(word "$patch" 0)
hex=$(od -An -v -tx1 "$program" | tr -d ' \n')
check "fixed file info: file and product version $version.0" \
    grep -q "bd04effe00000100$numbers$numbers" <<<"$hex"

# The strings, UTF-16 in the file: with the zero bytes left out, each name
# stands right before its value.
text=$(tr -d '\0' <"$program")
for pair in "FileVersion$version" "ProductVersion$version" "OriginalFilenamezyl_hi.exe" \
    "ProductNamezyl_hi"; do
    check "string: $pair" grep -aqF "$pair" <<<"$text"
done
# The application manifest (type 24) declares the program long-path aware,
# so that a temporary name beside a table in a deep folder still opens.
check "resource directory: a manifest (type 24)" \
    grep -q 'Entry: ID: 0x0*18,' <<<"$("$objdump" -p "$program")"
check "manifest: long-path aware" \
    grep -aqF '<ws2:longPathAware>true</ws2:longPathAware>' "$program"
identity=$(grep -ao '<assemblyIdentity [^>]*>' "$program")
check "manifest: version $version.0 (got $identity)" \
    grep -qF "name=\"zyl_hi\" version=\"$version.0\"" <<<"$identity"
# The compilers' version strings are left out at the link, as the Linux
# programs lose their .comment.
idents=$(grep -ao 'GCC: (' "$program" | wc -l)
check "no compiler version strings (found $idents)" [ "$idents" = 0 ]
exit $failed
