#!/bin/sh
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Installs a build into a scratch prefix and uses it as a new user would,
# with a clean environment (no LD_LIBRARY_PATH, no PKG_CONFIG_PATH beyond the
# prefix's own):
#  - the installed libraries and programs carry an $ORIGIN-relative RUNPATH;
#  - zandi.pc names the prefix it was installed to (the configured one for a
#    DESTDIR install), and its version;
#  - four consumers (C and C++, found with find_package(zandi) and with
#    pkg-config) build and run; the CMake package must have that version;
#  - zandi.hpp and zandi_codes.hpp compile without a warning as C++17, 20
#    and 23, zandi.hpp refuses C++14 with a message that says why, and
#    zandi.h compiles likewise as C99;
#  - the installed zanrs runs, when the build has it, and its manual page
#    names every command and option of zanrs --help;
#  - the build tree serves as a package too: find_package(zandi) and
#    pkg-config take it as it is, without an install.
#   check_install.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
clean() { env -i PATH=/usr/bin:/bin "$@"; }
fail() { echo "check_install: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name zandi.pc)")
libdir=$(dirname "$libdir")

# RUNPATH of every installed ELF file: relative to $ORIGIN, or none at all
# when the build was configured without (ZANDI_INSTALL_RPATH=OFF).
if grep -q '^ZANDI_INSTALL_RPATH:BOOL=OFF$' "$build/CMakeCache.txt"; then rpath_wanted=no; else rpath_wanted=yes; fi
for f in "$libdir"/libzandi.so.* "$libdir"/libzancore.so.* "$prefix"/bin/*; do
    [ -f "$f" ] && [ ! -L "$f" ] || continue
    readelf -d "$f" > "$tmp/dynamic"
    if [ $rpath_wanted = yes ]; then
        grep -q 'RUNPATH.*\$ORIGIN' "$tmp/dynamic" || fail "$f has no \$ORIGIN RUNPATH"
    elif grep -Eq 'RPATH|RUNPATH' "$tmp/dynamic"; then
        fail "$f has a run path, though the build was configured without"
    fi
done

# pkg-config, and the version every installed piece reports.
pc() { clean PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config "$@" zandi; }
[ "$(pc --variable=prefix)" = "$prefix" ] || fail "zandi.pc prefix is $(pc --variable=prefix), not $prefix"
# shellcheck disable=SC2046,SC2116 # echo drops pkg-config's trailing blank
[ "$(echo $(pc --cflags))" = "-I$prefix/include" ] || fail "pkg-config --cflags gives $(pc --cflags)"
version=$(pc --modversion)
printf '#include "zandi_version.h"\nzandi_version ZANDI_VERSION_STRING\n' > "$tmp/version.c"
header=$(cc -E -P -I"$prefix/include" "$tmp/version.c" | sed -n 's/^zandi_version "\(.*\)"$/\1/p')
[ "$header" = "$version" ] || fail "zandi.pc says version $version, the installed zandi.h says $header"

# A staged install (DESTDIR) writes below the stage but names the prefix the
# build was configured with, as a package expects.
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
DESTDIR=$tmp/stage cmake --install "$build" >/dev/null
staged=$(find "$tmp/stage" -name zandi.pc)
grep -qx "prefix=$configured" "$staged" || fail "a staged zandi.pc names $(grep '^prefix=' "$staged")"

# The CMake consumers.
clean cmake -S "$src/tests/install_consumer" -B "$tmp/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DZANDI_EXPECTED_VERSION="$version" >/dev/null
clean cmake --build "$tmp/cmake" >/dev/null
clean "$tmp/cmake/consumer_c"
clean "$tmp/cmake/consumer_cpp"

# The pkg-config consumers, with the run path a non-default prefix needs
# (a system prefix needs none once ldconfig has run).
strict="-Wall -Wextra -pedantic -Wconversion -Wshadow -Werror"
rpath="-Wl,-rpath,$(pc --variable=libdir)"
# shellcheck disable=SC2046 # pkg-config output is a list of words
clean cc -std=c99 $strict $(pc --cflags) "$src/tests/install_consumer/main.c" -o "$tmp/pc_c" $(pc --libs) "$rpath"
clean "$tmp/pc_c"
for std in c++17 c++20 c++23; do
    # shellcheck disable=SC2046
    clean c++ -std=$std $strict $(pc --cflags) "$src/tests/install_consumer/main.cpp" -o "$tmp/pc_cpp" \
        $(pc --libs) "$rpath"
    clean "$tmp/pc_cpp" >/dev/null
    # The standard-codes layer is held to the same warnings.
    printf '#include "zandi_codes.hpp"\n' > "$tmp/codes.cpp"
    # shellcheck disable=SC2046
    clean c++ -std=$std $strict $(pc --cflags) -fsyntax-only "$tmp/codes.cpp" ||
        fail "zandi_codes.hpp does not compile cleanly as $std"
done
clean "$tmp/pc_cpp"

# Before C++17 the C++ header says what it needs.
printf '#include "zandi.hpp"\n' > "$tmp/old.cpp"
# shellcheck disable=SC2046
if clean c++ -std=c++14 $(pc --cflags) -fsyntax-only "$tmp/old.cpp" 2> "$tmp/old.txt"; then
    fail "zandi.hpp compiled as C++14"
fi
grep -q 'zandi.hpp needs C++17' "$tmp/old.txt" || { cat "$tmp/old.txt"; fail "no clear message for C++14"; }

# The installed tool, when this build has one.
if [ -x "$prefix/bin/zanrs" ]; then
    printf 'protected by an installed zanrs\n' > "$tmp/plain"
    clean "$prefix/bin/zanrs" encode "$tmp/plain" "$tmp/plain.rs" >/dev/null 2>&1 || fail "installed zanrs does not run"
    clean "$prefix/bin/zanrs" verify "$tmp/plain.rs" >/dev/null 2>&1 || fail "installed zanrs cannot verify"
    man=$prefix/share/man/man1/zanrs.1
    [ -f "$man" ] || fail "the manual page of zanrs is not installed"
    # The manual page describes every command and option the tool lists.
    clean "$prefix/bin/zanrs" --help > "$tmp/help"
    for word in $(grep -Eo '(^| |\[)--?[a-z][a-z-]*' "$tmp/help" | tr -d ' [' | sort -u) \
                $(sed -n 's/^usage: zanrs \([a-z]*\).*/\1/p; s/^ *zanrs \([a-z]*\) .*/\1/p' "$tmp/help"); do
        # In the page's source a dash is written \-.
        grep -q -- "$(printf '%s' "$word" | sed 's/-/\\\\-/g')" "$man" || fail "zanrs.1 does not describe $word"
    done
