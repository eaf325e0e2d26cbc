#!/usr/bin/env bash
# The command lines of zelmio-selftest, zelmio-info and the two scripts as a
# user meets them: help, refused options and folders (exit code 2 and a
# message naming them; the scripts refuse before they install or build), and
# a plug-in folder full of hostile entries (start-up neither hangs nor
# crashes, and each entry that does not load is named with its reason).
#
# Usage: ToolsCommandLineTest.sh <zelmio-selftest> <zelmio-info> <gain.vvdll> <source folder>
set -uo pipefail

selftest=$1
info=$2
gain=$3
source_dir=$4

scratch=$(mktemp -d)
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT

failures=0

# expect NAME RC STREAM PATTERN -- COMMAND...: runs COMMAND (for at most a
# minute) and checks its exit code and that STREAM (out or err) holds the
# extended regular expression PATTERN.
expect() {
  local name=$1 rc=$2 stream=$3 pattern=$4
  shift 5
  local actual
  timeout 60 "$@" >"$scratch/out" 2>"$scratch/err"
  actual=$?
  local problem=
  if [ "$actual" -ne "$rc" ]; then
    problem="exit code $actual, expected $rc"
  elif ! grep -Eq -- "$pattern" "$scratch/$stream"; then
    problem="std$stream lacks /$pattern/"
  fi
  if [ -n "$problem" ]; then
    failures=$((failures + 1))
    echo "FAILED $name: $problem"
    echo "--- stdout"; cat "$scratch/out"
    echo "--- stderr"; cat "$scratch/err"
  else
    echo "ok     $name"
  fi
}

# Help goes to standard output and ends well.
expect "selftest --help" 0 out '^Usage: zelmio-selftest' -- "$selftest" --help
expect "selftest -h" 0 out '^Exit status:' -- "$selftest" -h
expect "info --help" 0 out '^Usage: zelmio-info' -- "$info" --help
expect "info -h" 0 out '^Usage: zelmio-info' -- "$info" -h
expect "info reads a text after --" 0 out '^ +symbol +--help$' -- "$info" -- --help
expect "info reads a negative number" 0 out '^ +int32 +-5$' -- "$info" -5

# Refused command lines and folders: a message on standard error, exit 2.
touch "$scratch/file"
ln -s "$scratch/loop2" "$scratch/loop1"
ln -s "$scratch/loop1" "$scratch/loop2"
expect "selftest missing folder" 2 err "folder '$scratch/missing' does not exist" \
  -- "$selftest" "$scratch/missing"
expect "selftest file, not folder" 2 err "folder '$scratch/file' is not a folder" \
  -- "$selftest" "$scratch/file"
expect "selftest folder below a file" 2 err "does not exist|is not a folder" \
  -- "$selftest" "$scratch/file/below"
expect "selftest symbolic-link loop" 2 err "folder '$scratch/loop1' cannot be read" \
  -- "$selftest" "$scratch/loop1"
expect "selftest unknown option" 2 err "unknown option '--frobnicate'" \
  -- "$selftest" --frobnicate
expect "info unknown long option" 2 err "unknown option '--frobnicate'" -- "$info" --frobnicate
expect "info unknown option after a text" 2 err "unknown option '-x'" -- "$info" text -x
expect "info reads -inf as a number" 0 out '^ +float64 +-inf$' -- "$info" -inf
expect "selftest two folders" 2 err "more than one folder" -- "$selftest" "$scratch" "$scratch"
expect "selftest empty folder name" 2 err "folder name is empty" -- "$selftest" ""

# The scripts answer help and refuse bad command lines before any install or
# build (each case ends in well under the minute a build would take).
expect "run.sh --help" 0 out '^Usage: ./run.sh' -- "$source_dir/run.sh" --help
expect "run.sh unknown option" 2 err "unknown option '--frobnicate'" -- "$source_dir/run.sh" --frobnicate
expect "run.sh missing folder" 2 err "'$scratch/missing' is not a folder" \
  -- "$source_dir/run.sh" --selftest "$scratch/missing"
expect "run.sh two folders" 2 err "more than one extension folder" \
  -- "$source_dir/run.sh" --selftest "$scratch" "$scratch"
expect "run.sh folder without --selftest" 2 err "go with --selftest" -- "$source_dir/run.sh" "$scratch"
expect "run.sh ZELMIO_JOBS not a number" 2 err "ZELMIO_JOBS must be a whole number" \
  -- env ZELMIO_JOBS=four "$source_dir/run.sh"
expect "test.sh ZELMIO_JOBS zero" 2 err "ZELMIO_JOBS must be a whole number" \
  -- env ZELMIO_JOBS=0 "$source_dir/test.sh"
expect "test.sh unknown argument" 2 err "unknown argument '--frobnicate'" \
  -- "$source_dir/test.sh" --frobnicate

# A folder that cannot be listed. Root reads any folder, so as root the tool
# runs as "nobody" when that is possible.
mkdir "$scratch/locked"
chmod 000 "$scratch/locked"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$scratch"
  if command -v setpriv >/dev/null &&
    setpriv --reuid=65534 --regid=65534 --clear-groups "$selftest" --help >/dev/null 2>&1; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  else
    as_user=(skip)
  fi
fi
if [ "${as_user[0]:-}" = skip ]; then
  echo "skip   selftest unreadable folder (root, and cannot run as nobody)"
else
  expect "selftest unreadable folder" 2 err "folder '$scratch/locked' cannot be read" \
    -- "${as_user[@]}" "$selftest" "$scratch/locked"
fi

# A hostile plug-in folder: start-up carries on past each entry, names it
# with its reason in the normal output, and still loads the sound plug-in.
hostile=$scratch/hostile
mkdir "$hostile"
cp "$gain" "$hostile/gain.vvdll"
head -c 1000 "$gain" >"$hostile/cut.vvdll"
mkfifo "$hostile/fifo.vvdll" "$hostile/pipe"
ln -s "$hostile/pipe" "$hostile/link.vvdll"
mkdir "$hostile/folder.vvdll"
: >"$hostile/empty.vvdll"
head -c 4096 /dev/zero | tr '\0' x >"$hostile/text.vvdll"
for entry in "cut.vvdll: a segment lies past the end of the file" \
  "fifo.vvdll: not a regular file" \
  "link.vvdll: not a regular file" \
  "folder.vvdll: not a regular file" \
  "empty.vvdll: too short for an ELF header" \
  "text.vvdll: not an ELF file"; do
  expect "selftest hostile folder names ${entry%%:*}" 0 out \
    "^plug-in not loaded: $hostile/$entry\$" -- "$selftest" "$hostile"
done
# With -v the start-up's log shows the line for each entry it skipped.
for entry in cut fifo link folder empty text; do
  expect "selftest -v hostile folder logs $entry.vvdll" 0 err \
    "^Error when trying to get an handle on $entry\\.vvdll\\.\$" -- "$selftest" -v "$hostile"
done
expect "selftest hostile folder loads gain" 0 out '^total ' -- "$selftest" "$hostile"
if grep -q "gain.vvdll" "$scratch/out"; then
  failures=$((failures + 1))
  echo "FAILED selftest hostile folder: the good plug-in is named as not loaded"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
