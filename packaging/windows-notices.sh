#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the notices of the third-party code that zyl_hi.exe carries, from
# the link map of its build:
#   packaging/windows-notices.sh LINK_MAP >THIRD-PARTY-NOTICES.txt
# Each archive and start-up object of the toolchain that the link took code
# from belongs to an installed Debian package; that package's copyright file
# is its notice. The licences those notices name by their Debian path
# follow, so that the notices stand alone where there is no such path.
set -euo pipefail
map=$1
export LC_ALL=C

# The toolchain's files that the link took code from: the archives a member
# was taken from, and the objects loaded whole. The build's own archives
# and objects are named relative to the build folder.
linked_files() {
    awk '/^Archive member included/ { listed = 1; next }
         /^(Discarded input sections|Memory Configuration)/ { listed = 0 }
         listed && /^\// { sub(/\(.*/, ""); print }
         /^LOAD \/.*\.o$/ { print $2 }' "$map" |
        while IFS= read -r file; do realpath "$file"; done | sort -u
}

# "COPYRIGHT PACKAGE FILE" for each linked file: the package that installed
# it and the copyright file that package has.
owners=$(linked_files | while IFS= read -r file; do
    package=$(dpkg-query -S "$file" | head -n 1 | cut -d: -f1)
    echo "$(realpath "/usr/share/doc/$package/copyright") $package ${file##*/}"
done | sort -u)
[ -n "$owners" ] || { echo "windows-notices.sh: no toolchain file in $map" >&2; exit 1; }

rule='========================================================================'
cat <<'TEXT'
Third-party notices for zyl_hi.exe
==================================

zyl_hi.exe is linked statically. Besides zyl_hi's own code, under the MIT
licence (LICENSE.txt), it carries code that the MinGW-w64 toolchain links
into the programs it builds: the MinGW-w64 runtime and its winpthreads
library, and GCC's libgcc and libstdc++, which are under the GNU General
Public License version 3 with the GCC Runtime Library Exception.

Each part below names the Debian packages the code came from, with their
versions and the files the program took code from, and then gives the
packages' copyright file as they install it. The licences that those
files name by a path under /usr/share/common-licenses follow at the end.
TEXT

for copyright in $(cut -d' ' -f1 <<<"$owners" | uniq); do
    echo
    echo "$rule"
    for package in $(awk -v c="$copyright" '$1 == c { print $2 }' <<<"$owners" | uniq); do
        dpkg-query -W -f='${Package} ${Version} (Debian source package ${source:Package}): ' "$package"
        awk -v c="$copyright" -v p="$package" '$1 == c && $2 == p { print $3 }' <<<"$owners" | paste -sd' '
    done
    echo "The notice, $copyright:"
    echo "$rule"
    echo
    cat "$copyright"
done

# The licence texts those notices refer to, each once however many names
# lead to it: "TEXT NAME" for each name that is there.
licences=$(cut -d' ' -f1 <<<"$owners" | uniq | xargs cat |
    grep -o '/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+-]' | sort -u |
    while IFS= read -r name; do
        if [ -f "$name" ]; then
            echo "$(realpath "$name") $name"
            echo "$(realpath "$name") $(realpath "$name")"
        fi
    done | sort -u)
for text in $(cut -d' ' -f1 <<<"$licences" | uniq); do
    echo
    echo "$rule"
    echo "$(awk -v t="$text" '$1 == t { print $2 }' <<<"$licences" | paste -sd' ' | sed 's/ /, /g'):"
    echo "$rule"
    echo
    cat "$text"
done
