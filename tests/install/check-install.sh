#!/usr/bin/env bash
# check-install.sh BUILD WORK LIBDIR CXX [FLAGS]: installs BUILD into WORK/prefix
# and builds + runs the consumer against it with CMake and with pkg-config.
set -euo pipefail
build=$1 work=$2 libdir=$3 cxx=$4 flags=${5:-}
source_dir=$(cd "$(dirname "$0")/consumer" && pwd)
prefix=$work/prefix
rm -rf "$work"
mkdir -p "$work"

step() { echo "-- $*"; }

step "cmake --install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for file in "$libdir/libZelmioFoundation.so" "$libdir/libZelmioDSP.so" \
    "$libdir/libZelmioModular.so" "$libdir/libZelmioPd.so" "$libdir/gain.vvdll" \
    "$libdir/../misc/ZelmioConfiguration.xml" include/zelmio/ZelmioInit.h \
    bin/zelmio-selftest bin/zelmio-info include/zelmio/VVFoundation.h include/zelmio/VVModular.h \
    "$libdir/cmake/Zelmio/ZelmioConfig.cmake" "$libdir/pkgconfig/zelmio.pc" \
    "$libdir/pkgconfig/zelmio-modular.pc"; do
    [ -e "$prefix/$file" ] || { echo "missing from the installed tree: $file"; exit 1; }
done
plugins=$prefix/$libdir

step "find_package(Zelmio) consumer"
cmake -S "$source_dir" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" >"$work/cmake-configure.log"
cmake --build "$work/cmake" >"$work/cmake-build.log"
"$work/cmake/zelmio-consumer" "$plugins"

step "pkg-config consumer"
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++20 $flags "$source_dir/main.cpp" -o "$work/pkg-config-consumer" \
    $(pkg-config --cflags --libs zelmio zelmio-modular) -Wl,-rpath,"$(pkg-config --variable=libdir zelmio)"
"$work/pkg-config-consumer" "$plugins"

step "installed zelmio-selftest"
"$prefix/bin/zelmio-selftest" >"$work/selftest.log" || { cat "$work/selftest.log"; exit 1; }
tail -n 1 "$work/selftest.log"
