#!/usr/bin/env bash
# The main job: builds the libraries, the shipped plug-ins and the demo, then
# opens the demo patch (demo/demo.pd) in a headless Pd: a model with a few
# parameters registered in the namespace, values sent by address, a ramp, a
# preset, a cue list, a mapper, and the namespace written to XML. Each step
# prints one line; the exit status is 0 when every step passed, else 1.
#
# Usage: ./run.sh [-h] [--selftest [-v] [extension-folder]]
#   -h, --help          this text
#   --selftest          runs the foundation's self-tests instead of the demo
#   -v                  (with --selftest) also prints the framework's log
#   extension-folder    (with --selftest) the folder whose plug-ins load
# Environment:
#   ZELMIO_JOBS         parallel build jobs (default: every core)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

usage() { sed -n '8,14s/^# \{0,1\}//p' "$0"; }

# The arguments are checked before anything is installed or built.
refuse() {
  echo "run.sh: $1" >&2
  usage >&2
  exit 2
}
selftest=false
folder=
verbose=()
for argument in "$@"; do
  case $argument in
    -h | --help) usage; exit 0 ;;
    --selftest) selftest=true ;;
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
if ! $selftest && { [ ${#verbose[@]} -gt 0 ] || [ -n "$folder" ]; }; then
  refuse "-v and an extension folder go with --selftest"
fi
zelmio_check_jobs run.sh

zelmio_install_packages
zelmio_configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
if $selftest; then
  zelmio_compile build/release zelmio-runtime
  ./build/release/bin/zelmio-info
  exec ./build/release/bin/zelmio-selftest "${verbose[@]}" ${folder:+"$folder"}
fi
zelmio_compile build/release zelmio-demo
# Pd's console goes to standard error; its framework notices ("verbose")
# are left out, the demo's lines and any error stay.
cd build/release/demo
set +e
pd -nogui -noaudio -nomidi -nrt -stderr -batch -noprefs -path . -lib zelmio_demo -open demo.pd \
  2>&1 | grep -v '^verbose('
status=${PIPESTATUS[0]}
exit "$status"
