#!/usr/bin/env bash
# Builds the project and runs its main job.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
zelmio_install_packages
zelmio_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
./build/release/bin/zelmio-info "$@"
# The foundation's self-tests; the script's exit code is theirs (non-zero
# when any assertion failed).
./build/release/bin/zelmio-selftest
