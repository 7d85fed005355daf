#!/usr/bin/env bash
# The lookup library as installed (components library and dev) and as a C
# program finds it: through pkg-config and through CMake's find_package, each
# building the README's C example and answering 13905710000. The library
# exports the C interface alone, under its SONAME.
# Usage: library_install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
for component in library dev; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done
export XDG_DATA_HOME=$tmp/data-home
expected="浙江省 杭州 中国移动"
fail() { echo "library_install_test: $*" >&2; exit 1; }

lib=$(find "$prefix" -name 'libhaoduan.so.1' -print -quit)
[ -n "$lib" ] || fail "no libhaoduan.so.1 installed"
soname=$(objdump -p "$lib" | awk '$1 == "SONAME" {print $2}')
[ "$soname" = libhaoduan.so.1 ] || fail "SONAME is '$soname'"
others=$(nm -D --defined-only "$lib" | awk '$3 != "" && $3 !~ /^haoduan_/ && $3 != "HAODUAN_1"' )
[ -z "$others" ] || fail "exports more than the interface: $others"

pc=$(find "$prefix" -name haoduan.pc -print -quit)
[ -n "$pc" ] || fail "no haoduan.pc installed"
export PKG_CONFIG_PATH=${pc%/*}
pkg=(pkg-config --define-prefix)
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror $("${pkg[@]}" --cflags haoduan) "$source/tests/capi/c_program.c" \
  -o "$tmp/by-pkg-config" $("${pkg[@]}" --libs haoduan)
said=$(LD_LIBRARY_PATH=${lib%/*} "$tmp/by-pkg-config" 13905710000)
[ "$said" = "$expected" ] || fail "built with pkg-config, it says '$said'"

mkdir "$tmp/consumer"
cp "$source/tests/capi/c_program.c" "$tmp/consumer/"
cat >"$tmp/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(consumer C)
find_package(haoduan 1 REQUIRED)
add_executable(by-cmake c_program.c)
target_link_libraries(by-cmake PRIVATE haoduan::haoduan)
CMAKE
cmake -S "$tmp/consumer" -B "$tmp/consumer/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$tmp/consumer/build" >/dev/null
said=$("$tmp/consumer/build/by-cmake" 13905710000)
[ "$said" = "$expected" ] || fail "built with find_package, it says '$said'"
echo "library_install_test: pkg-config and find_package both answer $expected"
