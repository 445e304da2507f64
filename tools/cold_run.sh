#!/usr/bin/env bash
# Measures a cold build and test run the way CI meets it: a fresh clone of HEAD, no compiler
# cache, two cores. Prints the wall time and the CPU time (user + system) of the configure, the
# build and the test run, and the share of test code in the build (steps under tests/ and
# fuzz/ in the build's .ninja_log: their wall time, so a rough figure on a loaded machine).
# usage: tools/cold_run.sh [CPU_LIST]   (default 0,1; the clone goes to a temporary folder)
# With VANTREL_COLD_KEEP=DIR the build's .ninja_log, the logs and ctest's cost data are copied to
# DIR before the clone is removed, for a look at the slowest steps and tests.
set -euo pipefail
ROOT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CPUS=${1:-0,1}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-cold-XXXXXX")
keep() {
  if [ -n "${VANTREL_COLD_KEEP:-}" ]; then
    mkdir -p "$VANTREL_COLD_KEEP"
    cp -f "$WORK"/*.log "$WORK"/*.time "$WORK/clone/build/.ninja_log" \
      "$WORK/clone/build/Testing/Temporary/CTestCostData.txt" "$VANTREL_COLD_KEEP"/ 2>/dev/null || true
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
    { tail -n 30 "$WORK/$name.log" >&2; echo "cold_run: $name failed" >&2; exit 1; }
}
step configure cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
step build cmake --build build
step test ctest --test-dir build -j "$(taskset -c "$CPUS" nproc)"

for name in configure build test; do
  read -r wall user sys < "$WORK/$name.time"
  awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" \
    'BEGIN { printf "%-9s wall %6.0f s  cpu %6.0f s\n", n, w, u + s }'
done
# Share of the build's step time spent on test code (tests/, fuzz/).
awk 'NR > 1 { t = $2 - $1; all += t; if ($4 ~ /^(tests|fuzz)\//) tests += t }
     END { printf "share of tests in the build: %.0f %%\n", 100 * tests / all }' build/.ninja_log
grep -E "tests passed|Total Test time" "$WORK/test.log"
