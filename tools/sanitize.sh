#!/usr/bin/env bash
# Builds Vantrel and its tests with the address and undefined-behaviour sanitizers in a build
# folder beside the normal one (build-asan/) and runs the whole suite there. Any finding stops the
# process that made it, so its test fails. Arguments go to ctest (for example -R <regex>).
#   VANTREL_SANITIZE_DIR  the build folder (default build-asan/ in the clone)
#   VANTREL_SANITIZE_JOBS compile jobs and test jobs (default 4)
set -euo pipefail

ROOT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${VANTREL_SANITIZE_DIR:-$ROOT_DIR/build-asan}
JOBS=${VANTREL_SANITIZE_JOBS:-4}

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  echo "Configuring the sanitizer build in $BUILD_DIR: a first build takes a while." >&2
  cmake -S "$ROOT_DIR" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_SANITIZE=ON >&2
fi
cmake --build "$BUILD_DIR" -j "$JOBS" >&2

# Leaks are not checked: many tests end their process with the program's records still held, as
# the program itself does. Child processes the tests start inherit these settings.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" "$@"
