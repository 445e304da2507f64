#!/usr/bin/env bash
# Runs the whole suite as a developer runs it (./test.sh: the build, then `ctest --test-dir`) from
# an empty folder of its own, and checks that the run left that folder, the temporary folder and
# the clone as they were: no file or folder made or removed there (the build folder is the tests'
# own). The tests write only in their own temporary and build folders.
# usage: tools/clean_run.sh [--own-tmpdir] [CTEST_ARGUMENT...]
#   --own-tmpdir   run the suite with TMPDIR naming a fresh folder, which must be empty after it,
#                  and check /tmp for what a test made there without asking TMPDIR: for a machine
#                  whose /tmp others write in while the suite runs
#   VANTREL_BUILD_DIR   the build folder (default build/ in the clone)
#   VANTREL_CLEAN_RUN_JOBS  tests run at once (default the cores, as ./test.sh runs them)
# Exit status 1 when the run failed or left something behind (listed), 0 otherwise.
set -euo pipefail

ROOT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
own_tmpdir=0
if [ "${1:-}" = --own-tmpdir ]; then
  own_tmpdir=1
  shift
fi
BUILD_DIR=${VANTREL_BUILD_DIR:-$ROOT_DIR/build}
JOBS=${VANTREL_CLEAN_RUN_JOBS:-$(nproc)}

tmp=${TMPDIR:-/tmp}
work=$(mktemp -d "$tmp/vantrel-clean-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
mkdir "$work/here" "$work/state"
watched=("$work/here" /tmp)
[ "$tmp" = /tmp ] || watched+=("$tmp")
if [ "$own_tmpdir" -eq 1 ]; then
  mkdir "$work/tmp"
  # As /tmp: open to the tests' children that run as another user (the ones that drop root's rights).
  chmod 755 "$work"
  chmod 1777 "$work/tmp"
  export TMPDIR="$work/tmp"
  watched+=("$work/tmp")
fi

# The build folder's own line when it is inside the clone.
build_rel=""
case "$BUILD_DIR" in "$ROOT_DIR"/*) build_rel=${BUILD_DIR#"$ROOT_DIR"/} ;; esac
snapshot() {
  local out=$1 i=0
  for dir in "${watched[@]}"; do
    # (An entry that others remove while it is read makes find fail: the listing still counts.)
    { find "$dir" -mindepth 1 -maxdepth 1 -printf "$dir/%f\n" 2>/dev/null || true; } | LC_ALL=C sort > "$out.$i"
    i=$((i + 1))
  done
  git -C "$ROOT_DIR" status --porcelain --ignored --untracked-files=all |
    { if [ -n "$build_rel" ]; then grep -v -F -e "!! $build_rel/" || true; else cat; fi; } |
    LC_ALL=C sort > "$out.clone"
}

snapshot "$work/state/before"
rc=0
(cd "$work/here" && "$ROOT_DIR/test.sh" -j "$JOBS" "$@") || rc=$?
snapshot "$work/state/after"

left=0
i=0
for dir in "${watched[@]}"; do
  # comm -3: what only the first listing has, then (after a tab) what only the second has.
  changes=$(LC_ALL=C comm -3 "$work/state/before.$i" "$work/state/after.$i" | sed -e 's/^\t/  made: /' -e 't' -e 's/^/  removed: /')
  if [ -n "$changes" ]; then
    echo "clean_run.sh: the run changed $dir:" >&2
    echo "$changes" >&2
    left=1
  fi
  i=$((i + 1))
done
changes=$(LC_ALL=C comm -3 "$work/state/before.clone" "$work/state/after.clone")
if [ -n "$changes" ]; then
  echo "clean_run.sh: the run changed the clone $ROOT_DIR (git status):" >&2
  echo "$changes" >&2
  left=1
fi
if [ "$rc" -ne 0 ]; then
  echo "clean_run.sh: the suite failed (test.sh: $rc)" >&2
  exit 1
fi
if [ "$left" -ne 0 ]; then
  echo "clean_run.sh: the suite passed but left the folders above changed" >&2
  exit 1
fi
echo "clean_run.sh: the suite passed and left the folder it ran from, ${watched[*]:1} and the clone as they were" >&2
