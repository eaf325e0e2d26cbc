#!/usr/bin/env bash
# Builds and runs every test, in stages: the release build and its suites, the
# AddressSanitizer + UndefinedBehaviorSanitizer build and its suites, the
# concurrency suites under ThreadSanitizer, and each fuzz target for a short
# run. Each stage prints its time; the last line is one verdict naming the
# stage that failed, if any.
#
# Usage: ./test.sh [--quick]
#   --quick               the release stage only
# Environment:
#   ZELMIO_FUZZ_SECONDS   seconds of fuzzing a target (default 20; 0 skips
#                         the fuzz stage)
#   ZELMIO_JOBS           parallel jobs (default: every core)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

usage() { sed -n '8,14s/^# \{0,1\}//p' "$0"; }

quick=false
for argument in "$@"; do
  case $argument in
    --quick) quick=true ;;
    -h | --help) usage; exit 0 ;;
    *) echo "test.sh: unknown argument '$argument'" >&2; usage >&2; exit 2 ;;
  esac
done

zelmio_check_jobs test.sh
fuzz_seconds=${ZELMIO_FUZZ_SECONDS:-20}
if ! [[ $fuzz_seconds =~ ^[0-9]+$ ]]; then
  echo "test.sh: ZELMIO_FUZZ_SECONDS must be a whole number of seconds (0 skips fuzzing), not '$fuzz_seconds'" >&2
  exit 2
fi
fuzz_seconds=$((10#$fuzz_seconds))

zelmio_install_packages
jobs=$(zelmio_jobs)

stage_release() {
  zelmio_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
  ctest --test-dir build/release --output-on-failure -LE optional -j "$jobs"
}

stage_asan() {
  zelmio_build build/asan -DCMAKE_BUILD_TYPE=Debug -DZELMIO_SANITIZE=ON -DZELMIO_BENCH=OFF
  # Tests refuse impossible allocations on purpose; let them see the failure
  # (a null block or std::bad_alloc) instead of the sanitizer stopping the run.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -LE optional -j "$jobs"
}

stage_tsan() {
  # Only the concurrency suites run here, so only they (and what they load)
  # are built.
  zelmio_configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMIO_TSAN=ON -DZELMIO_BENCH=OFF
  zelmio_compile build/tsan zelmio-concurrency-tests
  # Newer kernels randomise the address space more than this TSan runtime
  # supports; running without randomisation keeps it working everywhere.
  TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R \
    ctest --test-dir build/tsan --output-on-failure -L concurrency -j "$jobs"
}

stage_fuzz() {
  zelmio_build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMIO_FUZZ=ON -DZELMIO_TESTS=OFF \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined"
  # Every fuzz/*Fuzz.cpp is a target; one that was not built is a failure.
  local source name
  local -a names=()
  for source in fuzz/*Fuzz.cpp; do
    name=$(basename "$source" .cpp)
    [ -x "build/fuzz/bin/$name" ] || { echo "fuzz target $name was not built"; return 1; }
    names+=("$name")
  done
  # The targets are independent and each runs for a fixed time, so they run
  # side by side, at most $jobs at once; every failure is shown.
  local failed=0
  local -a running=()
  for name in "${names[@]}"; do
    if [ "${#running[@]}" -ge "$jobs" ]; then
      wait "${running[0]}" || failed=1
      running=("${running[@]:1}")
    fi
    fuzz_one "$name" &
    running+=("$!")
  done
  for pid in "${running[@]}"; do
    wait "$pid" || failed=1
  done
  return "$failed"
}

# fuzz_one NAME: runs one built fuzz target on its corpus and seeds; on a
# failure prints the end of its log.
fuzz_one() {
  local name=$1 corpus=build/fuzz/corpus/$1 log=build/fuzz/$1.log
  local -a seeds=()
  mkdir -p "$corpus"
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "-- $name, ${fuzz_seconds}s"
  if ! "build/fuzz/bin/$name" -max_total_time="$fuzz_seconds" -print_final_stats=0 \
    "$corpus" "${seeds[@]}" 2>"$log"; then
    echo "-- $name FAILED:"
    tail -n 60 "$log"
    return 1
  fi
}

seconds_text() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# run_stage NAME TITLE: runs stage_NAME with errexit in a subshell and prints
# its time; a failure ends the script with the verdict line.
started=$SECONDS
passed=()
run_stage() {
  local name=$1 title=$2 begin=$SECONDS status
  echo "== $name: $title"
  set +e
  (
    set -e
    "stage_$name"
  )
  status=$?
  set -e
  local took=$((SECONDS - begin))
  if [ "$status" -ne 0 ]; then
    echo "== $name: FAILED after $(seconds_text "$took")"
    echo "test.sh: FAILED in stage $name (passed before it: ${passed[*]:-none}; $(seconds_text $((SECONDS - started))) in all)"
    exit 1
  fi
  echo "== $name: passed in $(seconds_text "$took")"
  passed+=("$name")
}

skipped=()
run_stage release "release build and suites"
if $quick; then
  skipped+=(asan tsan fuzz)
else
  run_stage asan "AddressSanitizer + UndefinedBehaviorSanitizer build and suites"
  run_stage tsan "concurrency suites under ThreadSanitizer"
  if [ "$fuzz_seconds" -eq 0 ]; then
    skipped+=(fuzz)
  else
    run_stage fuzz "each fuzz target for ${fuzz_seconds}s"
  fi
fi
verdict="test.sh: PASSED, stages ${passed[*]} in $(seconds_text $((SECONDS - started)))"
[ ${#skipped[@]} -eq 0 ] || verdict+=" (skipped: ${skipped[*]})"
echo "$verdict"
