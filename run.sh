#!/usr/bin/env bash
# Builds what the main job needs (the libraries, the shipped plug-ins and the
# two tools) and runs it: a first look at the foundation, then its
# self-tests. Arguments go to zelmio-selftest: ./run.sh [-v] [extension-folder]
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
zelmio_install_packages
zelmio_configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
zelmio_compile build/release zelmio-runtime
./build/release/bin/zelmio-info
# The script's exit code is the self-tests' (non-zero when any assertion
# failed or a run could not be made).
exec ./build/release/bin/zelmio-selftest "$@"
