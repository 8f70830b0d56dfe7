#!/bin/sh
# Installs a build into a scratch prefix, then builds and runs a program
# that finds it with find_package(zandi), and checks the pkg-config file.
#   check_install.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
cmake -S "$src/tests/install_consumer" -B "$tmp/consumer" -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null
cmake --build "$tmp/consumer" >/dev/null
LD_LIBRARY_PATH="$tmp/prefix/lib:${LD_LIBRARY_PATH:-}" "$tmp/consumer/consumer"
libdir=$(ls -d "$tmp"/prefix/lib* | head -n 1)
PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs zandi | grep -q -- '-lzandi'
echo "install and find_package: ok"
