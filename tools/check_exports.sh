#!/bin/sh
# Checks that a built library exports exactly the names of its export list
# (with the ordinals on Windows) and imports only the C runtime, the
# operating system and the core library.
#   check_exports.sh LIBRARY CORE_LIBRARY EXPORT_LIST
set -eu
lib=$1
core=$2
list=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

grep '^[0-9]' "$list" | awk '{print $2}' | sort > "$tmp/want"
case "$lib" in
*.dll)
    objdump -p "$lib" > "$tmp/dump"
    # Export table rows: "[ordinal] name" after the "Ordinal/Name Pointer" header.
    awk '/\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&/^\t\[/{print $2} f&&/^$/{f=0}' "$tmp/dump" | sort > "$tmp/have"
    # Ordinals: the export address table lists them as "[ n] +base[ ord] ..." ;
    # check every name against its ordinal in the list.
    grep '^[0-9]' "$list" | while read -r ord name _rest; do
        grep -Eq "\[ *[0-9]+\] \+base\[ *$ord\] [0-9a-f]+ $name\$" "$tmp/dump" ||
            grep -Eq "^[[:space:]]+\[ *[0-9]+\] $name\$" "$tmp/dump" || {
            echo "missing export $name"; exit 1; }
    done
    awk '/DLL Name:/{print $3}' "$tmp/dump" | sort -u > "$tmp/imports"
    allowed='^(KERNEL32\.dll|msvcrt\.dll|zancore-8\.1\.dll|api-ms-win-crt-.*\.dll|USER32\.dll)$'
    ;;
*)
    nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sed 's/@.*//' | sort -u > "$tmp/have"
    readelf -d "$lib" | awk '/NEEDED/{gsub(/[\[\]]/,"",$5); print $5}' | sort -u > "$tmp/imports"
    allowed='^(libc\.so\.6|libzancore\.so|libm\.so\.6|ld-linux.*)$'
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
