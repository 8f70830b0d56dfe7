#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# The Debian packages, end to end: builds them with the one command
# (cmake --workflow --preset packages), runs lintian on them (failing on any
# error), installs them with dpkg, builds the consumers against the
# installed files with pkg-config and with find_package, checks that nothing
# installed has a run path, protects, damages and repairs a file with the
# installed zanrs, then purges the packages and checks that none of their
# files is left behind. Needs root (dpkg -i).
set -euo pipefail
root=${ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"
"$root/tools/install-deps.sh" dpkg-dev lintian pkg-config man-db
[ "$(id -u)" -eq 0 ] || { echo "debian: installing packages needs root"; exit 1; }

fail() { echo "debian: $*"; exit 1; }
clean() { env -i PATH=/usr/bin:/bin "$@"; }
tmp=$(mktemp -d)
packages=()
purge() {
    [ "${#packages[@]}" -eq 0 ] || dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true
    rm -rf "$tmp"
}
trap purge EXIT

rm -f build/packages/*.deb
cmake --workflow --preset packages --fresh >"$tmp/build.log" 2>&1 || { tail -30 "$tmp/build.log"; fail "building the packages failed"; }
debs=(build/packages/*.deb)
[ "${#debs[@]}" -ge 3 ] || fail "expected three packages, found: ${debs[*]}"
for d in "${debs[@]}"; do packages+=("$(dpkg-deb -f "$d" Package)"); done
echo "packages: ${packages[*]}"

# Every package carries the licence.
for d in "${debs[@]}"; do
    p=$(dpkg-deb -f "$d" Package)
    dpkg-deb --fsys-tarfile "$d" | tar -xO "./usr/share/doc/$p/copyright" > "$tmp/copyright"
    grep -q '^License: Apache-2.0 or MIT$' "$tmp/copyright" ||
        fail "$p has no copyright file naming Apache-2.0 or MIT"
done

# lintian, run unprivileged where possible; errors fail the stage.
lintian_as=()
id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null && lintian_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
cp "${debs[@]}" "$tmp/" && chmod 755 "$tmp" && chmod 644 "$tmp"/*.deb
(cd "$tmp" && HOME=$tmp "${lintian_as[@]}" lintian --fail-on error --display-info ./*.deb) || fail "lintian reports errors"

# Install, from a state without them.
dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true
dpkg -i "${debs[@]}" >/dev/null || fail "dpkg -i failed"

# Nothing installed has a run path, and ldconfig knows the libraries.
for p in "${packages[@]}"; do
    dpkg -L "$p" | while read -r f; do
        if [ ! -f "$f" ] || [ -L "$f" ]; then continue; fi
        head -c4 "$f" | grep -q ELF || continue
        readelf -d "$f" > "$tmp/dynamic"
        if grep -Eq 'RPATH|RUNPATH' "$tmp/dynamic"; then fail "$f has a run path"; fi
    done
done
# (Whole outputs into files: grep -q ending a pipe early fails it under pipefail.)
ldconfig -p > "$tmp/ldconfig"
grep -q 'libzandi\.so\.[0-9]' "$tmp/ldconfig" || fail "ldconfig does not know libzandi"
grep -q 'libzancore\.so\.[0-9]' "$tmp/ldconfig" || fail "ldconfig does not know libzancore"

# Consumers against the installed files: pkg-config (C, C++) and CMake.
src=$root/tests/install_consumer
version=$(clean pkg-config --modversion zandi) || fail "pkg-config does not find zandi"
[ "$(clean pkg-config --variable=prefix zandi)" = /usr ] || fail "zandi.pc does not name /usr"
strict="-Wall -Wextra -pedantic -Wconversion -Wshadow -Werror"
# shellcheck disable=SC2046,SC2086
clean cc -std=c99 $strict $(clean pkg-config --cflags zandi) "$src/main.c" -o "$tmp/pc_c" $(clean pkg-config --libs zandi)
clean "$tmp/pc_c"
# shellcheck disable=SC2046,SC2086
clean c++ -std=c++17 $strict $(clean pkg-config --cflags zandi) "$src/main.cpp" -o "$tmp/pc_cpp" $(clean pkg-config --libs zandi)
clean "$tmp/pc_cpp"
clean cmake -S "$src" -B "$tmp/cmake" -DZANDI_EXPECTED_VERSION="$version" >/dev/null
found=$(sed -n 's/^zandi_DIR:PATH=//p' "$tmp/cmake/CMakeCache.txt")
case "$found" in /usr/lib/*/cmake/zandi) ;; *) fail "find_package took $found, not the installed package" ;; esac
clean cmake --build "$tmp/cmake" >/dev/null
clean "$tmp/cmake/consumer_c"
clean "$tmp/cmake/consumer_cpp"

# The installed zanrs: its manual page, and a round trip through damage.
[ "$(command -v zanrs)" = /usr/bin/zanrs ] || fail "zanrs is not /usr/bin/zanrs"
clean man -w zanrs >/dev/null || fail "man does not find the zanrs manual page"
head -c 300000 /dev/urandom > "$tmp/data"
clean zanrs encode --quiet "$tmp/data" "$tmp/data.rs"
# Damage: a run of bytes in the middle of the protected file.
printf '%4000s' '' | dd of="$tmp/data.rs" bs=1 seek=150000 conv=notrunc status=none
clean zanrs verify --quiet "$tmp/data.rs" || fail "zanrs verify: the damage should be repairable"
clean zanrs decode --quiet "$tmp/data.rs" "$tmp/restored"
cmp -s "$tmp/data" "$tmp/restored" || fail "zanrs did not restore the data"
echo "installed zanrs: encode, verify, decode through 4000 damaged bytes: ok"

# Remove them, and nothing of theirs may stay.
for p in "${packages[@]}"; do dpkg -L "$p"; done | sort -u > "$tmp/files"
dpkg --purge "${packages[@]}" >/dev/null || fail "dpkg --purge failed"
for p in "${packages[@]}"; do
    ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q installed || fail "$p is still installed"
done
left=()
while read -r f; do
    # Directories others share (/usr, /usr/lib/ARCH, ...) stay; ours go.
    if [ -d "$f" ] && [ ! -L "$f" ]; then
        case "$f" in */zandi | */doc/libzandi* | */doc/zanrs) [ -e "$f" ] && left+=("$f") ;; esac
    elif [ -e "$f" ] || [ -L "$f" ]; then
        left+=("$f")
    fi
done < "$tmp/files"
[ "${#left[@]}" -eq 0 ] || fail "left behind after purge: ${left[*]}"
ldconfig -p > "$tmp/ldconfig"
if grep -q 'libzandi\.so' "$tmp/ldconfig"; then fail "ldconfig still lists libzandi"; fi
packages=()
echo "debian: build, lintian, install, consumers, zanrs, purge: ok"
