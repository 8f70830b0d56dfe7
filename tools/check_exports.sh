#!/bin/sh
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Checks that a built library exports exactly the names of its export list
# (with the ordinals on Windows, and undecorated names, for 32-bit stdcall
# and 64-bit alike) and imports only the C runtime, the
# operating system and the core library.
#   check_exports.sh LIBRARY CORE_LIBRARY EXPORT_LIST
set -eu
lib=$1
core=$2
list=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

grep '^[0-9]' "$list" | awk '{print $2}' | sort > "$tmp/want"
# The core library as the library names it, dots matched literally: its
# SONAME on Linux (libzancore.so.MAJOR), its file name on Windows (which
# carries the version, and 64 for 64-bit Windows).
case "$core" in
*.dll) core_name=$(basename "$core") ;;
*) core_name=$(readelf -d "$core" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p') ;;
esac
[ -n "$core_name" ] || { echo "$core has no SONAME"; exit 1; }
core_name=$(printf '%s' "$core_name" | sed 's/\./\\./g')
case "$lib" in
*.dll)
    objdump -p "$lib" > "$tmp/dump"
    # Name table rows "[index] name": the ordinal is the index plus the base (1).
    awk '/^\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&/^\t\[/{print $3} f&&/^$/{f=0}' "$tmp/dump" | sort > "$tmp/have"
    awk '/^\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&/^\t\[/{gsub(/[\[\]]/,"");print $1+1, $2} f&&/^$/{f=0}' "$tmp/dump" > "$tmp/ordinals"
    awk '/^Export Address Table -- Ordinal Base/{f=1;next} f&&/^\t\[/{gsub(/.*\+base\[ */,"");gsub(/\]/,"");print $1, $2} f&&/^$/{f=0}' "$tmp/dump" > "$tmp/rva"
    grep '^[0-9]' "$list" | while read -r ord name _args impl; do
        grep -qx "$ord $name" "$tmp/ordinals" || { echo "$name is not exported with ordinal $ord"; exit 1; }
        if [ -n "${impl:-}" ]; then
            implord=$(grep "^[0-9]* $impl " "$list" | awk '{print $1}')
            a=$(awk -v o="$ord" '$1==o{print $2}' "$tmp/rva")
            b=$(awk -v o="$implord" '$1==o{print $2}' "$tmp/rva")
            [ "$a" = "$b" ] || { echo "$name and $impl are not one implementation ($a, $b)"; exit 1; }
        fi
    done
    awk '/DLL Name:/{print $3}' "$tmp/dump" | sort -u > "$tmp/imports"
    allowed="^(KERNEL32\\.dll|msvcrt\\.dll|$core_name)\$"
    ;;
*)
    nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sed 's/@.*//' | sort -u > "$tmp/have"
    readelf -d "$lib" | awk '/NEEDED/{gsub(/[\[\]]/,"",$5); print $5}' | sort -u > "$tmp/imports"
    allowed="^(libc\\.so\\.6|$core_name|libm\\.so\\.6|ld-linux.*)\$"
    nm -D --defined-only "$lib" > "$tmp/nm"
    grep '^[0-9]' "$list" | while read -r ord name _args impl; do
        if [ -n "${impl:-}" ]; then
            a=$(awk -v n="$name" '$3==n{print $1}' "$tmp/nm")
            b=$(awk -v n="$impl" '$3==n{print $1}' "$tmp/nm")
            [ -n "$a" ] && [ "$a" = "$b" ] || { echo "$name and $impl are not one implementation"; exit 1; }
        fi
    done
    ;;
esac

if ! diff -u "$tmp/want" "$tmp/have"; then
    echo "export list of $lib differs from $list"
    exit 1
fi
if grep -Ev "$allowed" "$tmp/imports"; then
    echo "$lib depends on the libraries above"
    exit 1
fi
echo "$lib: $(wc -l < "$tmp/have") exports, imports: $(tr '\n' ' ' < "$tmp/imports")"
case "$core" in
*.dll) objdump -p "$core" | awk '/DLL Name:/{print $3}' | grep -Ev "$allowed" && { echo "core depends on the above"; exit 1; } ;;
*) readelf -d "$core" | awk '/NEEDED/{print $5}' | grep -Ev 'libc\.so|ld-linux' && { echo "core depends on the above"; exit 1; } ;;
esac
exit 0
