#!/usr/bin/env bash
# Builds what the main job needs (the libraries, the shipped plug-ins and the
# two tools) and runs it: a first look at the foundation, then its
# self-tests. The exit status is the self-tests' (0 when all passed).
#
# Usage: ./run.sh [-h] [-v] [extension-folder]
#   -h, --help          this text
#   -v                  the self-tests also print the framework's log
#   extension-folder    the folder whose plug-ins the self-tests load
#                       (default: the shipped plug-ins of the build)
# Environment:
#   ZELMIO_JOBS         parallel build jobs (default: every core)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

usage() { sed -n '6,12s/^# \{0,1\}//p' "$0"; }

# The arguments are checked before anything is installed or built.
refuse() {
  echo "run.sh: $1" >&2
  usage >&2
  exit 2
}
folder=
verbose=()
for argument in "$@"; do
  case $argument in
    -h | --help) usage; exit 0 ;;
    -v) verbose=(-v) ;;
    -*) refuse "unknown option '$argument'" ;;
    *)
      [ -z "$folder" ] || refuse "more than one extension folder ('$folder', '$argument')"
      [ -n "$argument" ] || refuse "the extension folder name is empty"
      [ -d "$argument" ] || refuse "extension folder '$argument' is not a folder"
      folder=$argument
      ;;
  esac
done
zelmio_check_jobs run.sh

zelmio_install_packages
zelmio_configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
zelmio_compile build/release zelmio-runtime
./build/release/bin/zelmio-info
exec ./build/release/bin/zelmio-selftest "${verbose[@]}" ${folder:+"$folder"}
