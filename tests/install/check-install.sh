#!/usr/bin/env bash
# check-install.sh BUILD WORK LIBDIR CXX [FLAGS]: installs BUILD into WORK/prefix,
# builds + runs the consumer against it with CMake, and runs the README's own
# install, pkg-config and Pd external lines against it (with the README's
# /opt/zelmio read as the prefix and g++ as CXX FLAGS).
set -euo pipefail
build=$1 work=$2 libdir=$3 cxx=$4 flags=${5:-}
source_dir=$(cd "$(dirname "$0")/consumer" && pwd)
readme=$(cd "$(dirname "$0")/../.." && pwd)/README.md
prefix=$work/prefix
rm -rf "$work"
mkdir -p "$work"

step() { echo "-- $*"; }

# readme_block KEY: the code block that follows the README's marker
# "<!-- install-test: KEY ... -->", without its indentation.
readme_block() {
  awk -v key="$1" '
    $0 ~ "^<!-- install-test: " key "( |-->)" { inside = 1; next }
    inside && /^    / { for (; blank > 0; blank--) print ""; print substr($0, 5); next }
    inside && /^$/ { blank++; next }
    inside { exit }
  ' "$readme"
}

# readme_commands KEY: the block's command lines, with the README's install
# prefix and compiler replaced by ours. Fails when the block is missing.
readme_commands() {
  local block
  block=$(readme_block "$1")
  [ -n "$block" ] || { echo "README.md has no install-test block '$1'"; return 1; }
  printf '%s\n' "$block" | sed -e "s|/opt/zelmio|$prefix|g" -e "s|^g++ |$cxx $flags |"
}

step "cmake --install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for file in "$libdir/libZelmioFoundation.so" "$libdir/libZelmioDSP.so" \
    "$libdir/libZelmioModular.so" "$libdir/libZelmioPd.so" "$libdir/gain.vvdll" \
    "$libdir/../misc/ZelmioConfiguration.xml" include/zelmio/ZelmioInit.h \
    bin/zelmio-selftest bin/zelmio-info include/zelmio/VVFoundation.h include/zelmio/VVModular.h \
    "$libdir/cmake/Zelmio/ZelmioConfig.cmake" "$libdir/pkgconfig/zelmio.pc" \
    "$libdir/pkgconfig/zelmio-modular.pc" "$libdir/pkgconfig/zelmio-pd.pc"; do
    [ -e "$prefix/$file" ] || { echo "missing from the installed tree: $file"; exit 1; }
done
plugins=$prefix/$libdir

step "find_package(Zelmio) consumer"
cmake -S "$source_dir" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" >"$work/cmake-configure.log"
cmake --build "$work/cmake" >"$work/cmake-build.log"
"$work/cmake/zelmio-consumer" "$plugins"

step "the README's install line"
readme_commands install | grep '^cmake --install' | sed "s|build/install|$build|" >"$work/install.sh"
[ -s "$work/install.sh" ] || { echo "README.md's install block has no cmake --install line"; exit 1; }
rm -rf "$prefix"
bash -e "$work/install.sh" >"$work/readme-install.log"

step "the README's pkg-config lines"
readme_commands pkg-config | sed "s|app.cpp -o app|$source_dir/main.cpp -o $work/readme-consumer|" \
    >"$work/pkg-config.sh"
bash -e "$work/pkg-config.sh"
"$work/readme-consumer" "$plugins"

step "the README's Pd external, built and run in a headless pd"
pd_dir=$work/pd
mkdir -p "$pd_dir"
readme_block "pd-external hello.cpp" >"$pd_dir/hello.cpp"
readme_block "pd-patch hello.pd" >"$pd_dir/hello.pd"
# A sanitized build's libraries need their runtime loaded first into pd.
runtime=
case $flags in
  *address*) runtime=$("$cxx" -print-file-name=libasan.so) ;;
  *thread*) runtime=$("$cxx" -print-file-name=libtsan.so) ;;
esac
readme_commands pd-run | sed "s|^pd |env LD_PRELOAD=$runtime ASAN_OPTIONS=detect_leaks=0 timeout 60 pd |" \
    >"$pd_dir/run.sh"
(cd "$pd_dir" && bash -e run.sh) \
    >"$pd_dir/console.log" 2>&1 || { cat "$pd_dir/console.log"; exit 1; }
grep -q "^hello: the local application is Zelmio" "$pd_dir/console.log" \
    || { echo "pd's console lacks the external's line:"; cat "$pd_dir/console.log"; exit 1; }

step "installed zelmio-selftest"
"$prefix/bin/zelmio-selftest" >"$work/selftest.log" || { cat "$work/selftest.log"; exit 1; }
tail -n 1 "$work/selftest.log"
