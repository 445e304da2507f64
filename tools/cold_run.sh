#!/usr/bin/env bash
# Measures a cold build and test run the way CI meets it: a fresh clone of HEAD, no compiler
# cache, two cores. Prints the wall time and the CPU time (user + system) of the configure, the
# build and the test run, and the share of test code in the build (steps under tests/ and
# fuzz/ in the build's .ninja_log: their wall time, so a rough figure on a loaded machine).
# usage: tools/cold_run.sh [CPU_LIST]   (default 0,1; the clone goes to a temporary folder)
# With VANTREL_COLD_KEEP=DIR the build's .ninja_log, the logs and ctest's cost data are copied to
# DIR before the clone is removed, for a look at the slowest steps and tests.
# When a step fails, what it printed (ctest's with the failing entries' output), ctest's own log and
# the logs the entries wrote in the build's tests/ folder are kept too: in VANTREL_COLD_KEEP when
# it is set, else in a folder of their own that the run names as it ends.
set -euo pipefail
ROOT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CPUS=${1:-0,1}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-cold-XXXXXX")
FAILED=
keep() {
  local dir=${VANTREL_COLD_KEEP:-}
  if [ -z "$dir" ] && [ -n "$FAILED" ]; then
    dir=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-cold-failed-XXXXXX")
  fi
  if [ -n "$dir" ]; then
    mkdir -p "$dir"
    cp -f "$WORK"/*.log "$WORK"/*.time "$WORK/clone/build/.ninja_log" \
      "$WORK/clone/build/Testing/Temporary/CTestCostData.txt" "$dir"/ 2>/dev/null || true
  fi
  if [ -n "$FAILED" ]; then
    mkdir -p "$dir/ctest" "$dir/entries"
    cp -f "$WORK"/clone/build/Testing/Temporary/LastTest*.log "$dir/ctest"/ 2>/dev/null || true
    cp -f "$WORK"/clone/build/tests/*.log "$dir/entries"/ 2>/dev/null || true
    echo "cold_run: $FAILED failed; its output and the entries' logs are kept in $dir" >&2
  fi
  rm -rf "$WORK"
}
trap keep EXIT
git clone -q "$ROOT_DIR" "$WORK/clone"
cd "$WORK/clone"
export CCACHE_DISABLE=1

step() {  # step NAME COMMAND...: runs it on the chosen cores, its times into $WORK/NAME.time
  local name=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$WORK/$name.time" taskset -c "$CPUS" "$@" > "$WORK/$name.log" 2>&1 ||
    { tail -n 30 "$WORK/$name.log" >&2; FAILED=$name; exit 1; }
}
step configure cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
step build cmake --build build
step test ctest --test-dir build -j "$(( $(taskset -c "$CPUS" nproc) + 1 ))" --output-on-failure  # as test.sh

for name in configure build test; do
  read -r wall user sys < "$WORK/$name.time"
  awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" \
    'BEGIN { printf "%-9s wall %6.0f s  cpu %6.0f s\n", n, w, u + s }'
done
# Share of the build's step time spent on test code (tests/, fuzz/).
awk 'NR > 1 { t = $2 - $1; all += t; if ($4 ~ /^(tests|fuzz)\//) tests += t }
     END { printf "share of tests in the build: %.0f %%\n", 100 * tests / all }' build/.ninja_log
grep -E "tests passed|Total Test time" "$WORK/test.log"
