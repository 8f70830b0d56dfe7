#!/bin/sh
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Checks that libzandistripe exports exactly the names of its list (with
# their ordinals on Windows) and imports only the C runtime, the operating
# system, libzandi and the core library.
#   check_stripe_exports.sh LIBRARY EXPORT_LIST
set -eu
lib=$1
list=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
grep '^[0-9]' "$list" | awk '{print $2}' | sort > "$tmp/want"
case "$lib" in
*.dll)
    objdump -p "$lib" > "$tmp/dump"
    awk '/^\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&/^\t\[/{print $3} f&&/^$/{f=0}' "$tmp/dump" | sort > "$tmp/have"
    awk '/^\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&/^\t\[/{gsub(/[\[\]]/,"");print $1+1, $2} f&&/^$/{f=0}' "$tmp/dump" > "$tmp/ordinals"
    grep '^[0-9]' "$list" | while read -r ord name _args; do
        grep -qx "$ord $name" "$tmp/ordinals" || { echo "$name is not exported with ordinal $ord"; exit 1; }
    done
    awk '/DLL Name:/{print $3}' "$tmp/dump" | sort -u > "$tmp/imports"
    allowed='^(KERNEL32\.dll|msvcrt\.dll|zandi[a-z0-9]*-[0-9.]*\.dll|zancore-[0-9.]*\.dll)$'
    ;;
*)
    nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sed 's/@.*//' | sort -u > "$tmp/have"
    readelf -d "$lib" | awk '/NEEDED/{gsub(/[\[\]]/,"",$5); print $5}' | sort -u > "$tmp/imports"
    allowed='^(libc\.so\.6|libm\.so\.6|ld-linux.*|libzandi\.so\.[0-9]+|libzancore\.so(\.[0-9]+)?)$'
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