fi

# The build tree itself as a package, with nothing installed: find_package
# must take this build (not the prefix above), and its zandi.pc must name
# the source tree's headers and the build's libraries.
clean cmake -S "$src/tests/install_consumer" -B "$tmp/tree" -DCMAKE_PREFIX_PATH="$build" \
    -DZANDI_EXPECTED_VERSION="$version" >/dev/null
found=$(sed -n 's/^zandi_DIR:PATH=//p' "$tmp/tree/CMakeCache.txt")
[ "$(cd "$found" && pwd -P)" = "$(cd "$build" && pwd -P)" ] || fail "find_package took $found for the build tree $build"
clean cmake --build "$tmp/tree" >/dev/null
clean "$tmp/tree/consumer_c" >/dev/null
clean "$tmp/tree/consumer_cpp" >/dev/null
tpc() { clean PKG_CONFIG_PATH="$build" pkg-config "$@" zandi; }
# shellcheck disable=SC2046
case " $(echo $(tpc --cflags)) " in *" -I$src/include "*) ;; *) fail "the build tree's zandi.pc gives $(tpc --cflags)" ;; esac
# shellcheck disable=SC2046
clean cc -std=c99 $strict $(tpc --cflags) "$src/tests/install_consumer/main.c" -o "$tmp/tree_c" $(tpc --libs) \
    "-Wl,-rpath,$(tpc --variable=libdir)"
clean "$tmp/tree_c" >/dev/null
echo "install to $prefix: RUNPATH, pkg-config and find_package, four consumers, zanrs; build tree as a package: ok"
