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
# finds SHOWN GREP-ARGUMENTS...: grep finds a line of its input; if not,
# SHOWN, the part of the input where it should have.
finds() {
    local shown=$1
    shift
    grep -q "$@" && return 0
    echo "grep $* finds nothing; where it should, the program holds:"
    cut -c 1-200 <<<"$shown" | nested
    return 1
}
resources=$("$objdump" -p "$program")
# The resource directory's entries, as objdump tells them.
entries=$(grep 'Entry: ID:' <<<"$resources")

# The resource directory names type 16, a version resource.
check "resource directory: a version resource (type 16)" \
    finds "$entries" 'Entry: ID: 0x0*10,' <<<"$resources"

# The fixed part: its signature, then the structure's version, then the
# file and product versions as MAJOR.MINOR and PATCH.0, little-endian.
IFS=. read -r major minor patch <<<"$version"
word() { printf '%02x%02x%02x%02x' $(($2 & 255)) $(($2 >> 8)) $(($1 & 255)) $(($1 >> 8)); }
numbers=$(word "$major" "$minor")$(word "$patch" 0)
hex=$(od -An -v -tx1 "$program" | tr -d ' \n')
# The 24 bytes from each place where the signature stands.
fixed=$(grep -ob bd04effe <<<"$hex" | while IFS=: read -r at _; do echo "${hex:at:48}"; done)
check "fixed file info: file and product version $version.0" \
    finds "$fixed" "bd04effe00000100$numbers$numbers" <<<"$hex"

# The strings, UTF-16 in the file: with the zero bytes left out, each name
# stands right before its value.
text=$(tr -d '\0' <"$program")
for pair in "FileVersion $version" "ProductVersion $version" "OriginalFilename zyl_hi.exe" \
    "ProductName zyl_hi"; do
    name=${pair% *} value=${pair#* }
    check "string: $name$value" \
        finds "$(LC_ALL=C grep -ao "$name[[:print:]]\{0,40\}" <<<"$text")" -aF "$name$value" <<<"$text"
done
# The application manifest (type 24) declares the program long-path aware,
# so that a temporary name beside a table in a deep folder still opens.
check "resource directory: a manifest (type 24)" \
    finds "$entries" 'Entry: ID: 0x0*18,' <<<"$resources"
check "manifest: long-path aware" \
    finds "$(LC_ALL=C grep -ao '<[^<>]*longPathAware>[^<]*' "$program")" \
    -aF '<ws2:longPathAware>true</ws2:longPathAware>' <"$program"
identity=$(grep -ao '<assemblyIdentity [^>]*>' "$program")
check "manifest: version $version.0" \
    finds "${identity:-(no assemblyIdentity)}" -F "name=\"zyl_hi\" version=\"$version.0\"" <<<"$identity"
# The compilers' version strings are left out at the link, as the Linux
# programs lose their .comment.
check "no compiler version strings" [ "$(grep -ao 'GCC: (' "$program" | wc -l)" = 0 ]
exit $failed
