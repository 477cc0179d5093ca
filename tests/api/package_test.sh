#!/usr/bin/env bash
# Installs the build and uses it as others would: through pkg-config and through the CMake package.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$1" --prefix "$work/prefix" >/dev/null
library=$(find "$work/prefix" -name libvantik.so)

# The library exports what the headers declare, and nothing else.
diff <(grep -rhoP '^VANTIK_API .*?\K\b(vantik|TARVEX)_\w+(?=[(;])' "$work/prefix/include" | grep -vx TARVEX_Plugin_Init | sort) \
    <(nm -D --defined-only --format=just-symbols "$library" | sort)

read -ra flags < <(PKG_CONFIG_PATH=$(dirname "$library")/pkgconfig pkg-config --cflags --libs vantik)
cc -std=c99 -pedantic -Wall -Wextra -Werror "$here/c_host_test.c" "${flags[@]}" -pthread -o "$work/host"
mkdir "$work/storage"
LD_LIBRARY_PATH=$(dirname "$library") "$work/host" "$work/storage"

cat >"$work/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.25)
project(consumer C)
find_package(vantik 1.3 REQUIRED)
add_executable(host "$here/c_host_test.c")
target_link_libraries(host vantik::vantik)
END
cmake -S "$work" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/build"
