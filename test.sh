#!/usr/bin/env bash
# Builds and runs every test: the plain build, the AddressSanitizer +
# UndefinedBehaviorSanitizer build, the concurrency tests under
# ThreadSanitizer, and each fuzz target for a short run.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
zelmio_install_packages
jobs=$(zelmio_jobs)
fuzz_seconds=${ZELMIO_FUZZ_SECONDS:-20}

echo "== release build and tests"
zelmio_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build/release --output-on-failure -LE optional -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
# Tests refuse impossible allocations on purpose; let them see the failure
# (a null block or std::bad_alloc) instead of the sanitizer stopping the run.
zelmio_build build/asan -DCMAKE_BUILD_TYPE=Debug -DZELMIO_SANITIZE=ON -DZELMIO_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -LE optional -j "$jobs"

echo "== ThreadSanitizer (concurrency tests)"
zelmio_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMIO_TSAN=ON -DZELMIO_BENCH=OFF
# Newer kernels randomise the address space more than this TSan runtime
# supports; running without randomisation keeps it working everywhere.
TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R \
  ctest --test-dir build/tsan --output-on-failure -L concurrency -j "$jobs"

echo "== fuzzing, ${fuzz_seconds}s a target"
zelmio_build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMIO_FUZZ=ON -DZELMIO_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined"
for fuzzer in build/fuzz/bin/*Fuzz; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=fuzz/seeds/$name
  [ -d "$seeds" ] || seeds=
  echo "-- $name"
  "$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" $seeds 2>build/fuzz/$name.log \
    || { tail -n 60 build/fuzz/$name.log; exit 1; }
done
echo "== all tests passed"
